// PNG files of tile pictures, read and written through libpng: `render` and
// the viewer's Save Image write indexed pictures with their palette, and
// `import` reads indexed, grey, RGB and RGBA pictures back (any bit depth,
// interlaced or not).
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "drawing/tiles.h"

// The largest picture of an archive's tiles: the most tiles any archive's
// bytes make (8-byte tiles of 65535 bytes) at the largest zoom, and the
// widest and highest such picture. Larger pictures are refused before their
// pixels are read.
inline constexpr std::size_t MaxPicturePixels = std::size_t{8192} * TileSide * TileSide * MaxZoom * MaxZoom;
inline constexpr uint32_t MaxPictureWidth = MaxTileColumns * TileSide * MaxZoom;
inline constexpr uint32_t MaxPictureHeight = 8192 * TileSide * MaxZoom;
// A PNG file holds the pixels compressed; one stored without compression
// takes at most 8 bytes a pixel (RGBA, 16 bits a channel), and a little more.
inline constexpr int64_t MaxPngFileLength = int64_t{1} << 28;

struct TPicture {
  int Width = 0;
  int Height = 0;
  // Indexed: one colour index a pixel, as the file holds it (its colour
  // table is not read). Otherwise four bytes a pixel, red, green, blue and
  // alpha, each of 8 bits; grey is given as equal red, green and blue, and a
  // picture without alpha has 255 throughout.
  bool Indexed = false;
  int BitDepth = 0;  // the file's bits a sample (a channel, or an index)
  std::vector<uint8_t> Samples;

  std::size_t PixelCount() const { return static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height); }
};

// Decodes the PNG file Bytes, named Name in messages. Throws TOperationError
// naming the file and why when it is not a PNG file, is cut short or
// damaged, is larger than MaxPicturePixels, or holds 16 bits a channel (which
// cannot be matched to a palette's colours exactly).
TPicture DecodePng(std::span<const uint8_t> Bytes, const QString& Name);
// Reads the PNG file Path whole and decodes it. Throws TOperationError.
TPicture ReadPngFile(const QString& Path);

// Pixels as an indexed PNG file with Palette (up to 256 colours, alpha
// ignored) as its colour table, in 1, 2, 4 or 8 bits an index as the
// palette's size needs. Every index must be below Palette.size().
std::vector<uint8_t> EncodePng(const TIndexedPixels& Pixels, const TPalette& Palette);
// Writes them through the file store. Throws TOperationError.
void WritePngFile(const QString& Path, const TIndexedPixels& Pixels, const TPalette& Palette);
