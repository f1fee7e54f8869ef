// `render ROM ARCHIVE -o OUT.png [...]`: the viewer's tile view as a PNG file.
#include <QFileInfo>

#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/tileoptions.h"
#include "document/romdocument.h"
#include "drawing/pngfile.h"
#include "drawing/tileview.h"

const QString RenderUsage = QStringLiteral(
    "Usage: brimholt-archive render ROM ARCHIVE -o OUT.png [--bpp 1|2|3|4|8|8l] [--arrange 8x8|16x16]\n"
    "       [--columns N] [--offset N] [--palette ARCHIVE[:OFFSET] | --palette-file FILE[:OFFSET]]\n"
    "       [--stored] [--zoom N]\n"
    "Draws the bytes of archive ARCHIVE of ROM (unpacked when it looks compressed\n"
    "and its stream decodes) as 8x8 tiles and writes the picture as a PNG file.\n"
    "Numbers are decimal, or hexadecimal after 0x.\n"
    "\n"
    "  -o, --output OUT.png          the picture to write: a name ending in .png, or\n"
    "                                without an extension; - for standard output\n") + QLatin1String(TileOptionsHelp);

int RunRender(const QStringList& Arguments) {
  TCommandArguments arguments(RenderUsage);
  const QString output = QStringLiteral("output");
  arguments.AddValueOption({QStringLiteral("o"), output}, QStringLiteral("OUT.png"));
  AddTileOptions(arguments);
  if (!arguments.Parse(Arguments, 2, 2)) return ExitDone;
  const QString romPath = arguments.Operands()[0];

  const QString outPath = OptionValue(arguments, output);
  if (outPath.isEmpty()) throw TUsageError(QStringLiteral("-o OUT.png is required"));
  const bool toStandardOutput = outPath == StandardStreamName;
  // Only PNG is written: a name asking for another format would hold a PNG
  // under a false extension.
  const QString suffix = QFileInfo(outPath).suffix();
  if (!toStandardOutput && !suffix.isEmpty() && suffix.compare(QStringLiteral("png"), Qt::CaseInsensitive) != 0)
    throw TUsageError(QStringLiteral("-o \"%1\": the picture is written as PNG, so its name ends in .png").arg(outPath));
  TTileOptions options = ReadTileOptions(arguments);

  TRomDocument document(TUndoHistory::None);
  document.Open(romPath);
  const TRomImage& rom = document.Image();
  const uint16_t index = ParseArchiveNumber(arguments.Operands()[1], rom, romPath);
  ReadTilePalette(options, rom, romPath);

  const TTileViewSettings& settings = options.Settings;
  const TTileView view = RenderTileView(rom, index, settings);
  if (!view.Done()) {
    const QString refusal = view.Refusal == TTileViewRefusal::NothingToDraw
                                ? NothingToDrawText(index, view.ByteCount, settings.Offset)
                                : PaletteTooShortText(settings, view.PaletteColours, view.ColoursNeeded);
    PrintProblem(refusal + QStringLiteral("; nothing was written"));
    return ExitFailed;
  }
  if (toStandardOutput) {
    const std::vector<uint8_t> png = EncodePng(view.Picture, view.Palette);
    WriteStandardOutput(QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())));
  } else {
    WritePngFile(outPath, view.Picture, view.Palette);
  }
  return ExitDone;
}
