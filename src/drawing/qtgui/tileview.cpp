/*
 * Draws an archive's bytes as a zoomed indexed picture and writes such pictures out as PNG.
 * RenderTileView takes the shown bytes, settles the palette, decodes the tiles and passes both to
 * TileImage; a refusal returns before a picture is made. Reading a palette file and saving a
 * picture are separate paths, which throw TOperationError instead of filling in a refusal.
 */
#include "drawing/qtgui/tileview.h"

#include <QBuffer>
#include <cstring>

#include "system/filestore.h"
#include "system/operationerror.h"
#include "drawing/shownbytes.h"

QImage TileImage(const TIndexedPixels& Pixels, const TPalette& Palette, int Zoom) {
  QImage image(Pixels.Width * Zoom, Pixels.Height * Zoom, QImage::Format_Indexed8);
  QList<QRgb> table(Palette.begin(), Palette.end());
  image.setColorTable(table);
  const auto zoom = static_cast<std::size_t>(Zoom);
  for (int y = 0; y < Pixels.Height; ++y) {
    uint8_t* first = image.scanLine(y * Zoom);
    const uint8_t* source = &Pixels.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Pixels.Width)];
    if (zoom == 1) {
      std::memcpy(first, source, static_cast<std::size_t>(Pixels.Width));
    } else {
      for (int x = 0; x < Pixels.Width; ++x) std::memset(first + static_cast<std::size_t>(x) * zoom, source[x], zoom);
    }
    for (int copy = 1; copy < Zoom; ++copy)
      std::memcpy(image.scanLine(y * Zoom + copy), first, static_cast<std::size_t>(image.width()));
  }
  return image;
}

TTileView RenderTileView(const TRomImage& Rom, uint16_t Index, const TTileViewSettings& Settings) {
  TTileView view;
  const std::vector<uint8_t> bytes = ShownBytes(Rom, Index, Settings.Stored);
  view.ByteCount = bytes.size();
  // An archive that shows no bytes is refused here too, since offset 0 is not below size 0.
  if (Settings.Offset >= bytes.size()) {
    view.Refusal = TTileViewRefusal::NothingToDraw;
    return view;
  }

  const auto needed = static_cast<std::size_t>(ColourCount(Settings.Format));
  TPalette palette;
  const TPaletteChoice& choice = Settings.Palette;
  if (choice.Source == TPaletteSource::Grey) {
    palette = GreyPalette(Settings.Format);
  } else {
    // The palette archive shows its own bytes: Stored is the drawn archive's switch alone.
    const std::vector<uint8_t> paletteBytes =
        choice.Source == TPaletteSource::Archive ? ShownBytes(Rom, choice.Archive, false) : choice.FileBytes;
    std::optional<TPalette> read = PaletteFromBytes(paletteBytes, choice.Offset, needed);
    if (!read) {
      view.Refusal = TTileViewRefusal::PaletteTooShort;
      // Both counts go into the view so that a message can set the colours there are against those
      // the format needs.
      view.PaletteColours = ColoursFrom(paletteBytes, choice.Offset);
      view.ColoursNeeded = needed;
      return view;
    }
    palette = std::move(*read);
  }
  view.Image = TileImage(DecodeTiles(bytes, Settings.Format, Settings.Columns, Settings.Offset, Settings.Arrangement), palette, Settings.Zoom);
  return view;
}

std::vector<uint8_t> ReadPaletteFile(const QString& Path) {
  int64_t length = 0;
  std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(Path, MaxPaletteFileLength, length);
  if (!bytes) {
    throw TOperationError(QStringLiteral("Unable to open file \"%1\": it is %2 bytes long, more than a palette file can be (%3 bytes).")
                              .arg(Path, QString::number(length), QString::number(MaxPaletteFileLength)));
  }
  // The move is needed because *bytes is not a plain local name, so returning it would copy the
  // vector.
  return std::move(*bytes);
}

QByteArray PngFileBytes(const QImage& Image, const QString& Path) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!Image.save(&buffer, "PNG"))
    throw TOperationError(QStringLiteral("Unable to make a PNG picture for \"%1\"").arg(Path));
  return png;
}

void WritePngFile(const QString& Path, const QImage& Image) {
  // The picture is encoded in memory first, so a failed encoding throws before Path is written.
  const QByteArray png = PngFileBytes(Image, Path);
  WriteWholeFile(Path, std::span(reinterpret_cast<const uint8_t*>(png.constData()), static_cast<std::size_t>(png.size())));
}
