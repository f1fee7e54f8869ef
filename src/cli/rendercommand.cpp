// `render ROM ARCHIVE -o OUT.png [...]`: the viewer's tile view as a PNG file.
#include <QFileInfo>

#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/refusals.h"
#include "cli/romopening.h"
#include "cli/tileoptions.h"
#include "document/romdocument.h"
#include "drawing/pngfile.h"
#include "drawing/tileview.h"

// Options are checked first and the picture is written last, so a misuse ends the command before
// the ROM is opened and a refused view leaves no output behind.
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
  // The comparison ignores case and a name without a suffix passes: "tiles" and "tiles.PNG" are
  // accepted, "tiles.bmp" is a usage error.
  if (!toStandardOutput && !suffix.isEmpty() && suffix.compare(QStringLiteral("png"), Qt::CaseInsensitive) != 0)
    throw TUsageError(QStringLiteral("-o \"%1\": the picture is written as PNG, so its name ends in .png").arg(outPath));
  TTileOptions options = ReadTileOptions(arguments);

  TRomDocument document(TUndoHistory::None);
  OpenRom(document, romPath, arguments, TIfNotAnImage::Accept);
  const TRomImage& rom = document.Image();
  const uint16_t index = ParseArchiveNumber(arguments.Operands()[1], rom, romPath);
  // This step has to wait for OpenRom: the number of a palette's archive is parsed against the
  // opened image.
  ReadTilePalette(options, rom, romPath);

  const TTileViewSettings& settings = options.Settings;
  const TTileView view = RenderTileView(rom, index, settings);
  if (!view.Done()) {
    PrintProblem(RenderRefusalText(index, settings, view) + QStringLiteral("; nothing was written"));
    return ExitFailed;
  }
  if (toStandardOutput) {
    const std::vector<uint8_t> png = EncodePng(view.Picture, view.Palette);
    // The size is passed explicitly because PNG data holds zero bytes, and QByteArray would
    // otherwise end at the first one.
    WriteStandardOutput(QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())));
  } else {
    WritePngFile(outPath, view.Picture, view.Palette);
  }
  return ExitDone;
}
