// `render ROM ARCHIVE -o OUT.png [...]`: the viewer's tile view as a PNG file.
#include <QFileInfo>

#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/refusals.h"
#include "cli/romopening.h"
#include "document/romdocument.h"
#include "document/archivelisting.h"
#include "drawing/qtgui/tileview.h"


namespace {

// The one value of option Name, or Default when it is not given.
QString OptionValue(const TCommandArguments& Arguments, const QString& Name, const QString& Default = QString()) {
  const QStringList values = Arguments.Values(Name);
  if (values.size() > 1) throw TUsageError(QStringLiteral("--%1 given more than once").arg(Name));
  return values.isEmpty() ? Default : values[0];
}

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

int RunRender(const QStringList& Arguments) {
  TCommandArguments arguments(Arguments);
  if (!arguments.Parse(2, 2)) return ExitDone;
  const QString romPath = arguments.Operands()[0];

  const QString outPath = OptionValue(arguments, QStringLiteral("output"));
  if (outPath.isEmpty()) throw TUsageError(QStringLiteral("-o OUT.png is required"));
  const bool toStandardOutput = outPath == StandardStreamName;
  // Only PNG is written: a name asking for another format would hold a PNG
  // under a false extension.
  const QString suffix = QFileInfo(outPath).suffix();
  if (!toStandardOutput && !suffix.isEmpty() && suffix.compare(QStringLiteral("png"), Qt::CaseInsensitive) != 0)
    throw TUsageError(QStringLiteral("-o \"%1\": the picture is written as PNG, so its name ends in .png").arg(outPath));
  TTileViewSettings settings;
  const QString bpp = OptionValue(arguments, QStringLiteral("bpp"), TileFormatName(DefaultTileFormat));
  const std::optional<TTileFormat> format = TileFormatNamed(bpp);
  if (!format) throw TUsageError(QStringLiteral("--bpp takes 1, 2, 3, 4, 8 or 8l, not \"%1\"").arg(bpp));
  settings.Format = *format;
  const QString arrange = OptionValue(arguments, QStringLiteral("arrange"), ArrangementName(TTileArrangement::Tiles8x8));
  const std::optional<TTileArrangement> arrangement = ArrangementNamed(arrange);
  if (!arrangement) throw TUsageError(QStringLiteral("--arrange takes 8x8 or 16x16, not \"%1\"").arg(arrange));
  settings.Arrangement = *arrangement;
  settings.Columns = NumberInRange(OptionValue(arguments, QStringLiteral("columns"), QString::number(DefaultTileColumns)),
                                   QStringLiteral("columns"), MinTileColumns, MaxTileColumns);
  if (!ColumnsFitArrangement(settings.Columns, settings.Arrangement))
    throw TUsageError(QStringLiteral("--columns must be even with --arrange 16x16, not %1").arg(settings.Columns));
  settings.Zoom = NumberInRange(OptionValue(arguments, QStringLiteral("zoom"), QString::number(MinZoom)),
                                QStringLiteral("zoom"), MinZoom, MaxZoom);
  settings.Offset = OffsetValue(OptionValue(arguments, QStringLiteral("offset"), QStringLiteral("0")), QStringLiteral("--offset"));
  settings.Stored = arguments.IsSet(QStringLiteral("stored"));
  const QString paletteArchive = OptionValue(arguments, QStringLiteral("palette"));
  const QString paletteFile = OptionValue(arguments, QStringLiteral("palette-file"));
  if (!paletteArchive.isEmpty() && !paletteFile.isEmpty())
    throw TUsageError(QStringLiteral("--palette and --palette-file exclude each other"));

  TRomDocument document(TUndoHistory::None);
  OpenRom(document, romPath, arguments, TIfNotAnImage::Accept);
  const TRomImage& rom = document.Image();
  const uint16_t index = ParseArchiveNumber(arguments.Operands()[1], rom, romPath);
  if (!paletteArchive.isEmpty()) {
    const auto [number, offset] = ArchiveAndOffset(paletteArchive);
    settings.Palette.Source = TPaletteSource::Archive;
    settings.Palette.Archive = ParseArchiveNumber(number, rom, romPath);
    settings.Palette.Offset = offset;
  } else if (!paletteFile.isEmpty()) {
    const auto [file, offset] = FileAndOffset(paletteFile);
    settings.Palette.Source = TPaletteSource::File;
    settings.Palette.FileBytes = ReadPaletteFile(file);
    settings.Palette.Offset = offset;
  }

  const TTileView view = RenderTileView(rom, index, settings);
  if (!view.Done()) {
    PrintProblem(RenderRefusalText(index, settings, view) + QStringLiteral("; nothing was written"));
    return ExitFailed;
  }
  if (toStandardOutput) {
    WriteStandardOutput(PngFileBytes(view.Image, QStringLiteral("standard output")));
  } else {
    WritePngFile(outPath, view.Image);
  }
  return ExitDone;
}
