// `import ROM ARCHIVE IMAGE.png [layout options] [--grow] [--raw | --smallest]
// (-o OUT | --in-place | --patch PATCH)...`: an edited picture of an
// archive's tiles, as `render` drew it, replaces the archive.

#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/imageoutputs.h"
#include "cli/refusals.h"
#include "cli/tileoptions.h"
#include "document/archivelisting.h"
#include "document/romdocument.h"
#include "drawing/tileimport.h"

const QString ImportUsage = QStringLiteral(
    "Usage: brimholt-archive import ROM ARCHIVE IMAGE.png [--bpp 1|2|3|4|8|8l] [--arrange 8x8|16x16]\n"
    "       [--columns N] [--offset N] [--palette ARCHIVE[:OFFSET] | --palette-file FILE[:OFFSET]]\n"
    "       [--stored] [--zoom N] [--grow] [--raw | --smallest] (-o OUT | --in-place | --patch PATCH)...\n"
    "Turns the picture IMAGE.png of archive ARCHIVE's tiles, laid out as render\n"
    "draws them with the same options, back into the archive's bytes, and puts\n"
    "them in place of the archive as replace does: compressed when the tiles are\n"
    "its unpacked bytes, stored as they are when they are its stored bytes. The\n"
    "colour indexes of an indexed picture are taken as they are; the colours of\n"
    "any other must be the palette's. Numbers are decimal, or hexadecimal after 0x.\n"
    "\n") + QLatin1String(TileOptionsHelp) + QStringLiteral(
    "  --grow                        let the archive's bytes grow by tiles the\n"
    "                                picture holds behind its last one\n"
    "  --raw                         store the unpacked bytes without compression\n"
    "  --smallest                    compress to the shortest stream there is, when\n"
    "                                space runs out\n") +
    QLatin1String(ImageOutputsHelp);

namespace {

QString PixelText(const TPicturePixel& Pixel) {
  return QStringLiteral("pixel (%1, %2)").arg(QString::number(Pixel.X), QString::number(Pixel.Y));
}

QString Pixels(std::size_t Count) {
  return Count == 1 ? QStringLiteral("1 pixel") : QStringLiteral("%1 pixels").arg(QString::number(Count));
}

// What a row of the picture is made of.
QString RowUnit(TTileArrangement Arrangement) {
  return Arrangement == TTileArrangement::Blocks16x16 ? QStringLiteral("16x16 blocks") : QStringLiteral("tiles");
}

QString ImportRefusalText(uint16_t Index, const QString& FileName, const TPicture& Picture,
                          const TTileViewSettings& Settings, const TImportOutcome& Outcome) {
  const QString number = ArchiveNumberText(Index);
  const TPicturePixel& pixel = Outcome.Pixel;
  const QString value = PixelValueText(Picture.Indexed, pixel.Value);
  switch (Outcome.Refusal) {
    case TImportRefusal::NothingToDraw: return NothingToDrawText(Index, Outcome.ByteCount, Settings.Offset);
    case TImportRefusal::PaletteTooShort:
      return PaletteTooShortText(Settings, Outcome.PaletteColours, Outcome.ColoursNeeded);
    case TImportRefusal::WrongSize:
      return QStringLiteral("\"%1\" is %2 x %3 pixels; %4 tiles a row at zoom %5 need a picture %6 pixels wide and "
                            "a multiple of %7 pixels high")
          .arg(FileName, QString::number(Picture.Width), QString::number(Picture.Height),
               QString::number(Settings.Columns), QString::number(Settings.Zoom), QString::number(Outcome.ExpectedWidth),
               QString::number(Outcome.CellSide));
    case TImportRefusal::TooManyTiles:
      return QStringLiteral("\"%1\" holds %2 rows of %3; archive %4 has %5 tiles from offset %6, %7 rows of %8 "
                            "(--grow adds the others)")
          .arg(FileName, QString::number(Picture.Height / Outcome.CellSide), RowUnit(Settings.Arrangement), number,
               QString::number(Outcome.Tiles), QString::number(Settings.Offset), QString::number(Outcome.TileRows),
               QString::number(Settings.Columns));
    case TImportRefusal::IndexTooLarge:
      return QStringLiteral("\"%1\": %2 has index %3, and %4 bpp has %5 colours (%6 so)")
          .arg(FileName, PixelText(pixel), value, QString::number(BitsPerPixel(Settings.Format)),
               QString::number(ColourCount(Settings.Format)), Pixels(pixel.Count));
    case TImportRefusal::NotInPalette:
      return QStringLiteral("\"%1\": %2 has the colour %3, which is not in the palette (%4 so; alpha must be 255, "
                            "or 0 for colour 0)")
          .arg(FileName, PixelText(pixel), value, Pixels(pixel.Count));
    case TImportRefusal::TwoColours:
      return QStringLiteral("\"%1\": the %2 x %2 block from %3 holds more than one colour")
          .arg(FileName, QString::number(Settings.Zoom), PixelText(pixel));
    case TImportRefusal::BeyondTheTiles:
      return QStringLiteral("\"%1\": %2 is %3, not 0, where archive %4 has no bytes (%5 so; --grow adds them)")
          .arg(FileName, PixelText(pixel), value, number, Pixels(pixel.Count));
    case TImportRefusal::TooLong:
      return QStringLiteral("archive %1: the picture needs %2 bytes, more than it can show (%3)")
          .arg(number, QString::number(Outcome.DataLength), QString::number(Outcome.Limit));
    case TImportRefusal::NotReplaced: return ReplacementRefusalText(Index, FileName, Outcome.Replacement);
    case TImportRefusal::None: break;
  }
  return {};
}

}  // namespace

int RunImport(const QStringList& Arguments) {
  TCommandArguments arguments(ImportUsage);
  AddTileOptions(arguments);
  arguments.AddFlag({QStringLiteral("grow")});
  arguments.AddFlag({QStringLiteral("raw")});
  arguments.AddFlag({QStringLiteral("smallest")});
  TImageOutputs outputs;
  if (!ParseImageCommand(arguments, Arguments, 3, outputs)) return ExitDone;
  const QString romPath = arguments.Operands()[0];
  const QString pictureName = arguments.Operands()[2];
  // Every option is checked before a file is read.
  TTileOptions options = ReadTileOptions(arguments);
  if (arguments.IsSet(QStringLiteral("raw")) && arguments.IsSet(QStringLiteral("smallest")))
    throw TUsageError(QStringLiteral("--raw and --smallest exclude each other"));
  TImportOptions import;
  import.Grow = arguments.IsSet(QStringLiteral("grow"));
  import.Encoding = arguments.IsSet(QStringLiteral("raw"))        ? TEncoding::Raw
                    : arguments.IsSet(QStringLiteral("smallest")) ? TEncoding::Smallest
                                                                  : TEncoding::Greedy;

  // A writer in place locks ROM before it reads it, until the new file is in place.
  TRomDocument document(TUndoHistory::None);
  if (outputs.InPlace) document.OpenLocked(romPath);
  else document.Open(romPath);
  const uint16_t index = ParseArchiveNumber(arguments.Operands()[1], document.Image(), romPath);
  ReadTilePalette(options, document.Image(), romPath);
  const TPicture picture = ReadPngFile(pictureName);

  const TImportOutcome outcome = ImportTiles(document, index, picture, options.Settings, import);
  if (!outcome.Done()) {
    PrintProblem(ImportRefusalText(index, pictureName, picture, options.Settings, outcome) +
                 QStringLiteral("; nothing was written"));
    return ExitFailed;
  }
  if (outcome.Unchanged) {
    StdOut() << "archive " << ArchiveNumberText(index) << " unchanged\n";
    StdOut().flush();
    // A build rule still finds its outputs; ROM itself is left as it is.
    outputs.InPlace = false;
  }
  WriteImageOutputs(document, outputs);
  return ExitDone;
}
