// The texts that show the archive table: one row per archive and the total
// under it. The window's list and the command line's `list` print the same.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "rom/romimage.h"

// An archive's number as the list's first column shows it: at least three
// digits ("007"); messages about an archive name it so too.
QString ArchiveNumberText(int Index);

// "000", "0x030064", "0x0000", "0x0192": the row number (at least three
// digits), the image address, the stored size and the first word.
QStringList ArchiveRowTexts(int Index, const TArchiveRecord& Record);

// "0x0010": an offset in an archive's bytes, as `find` and Find in Archives
// show a hit's (at least four uppercase hexadecimal digits).
QString ArchiveOffsetText(std::size_t Offset);

// "a=0x80": the code a relative search found for its base letter.
QString BaseCodeText(char Letter, uint8_t Code);

// "Total archives size: N bytes", N as a signed 32-bit number.
QString TotalSizeText(int32_t Total);
