// The tile layout options `render` and `import` share, with the same
// defaults, so that `import` with the options of a `render` is its inverse.
#pragma once

#include <QString>
#include <cstdint>

#include <vector>

#include "cli/cliio.h"
#include "cli/commandtable.h"
#include "drawing/tileview.h"

// The options' synopsis and their entries in the command table: --bpp,
// --arrange, --columns, --offset, --palette, --palette-file, --stored and --zoom.
extern const char TileOptionsSynopsis[];
std::vector<TOption> TileOptions();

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
