// The tile layout options `render` and `import` share, with the same
// defaults, so that `import` with the options of a `render` is its inverse.
#pragma once

#include <QString>
#include <cstdint>

#include "cli/cliio.h"
#include "drawing/tileview.h"

// The options' help lines (a literal: the commands' usage texts are built
// from it while the program starts).
inline constexpr char TileOptionsHelp[] =
    "  --bpp 1|2|3|4|8|8l            the tile format: 1 bpp, 2, 3, 4 or 8 bpp planar,\n"
    "                                8 bpp linear (default 4)\n"
    "  --arrange 8x8|16x16           tile by tile (default), or four consecutive\n"
    "                                tiles as one 16x16 block: top left, top right,\n"
    "                                bottom left, bottom right\n"
    "  --columns N                   tiles a row, 1 to 64 (default 16); even with\n"
    "                                --arrange 16x16\n"
    "  --offset N                    bytes to skip before the first tile (default 0)\n"
    "  --palette ARCHIVE[:OFFSET]    colours from an archive of ROM (2 bytes each,\n"
    "                                15-bit BGR, little-endian) from OFFSET on\n"
    "  --palette-file FILE[:OFFSET]  the same from a file (default: grey levels)\n"
    "  --stored                      the stored bytes, also of an archive that\n"
    "                                looks compressed\n"
    "  --zoom N                      each pixel N times as wide and high, 1 to 8\n"
    "                                (default 1)\n";

// Adds --bpp, --arrange, --columns, --offset, --palette, --palette-file, --stored and --zoom.
void AddTileOptions(TCommandArguments& Arguments);

// The layout the options give; the palette's source is read once the ROM is
// open (ReadTilePalette). Throws TUsageError for a value out of its range.
struct TTileOptions {
  TTileViewSettings Settings;
  QString PaletteArchive;  // --palette, as given
  QString PaletteFile;     // --palette-file, as given
};
TTileOptions ReadTileOptions(const TCommandArguments& Arguments);

// The palette the options name, into Options.Settings: an archive of Rom
// (read from RomPath) or a file's bytes. Throws TUsageError for an archive
// that is not there, TOperationError for a file that cannot be read.
void ReadTilePalette(TTileOptions& Options, const TRomImage& Rom, const QString& RomPath);

// The one value of option Name, or Default when it is not given.
QString OptionValue(const TCommandArguments& Arguments, const QString& Name, const QString& Default = QString());

// "archive 007 is empty: there is nothing to draw", "archive 007 shows N
// bytes: offset N leaves nothing to draw".
QString NothingToDrawText(uint16_t Index, std::size_t ByteCount, uint64_t Offset);
// "the palette holds N colours from offset N; B bpp needs N".
QString PaletteTooShortText(const TTileViewSettings& Settings, std::size_t Colours, std::size_t Needed);
