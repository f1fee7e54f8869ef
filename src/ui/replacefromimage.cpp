// Replace from Image: an edited picture of the viewer's tiles replaces the
// archive, as the command line's `import` does it, as one step of the
// history. The picture is read with the viewer's format, tiles a row, offset
// and palette; its zoom is 1x or the viewer's, whichever its width has.
#include "drawing/pngfile.h"
#include "drawing/tileimport.h"
#include "ui/busycursor.h"
#include "ui/messages.h"
#include "ui/refusalwording.h"
#include "ui/umain.h"

namespace {

QString PixelText(const TPicturePixel& Pixel) {
  return QStringLiteral("Pixel (%1, %2) of the picture").arg(QString::number(Pixel.X), QString::number(Pixel.Y));
}

QString HowMany(std::size_t Count) {
  return Count == 1 ? QStringLiteral(" It is the only one.")
                    : QStringLiteral(" %1 pixels are so.").arg(QString::number(Count));
}

QString ImportRefusalText(const TPicture& Picture, const TTileViewSettings& Settings, int ShownZoom,
                          const TImportOutcome& Outcome) {
  const TPicturePixel& pixel = Outcome.Pixel;
  const QString value = PixelValueText(Picture.Indexed, pixel.Value);
  const QString bpp = QString::number(BitsPerPixel(Settings.Format));
  switch (Outcome.Refusal) {
    case TImportRefusal::NothingToDraw:
      return Outcome.ByteCount == 0
                 ? QStringLiteral("The archive is empty: there is nothing to draw.")
                 : QStringLiteral("The archive shows %1 bytes: start offset %2 leaves nothing to draw.")
                       .arg(QString::number(Outcome.ByteCount), QString::number(Settings.Offset));
    case TImportRefusal::PaletteTooShort:
      return QStringLiteral("The palette holds %1 colours from offset %2; %3 bpp needs %4.")
          .arg(QString::number(Outcome.PaletteColours), QString::number(Settings.Palette.Offset), bpp,
               QString::number(Outcome.ColoursNeeded));
    case TImportRefusal::WrongSize: {
      const int unzoomed = Settings.Columns * TileSide;
      // A width that fits neither zoom: both are named.
      const QString widths = Picture.Width == Outcome.ExpectedWidth || ShownZoom == MinZoom
                                 ? QStringLiteral("%1 pixels wide").arg(QString::number(Outcome.ExpectedWidth))
                                 : QStringLiteral("%1 pixels wide (or %2 at zoom %3x)")
                                       .arg(QString::number(unzoomed), QString::number(unzoomed * ShownZoom),
                                            QString::number(ShownZoom));
      return QStringLiteral("The picture is %1 x %2 pixels; %3 tiles a row need it %4 and a multiple of %5 pixels "
                            "high.")
          .arg(QString::number(Picture.Width), QString::number(Picture.Height), QString::number(Settings.Columns),
               widths, QString::number(Outcome.CellSide));
    }
    case TImportRefusal::TooManyTiles:
      return QStringLiteral("The picture holds %1 rows of %2; the archive has %3 tiles from offset %4, %5 rows of %6.")
          .arg(QString::number(Picture.Height / Outcome.CellSide),
               Settings.Arrangement == TTileArrangement::Blocks16x16 ? QStringLiteral("16x16 blocks") : QStringLiteral("tiles"),
               QString::number(Outcome.Tiles), QString::number(Settings.Offset), QString::number(Outcome.TileRows),
               QString::number(Settings.Columns));
    case TImportRefusal::IndexTooLarge:
      return QStringLiteral("%1 has index %2; %3 bpp has %4 colours.%5")
          .arg(PixelText(pixel), value, bpp, QString::number(ColourCount(Settings.Format)), HowMany(pixel.Count));
    case TImportRefusal::NotInPalette:
      return QStringLiteral("%1 has the colour %2, which is not in the palette (or not opaque).%3")
          .arg(PixelText(pixel), value, HowMany(pixel.Count));
    case TImportRefusal::TwoColours:
      return QStringLiteral("The %1 x %1 block from pixel (%2, %3) of the picture holds more than one colour.")
          .arg(QString::number(Settings.Zoom), QString::number(pixel.X), QString::number(pixel.Y));
    case TImportRefusal::BeyondTheTiles:
      return QStringLiteral("%1 is %2, not 0, where the archive has no bytes.%3")
          .arg(PixelText(pixel), value, HowMany(pixel.Count));
    case TImportRefusal::TooLong:
      return QStringLiteral("The picture needs %1 bytes; the archive can show at most %2.")
          .arg(QString::number(Outcome.DataLength), QString::number(Outcome.Limit));
    case TImportRefusal::NotReplaced:
    case TImportRefusal::None: break;
  }
  return {};
}

}  // namespace

void TfrmMain::ReplaceFromImage(uint16_t Index, const QString& FileName, TTileViewSettings Settings) {
  const TPicture picture = ReadPngFile(FileName);
  const int shownZoom = Settings.Zoom;
  if (picture.Width != Settings.Columns * TileSide * shownZoom) Settings.Zoom = MinZoom;

  TImportOutcome outcome;
  {
    TBusyCursor busy;
    outcome = ImportTiles(FDocument, Index, picture, Settings, TImportOptions{});
  }
  if (outcome.Refusal == TImportRefusal::NotReplaced) {
    // The stream does not fit: the smallest one is offered as for Compress & Replace.
    TChangeOutcome& replacement = outcome.Replacement;
    if (!UseSmallestIfAsked(replacement, true)) return;
    if (!replacement.Done()) {
      Refuse(FDialogs, ReplacementRefusalText(replacement, FileName));
      return;
    }
    ShowImageChanged();
    return;
  }
  if (!outcome.Done()) {
    Refuse(FDialogs, ImportRefusalText(picture, Settings, shownZoom, outcome));
    return;
  }
  if (outcome.Unchanged) {
    Report(FDialogs, QStringLiteral("The picture gives back the bytes the archive holds: nothing was changed."));
    return;
  }
  ShowImageChanged();
}
