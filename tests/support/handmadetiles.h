// One hand-made tile of each format with its pixels written out, and a
// palette with its colours: the fixtures of the tile decoders, of `render`
// and of the viewer window. Standard library only.
//
// Pixels are written one row a string: one hexadecimal digit a pixel for up
// to 4 bpp ("01234567"), two digits and a space for 8 bpp ("ff 00 ...").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tiletest {

struct THandMadeTile {
  const char* Name;      // the command line's name of the format
  std::vector<uint8_t> Bytes;
  std::vector<std::string> Rows;  // 8 rows of 8 pixels
};

// The colour index of pixel X of a written-out row.
inline int PixelOf(const std::string& Row, int X) {
  const bool wide = Row.find(' ') != std::string::npos;
  const std::string digits = wide ? Row.substr(static_cast<std::size_t>(3 * X), 2) : Row.substr(static_cast<std::size_t>(X), 1);
  return std::stoi(digits, nullptr, 16);
}

inline const std::vector<THandMadeTile>& HandMadeTiles() {
  static const std::vector<THandMadeTile> tiles = {
      // One byte a row, bit 7 the leftmost pixel.
      {"1",
       {0x80, 0x41, 0x22, 0x14, 0x08, 0xFF, 0x00, 0xA5},
       {"10000000", "01000001", "00100010", "00010100", "00001000", "11111111", "00000000", "10100101"}},
      // Row r: plane 0 in byte 2r, plane 1 in byte 2r+1.
      {"2",
       {0xF0, 0xCC, 0x01, 0x00, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF},
       {"33112200", "00000001", "20000000", "00000000", "00000000", "00000000", "00000000", "33333333"}},
      // Planes 0 and 1 in bytes 0-15, planes 2 and 3 in bytes 16-31.
      {"4",
       {0x55, 0x33, 0x55, 0x33, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
        0x0F, 0x00, 0x0F, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00},
       {"01234567", "89abcdef", "ffffffff", "80000000", "00000001", "00000020", "00000400", "00000000"}},
      // Four pairs of planes, 16 bytes each: row 0 has one plane per pixel,
      // row 1 every plane in pixel 0, row 7 planes 0 and 7 in pixel 7.
      {"8",
       {0x80, 0x40, 0x80, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00,
        0x20, 0x10, 0x80, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00,
        0x08, 0x04, 0x80, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00,
        0x02, 0x01, 0x80, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01},
       {"01 02 04 08 10 20 40 80", "ff 00 00 00 00 00 00 00", "00 00 00 00 00 00 00 00", "00 00 00 00 00 00 00 00",
        "00 00 00 00 00 00 00 00", "00 00 00 00 00 00 00 00", "00 00 00 00 00 00 00 00", "00 00 00 00 00 00 00 81"}},
      // One byte a pixel, rows left to right.
      {"8l",
       {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
        0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,
        0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57,
        0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xFF},
       {"00 01 02 03 04 05 06 07", "10 11 12 13 14 15 16 17", "20 21 22 23 24 25 26 27", "30 31 32 33 34 35 36 37",
        "40 41 42 43 44 45 46 47", "50 51 52 53 54 55 56 57", "60 61 62 63 64 65 66 67", "f0 f1 f2 f3 f4 f5 f6 ff"}},
      // Planes 0 and 1 in bytes 0-15 as in 2 bpp, plane 2 in bytes 16-23, a byte a row.
      {"3",
       {0x55, 0x33, 0xAA, 0xCC, 0x00, 0x00, 0x01, 0x01, 0x80, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xAA, 0xAA,
        0x0F, 0xF0, 0xF0, 0x01, 0x00, 0x00, 0x00, 0xAA},
       {"01234567", "76543210", "44440000", "00000007", "10000000", "22222222", "00000000", "70707070"}},
  };
  return tiles;
}

inline const THandMadeTile& HandMadeTile(const std::string& Name) {
  for (const THandMadeTile& tile : HandMadeTiles())
    if (Name == tile.Name) return tile;
  return HandMadeTiles().front();
}

// A palette of 16 colours, 2 bytes each, little-endian 0bbbbbgg gggrrrrr,
// and the 0xAARRGGBB colour each one is drawn in: a 5-bit level c shows as
// (c << 3) | (c >> 2), bit 15 is ignored.
struct TPaletteColour {
  uint8_t Low, High;
  uint32_t Argb;
};
inline const std::vector<TPaletteColour>& HandMadePalette() {
  static const std::vector<TPaletteColour> colours = {
      {0x00, 0x00, 0xFF000000},  // black, drawn as it is
      {0x1F, 0x00, 0xFFFF0000},  // red 31
      {0xE0, 0x03, 0xFF00FF00},  // green 31
      {0x00, 0x7C, 0xFF0000FF},  // blue 31
      {0xFF, 0x7F, 0xFFFFFFFF},  // white
      {0xFF, 0xFF, 0xFFFFFFFF},  // white with bit 15 set
      {0x01, 0x00, 0xFF080000},  // red 1: 8
      {0x10, 0x00, 0xFF840000},  // red 16: 128 | 4
      {0x20, 0x00, 0xFF000800},  // green 1
      {0x00, 0x04, 0xFF000008},  // blue 1
      {0x0F, 0x00, 0xFF7B0000},  // red 15: 120 | 3
      {0xEF, 0x3D, 0xFF7B7B7B},  // 15, 15, 15
      {0x42, 0x08, 0xFF101010},  // 2, 2, 2
      {0x03, 0x0C, 0xFF180018},  // red 3, blue 3
      {0x60, 0x00, 0xFF001800},  // green 3
      {0x1E, 0x78, 0xFFF700F7},  // red 30, blue 30: 240 | 7
  };
  return colours;
}

inline std::vector<uint8_t> HandMadePaletteBytes() {
  std::vector<uint8_t> bytes;
  for (const TPaletteColour& colour : HandMadePalette()) {
    bytes.push_back(colour.Low);
    bytes.push_back(colour.High);
  }
  return bytes;
}

}  // namespace tiletest
