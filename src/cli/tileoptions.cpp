#include "cli/tileoptions.h"

#include "document/archivelisting.h"

namespace {

uint64_t OffsetValue(const QString& Text, const QString& Option) {
  const std::optional<uint64_t> offset = ParseByteOffset(Text);
  if (!offset) throw TUsageError(QStringLiteral("%1: \"%2\" is not a number").arg(Option, Text));
  return *offset;
}

int NumberInRange(const QString& Text, const QString& Option, int Min, int Max) {
  const std::optional<uint64_t> value = ParseByteOffset(Text);
  if (!value || *value < static_cast<uint64_t>(Min) || *value > static_cast<uint64_t>(Max))
    throw TUsageError(QStringLiteral("--%1 takes a number from %2 to %3, not \"%4\"")
                          .arg(Option, QString::number(Min), QString::number(Max), Text));
  return static_cast<int>(*value);
}

// "ARCHIVE[:OFFSET]": the archive's number and the offset after the colon.
std::pair<QString, uint64_t> ArchiveAndOffset(const QString& Text) {
  const qsizetype colon = Text.lastIndexOf(u':');
  if (colon < 0) return {Text, 0};
  return {Text.left(colon), OffsetValue(Text.mid(colon + 1), QStringLiteral("--palette"))};
}

// "FILE[:OFFSET]": a file name may hold colons, so only a last colon followed
// by a number ends it.
std::pair<QString, uint64_t> FileAndOffset(const QString& Text) {
  const qsizetype colon = Text.lastIndexOf(u':');
  const std::optional<uint64_t> offset = colon < 0 ? std::nullopt : ParseByteOffset(QStringView(Text).mid(colon + 1));
  if (!offset) return {Text, 0};
  return {Text.left(colon), *offset};
}

}  // namespace

QString OptionValue(const TCommandArguments& Arguments, const QString& Name, const QString& Default) {
  const QStringList values = Arguments.Values(Name);
  if (values.size() > 1) throw TUsageError(QStringLiteral("--%1 given more than once").arg(Name));
  return values.isEmpty() ? Default : values[0];
}

void AddTileOptions(TCommandArguments& Arguments) {
  Arguments.AddValueOption({QStringLiteral("bpp")}, QStringLiteral("BPP"));
  Arguments.AddValueOption({QStringLiteral("arrange")}, QStringLiteral("ARRANGEMENT"));
  Arguments.AddValueOption({QStringLiteral("columns")}, QStringLiteral("N"));
  Arguments.AddValueOption({QStringLiteral("offset")}, QStringLiteral("N"));
  Arguments.AddValueOption({QStringLiteral("palette")}, QStringLiteral("ARCHIVE[:OFFSET]"));
  Arguments.AddValueOption({QStringLiteral("palette-file")}, QStringLiteral("FILE[:OFFSET]"));
  Arguments.AddFlag({QStringLiteral("stored")});
  Arguments.AddValueOption({QStringLiteral("zoom")}, QStringLiteral("N"));
}

TTileOptions ReadTileOptions(const TCommandArguments& Arguments) {
  TTileOptions options;
  TTileViewSettings& settings = options.Settings;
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
  if (!ColumnsFitArrangement(settings.Columns, settings.Arrangement))
    throw TUsageError(QStringLiteral("--columns must be even with --arrange 16x16, not %1").arg(settings.Columns));
  settings.Zoom = NumberInRange(OptionValue(Arguments, QStringLiteral("zoom"), QString::number(MinZoom)),
                                QStringLiteral("zoom"), MinZoom, MaxZoom);
  settings.Offset = OffsetValue(OptionValue(Arguments, QStringLiteral("offset"), QStringLiteral("0")), QStringLiteral("--offset"));
  settings.Stored = Arguments.IsSet(QStringLiteral("stored"));
  options.PaletteArchive = OptionValue(Arguments, QStringLiteral("palette"));
  options.PaletteFile = OptionValue(Arguments, QStringLiteral("palette-file"));
  if (!options.PaletteArchive.isEmpty() && !options.PaletteFile.isEmpty())
    throw TUsageError(QStringLiteral("--palette and --palette-file exclude each other"));
  return options;
}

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
    palette.FileBytes = ReadPaletteFile(file);
    palette.Offset = offset;
  }
}

QString NothingToDrawText(uint16_t Index, std::size_t ByteCount, uint64_t Offset) {
  const QString number = ArchiveNumberText(Index);
  return ByteCount == 0 ? QStringLiteral("archive %1 is empty: there is nothing to draw").arg(number)
                        : QStringLiteral("archive %1 shows %2 bytes: offset %3 leaves nothing to draw")
                              .arg(number, QString::number(ByteCount), QString::number(Offset));
}

QString PaletteTooShortText(const TTileViewSettings& Settings, std::size_t Colours, std::size_t Needed) {
  return QStringLiteral("the palette holds %1 colours from offset %2; %3 bpp needs %4")
      .arg(QString::number(Colours), QString::number(Settings.Palette.Offset),
           QString::number(BitsPerPixel(Settings.Format)), QString::number(Needed));
}
