/*
 * Declares the options that shape a tile view and turns their texts into settings, in two stages.
 * ReadTileOptions needs only the arguments: it checks and converts everything but the palette,
 * which it keeps as text. ReadTilePalette then resolves that text once a ROM is open, since an
 * archive's number is parsed against the image. Misuse found by the checks here is thrown as
 * TUsageError, so a caller that runs the first stage before opening the ROM reports it early.
 */
#include "cli/tileoptions.h"

#include "document/archivelisting.h"

namespace {

// Option is the name with its dashes, as the message prints it; NumberInRange takes the bare name
// and adds them itself.
uint64_t OffsetValue(const QString& Text, const QString& Option) {
  const std::optional<uint64_t> offset = ParseByteOffset(Text);
  if (!offset) throw TUsageError(QStringLiteral("%1: \"%2\" is not a number").arg(Option, Text));
  return *offset;
}

// The limits are compared in 64 bits before the cast to int, so 4294967297 is refused rather than
// wrapped to 1. Min and Max must not be negative, as a negative limit would turn into a huge
// unsigned one.
int NumberInRange(const QString& Text, const QString& Option, int Min, int Max) {
  const std::optional<uint64_t> value = ParseByteOffset(Text);
  if (!value || *value < static_cast<uint64_t>(Min) || *value > static_cast<uint64_t>(Max))
    throw TUsageError(QStringLiteral("--%1 takes a number from %2 to %3, not \"%4\"")
                          .arg(Option, QString::number(Min), QString::number(Max), Text));
  return static_cast<int>(*value);
}

// "ARCHIVE[:OFFSET]": the archive's number and the offset after the colon.
std::pair<QString, uint64_t> ArchiveAndOffset(const QString& Text) {
  // "12:64" gives "12" and 64, and "12" alone gives offset 0. Unlike in FileAndOffset, a text
  // after the colon that is no number is a usage error, not part of the name.
  const qsizetype colon = Text.lastIndexOf(u':');
  if (colon < 0) return {Text, 0};
  return {Text.left(colon), OffsetValue(Text.mid(colon + 1), QStringLiteral("--palette"))};
}

// "FILE[:OFFSET]": a file name may hold colons, so only a last colon followed
// by a number ends it.
std::pair<QString, uint64_t> FileAndOffset(const QString& Text) {
  // "a.pal:32" gives "a.pal" and 32. A file whose name itself ends in ":32" is still reached by
  // adding an offset, as in "a:32:0", because only the last colon is looked at.
  const qsizetype colon = Text.lastIndexOf(u':');
  const std::optional<uint64_t> offset = colon < 0 ? std::nullopt : ParseByteOffset(QStringView(Text).mid(colon + 1));
  if (!offset) return {Text, 0};
  return {Text.left(colon), *offset};
}

}  // namespace

// Default stands in only when the option is absent; a repeated option is refused rather than
// letting one value win.
QString OptionValue(const TCommandArguments& Arguments, const QString& Name, const QString& Default) {
  const QStringList values = Arguments.Values(Name);
  if (values.size() > 1) throw TUsageError(QStringLiteral("--%1 given more than once").arg(Name));
  return values.isEmpty() ? Default : values[0];
}

// Names the same options as TileOptions, by hand, so a change to one list has to be made in the
// other.
const char TileOptionsSynopsis[] =
    "[--bpp 1|2|3|4|8|8l] [--arrange 8x8|16x16]\n"
    "[--columns N] [--offset N] [--palette ARCHIVE[:OFFSET] | --palette-file FILE[:OFFSET]]\n"
    "[--stored] [--zoom N]";

std::vector<TOption> TileOptions() {
  const auto valued = [](const char* Name, const char* Value, const char* Help) {
    return TOption{{QString::fromUtf8(Name)}, QString::fromUtf8(Value), QString::fromUtf8(Help)};
  };
  return {
      valued("bpp", "1|2|3|4|8|8l", "the tile format: 1 bpp, 2, 3, 4 or 8 bpp planar,\n8 bpp linear (default 4)"),
      valued("arrange", "8x8|16x16", "tile by tile (default), or four consecutive\n"
                                     "tiles as one 16x16 block: top left, top right,\n"
                                     "bottom left, bottom right"),
      valued("columns", "N", "tiles a row, 1 to 64 (default 16); even with\n--arrange 16x16"),
      valued("offset", "N", "bytes to skip before the first tile (default 0)"),
      valued("palette", "ARCHIVE[:OFFSET]", "colours from an archive of ROM (2 bytes each,\n"
                                            "15-bit BGR, little-endian) from OFFSET on"),
      valued("palette-file", "FILE[:OFFSET]", "the same from a file (default: grey levels)"),
      TOption{{QStringLiteral("stored")}, QString(), QStringLiteral("the stored bytes, also of an archive that\nlooks compressed")},
      valued("zoom", "N", "each pixel N times as wide and high, 1 to 8\n(default 1)"),
  };
}

TTileOptions ReadTileOptions(const TCommandArguments& Arguments) {
  TTileOptions options;
  TTileViewSettings& settings = options.Settings;
  // Defaults are passed as text through the same parsing as typed values, so the name of the
  // default format must be one that TileFormatNamed knows.
  const QString bpp = OptionValue(Arguments, QStringLiteral("bpp"), TileFormatName(DefaultTileFormat));
  const std::optional<TTileFormat> format = TileFormatNamed(bpp);
  if (!format) throw TUsageError(QStringLiteral("--bpp takes 1, 2, 3, 4, 8 or 8l, not \"%1\"").arg(bpp));
  settings.Format = *format;
  const QString arrange = OptionValue(Arguments, QStringLiteral("arrange"), ArrangementName(TTileArrangement::Tiles8x8));
  const std::optional<TTileArrangement> arrangement = ArrangementNamed(arrange);
  if (!arrangement) throw TUsageError(QStringLiteral("--arrange takes 8x8 or 16x16, not \"%1\"").arg(arrange));
  settings.Arrangement = *arrangement;
  settings.Columns = NumberInRange(OptionValue(Arguments, QStringLiteral("columns"), QString::number(DefaultTileColumns)),
                                   QStringLiteral("columns"), MinTileColumns, MaxTileColumns);
  // Checked only now because it needs both values: a 16x16 block is two tiles wide, so 5 columns
  // would cut a block in half.
  if (!ColumnsFitArrangement(settings.Columns, settings.Arrangement))
    throw TUsageError(QStringLiteral("--columns must be even with --arrange 16x16, not %1").arg(settings.Columns));
  settings.Zoom = NumberInRange(OptionValue(Arguments, QStringLiteral("zoom"), QString::number(MinZoom)),
                                QStringLiteral("zoom"), MinZoom, MaxZoom);
  settings.Offset = OffsetValue(OptionValue(Arguments, QStringLiteral("offset"), QStringLiteral("0")), QStringLiteral("--offset"));
  settings.Stored = Arguments.IsSet(QStringLiteral("stored"));
  options.PaletteArchive = OptionValue(Arguments, QStringLiteral("palette"));
  options.PaletteFile = OptionValue(Arguments, QStringLiteral("palette-file"));
  // With both given refused here, the order of the branches in ReadTilePalette never decides
  // between them.
  if (!options.PaletteArchive.isEmpty() && !options.PaletteFile.isEmpty())
    throw TUsageError(QStringLiteral("--palette and --palette-file exclude each other"));
  return options;
}

// Expects Options from ReadTileOptions and an opened Rom. With neither palette option given, the
// palette choice stays as it was.
void ReadTilePalette(TTileOptions& Options, const TRomImage& Rom, const QString& RomPath) {
  TPaletteChoice& palette = Options.Settings.Palette;
  if (!Options.PaletteArchive.isEmpty()) {
    const auto [number, offset] = ArchiveAndOffset(Options.PaletteArchive);
    palette.Source = TPaletteSource::Archive;
    palette.Archive = ParseArchiveNumber(number, Rom, RomPath);
    palette.Offset = offset;
  } else if (!Options.PaletteFile.isEmpty()) {
    const auto [file, offset] = FileAndOffset(Options.PaletteFile);
    palette.Source = TPaletteSource::File;
    // The whole file is kept and the offset only recorded beside it, so nothing here checks that
    // enough colours follow the offset.
    palette.FileBytes = ReadPaletteFile(file);
    palette.Offset = offset;
  }
}
