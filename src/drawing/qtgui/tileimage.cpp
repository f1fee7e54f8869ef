/*
 * Copies the indexes row by row into an 8-bit QImage, because QImage pads its scan lines to four
 * bytes while the source rows are packed.
 */
#include "drawing/qtgui/tileimage.h"

#include <cstring>

QImage TileImage(const TIndexedPixels& Pixels, const TPalette& Palette) {
  QImage image(Pixels.Width, Pixels.Height, QImage::Format_Indexed8);
  image.setColorTable(QList<QRgb>(Palette.begin(), Palette.end()));
  const auto width = static_cast<std::size_t>(Pixels.Width);
  for (int y = 0; y < Pixels.Height; ++y)
    std::memcpy(image.scanLine(y), &Pixels.Pixels[static_cast<std::size_t>(y) * width], width);
  return image;
}
