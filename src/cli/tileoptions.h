// The tile layout options `render` and `import` share, with the same
// defaults, so that `import` with the options of a `render` is its inverse.
#pragma once

#include <QString>
#include <cstdint>

#include "cli/cliio.h"
#include "drawing/tileview.h"

// The options' help lines.
extern const QString TileOptionsHelp;

// Adds --bpp, --columns, --offset, --palette, --palette-file, --stored and --zoom.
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
