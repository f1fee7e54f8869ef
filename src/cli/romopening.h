// How a command opens its ROM: with the header detection its arguments ask
// for, and a word first when the file does not look like an image of the game.
#pragma once

#include <QString>
#include <cstdint>

#include "cli/cliio.h"
#include "document/romdocument.h"

// What a command does with a file that does not look like an image of the
// game. A command that only reads goes on, after a warning: the list it
// prints shows what is wrong. A command that writes refuses before anything
// else, since writing into such a file only spreads the damage.
enum class TIfNotAnImage { Warn, Refuse };

// Opens RomPath into Document as Arguments ask (AddHeaderDetectionFlag) and
// returns the total size of its archives. With Refuse, such a file is a
// TOperationError.
int32_t OpenRom(TRomDocument& Document, const QString& RomPath, const TCommandArguments& Arguments,
                TIfNotAnImage IfNotAnImage);

// The help line of --no-header-detection.
inline constexpr char HeaderDetectionHelp[] =
    "  --no-header-detection  read ROM as it is, without looking for a copier's header\n";
