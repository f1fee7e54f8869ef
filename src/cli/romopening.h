// How a command opens its ROM: with the header detection its arguments ask
// for, locked when the command writes it over itself, and a word first when
// the file does not look like an image of the game.
#pragma once

#include <QString>
#include <cstdint>

#include "cli/cliio.h"
#include "document/romdocument.h"

// What a command does with a file that does not look like an image of the
// game. A command that only reads goes on, after a warning: the list it
// prints shows what is wrong. A command that writes into the image refuses
// before anything else, since writing into such a file only spreads the
// damage. Accept: a command that says nothing of it (dump, render, and
// apply, whose patch may be what makes the file an image).
enum class TIfNotAnImage { Accept, Warn, Refuse };

// Opens RomPath into Document as Arguments ask (AddHeaderDetectionFlag),
// under the file's lock when Locked (TRomDocument::OpenLocked), and returns
// the total size of its archives. With Refuse, such a file is a
// TOperationError.
int32_t OpenRom(TRomDocument& Document, const QString& RomPath, const TCommandArguments& Arguments,
                TIfNotAnImage IfNotAnImage, bool Locked = false);
// The same for a command that only reads the directory and the archives
// (TRomDocument::OpenForReading), warning of a file that does not look like
// an image.
int32_t OpenRomForReading(TRomDocument& Document, const QString& RomPath, const TCommandArguments& Arguments);

// The help line of --no-header-detection.
inline constexpr char HeaderDetectionHelp[] =
    "  --no-header-detection  read ROM as it is, without looking for a copier's header\n";
