// The console's 8x8 tile graphics, decoded to one colour index per pixel,
// and its palettes.
//
// Tile formats (bit 7 of a plane byte is the leftmost pixel; a pixel's value
// is the sum of bit b of plane b times 2^b):
//   1 bpp         8 bytes a tile: byte r is row r.
//   2 bpp planar  16 bytes: row r is byte 2r (plane 0) and byte 2r+1 (plane 1).
//   4 bpp planar  32 bytes: bytes 0-15 hold planes 0 and 1 as in 2 bpp,
//                 bytes 16-31 planes 2 and 3 the same way.
//   8 bpp planar  64 bytes: four such 16-byte pairs, planes 0-1, 2-3, 4-5, 6-7.
//   8 bpp linear  64 bytes: one byte a pixel, rows left to right.
//
// Palette: 2 bytes a colour, little-endian, bits 0-4 red, 5-9 green, 10-14
// blue (bit 15 unused); a 5-bit level c is shown as the 8-bit (c << 3) | (c >> 2).
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

enum class TTileFormat { Bpp1, Planar2, Planar4, Planar8, Linear8 };

inline constexpr int TileSide = 8;                      // pixels a tile is wide and high
inline constexpr TTileFormat DefaultTileFormat = TTileFormat::Planar4;
inline constexpr int MinTileColumns = 1;
inline constexpr int MaxTileColumns = 64;
inline constexpr int DefaultTileColumns = 16;
inline constexpr int MinZoom = 1;
inline constexpr int MaxZoom = 8;
inline constexpr int PaletteBytesPerColour = 2;

inline constexpr TTileFormat AllTileFormats[] = {TTileFormat::Bpp1, TTileFormat::Planar2, TTileFormat::Planar4,
                                                 TTileFormat::Planar8, TTileFormat::Linear8};

int BitsPerPixel(TTileFormat Format);
int TileBytes(TTileFormat Format);
// How many colours a pixel of the format may take: 2^bpp.
int ColourCount(TTileFormat Format);
// The short name the command line takes: "1", "2", "4", "8", "8l".
QString TileFormatName(TTileFormat Format);
std::optional<TTileFormat> TileFormatNamed(QStringView Name);

// One colour index per pixel, row by row: Columns tiles a row, as many tile
// rows as the tiles need.
struct TIndexedPixels {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;  // Width * Height indexes

  uint8_t At(int X, int Y) const { return Pixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(X)]; }
};

// How many tiles the bytes from Offset make; a tile cut short counts.
std::size_t TileCount(std::size_t ByteCount, TTileFormat Format, uint64_t Offset);

// Where tile Tile's top left pixel lies in a picture of Columns tiles a row.
struct TCellPosition {
  std::size_t Left = 0;
  std::size_t Top = 0;
};
TCellPosition CellPosition(std::size_t Tile, int Columns);
// How many tile cells a picture of Pixels.Width / TileSide tiles a row holds.
std::size_t CellCount(const TIndexedPixels& Pixels);

// Decodes the bytes from Offset (below Bytes.size()) as tiles, laid out left
// to right, then top to bottom, Columns (MinTileColumns-MaxTileColumns) a
// row. A last tile cut short reads its missing bytes as 0, and the cells of
// the last row behind the last tile are colour 0.
TIndexedPixels DecodeTiles(std::span<const uint8_t> Bytes, TTileFormat Format, int Columns, uint64_t Offset);

// The inverse of DecodeTiles: the first Tiles cells of Pixels (laid out as
// DecodeTiles lays them, Pixels.Width / TileSide a row; each index below
// ColourCount(Format)) as Tiles * TileBytes(Format) bytes.
std::vector<uint8_t> EncodeTiles(const TIndexedPixels& Pixels, TTileFormat Format, std::size_t Tiles);
// One tile: Pixels holds TileSide * TileSide indexes, row by row; Tile
// receives TileBytes(Format) bytes.
void EncodeTile(const uint8_t* Pixels, TTileFormat Format, uint8_t* Tile);

// Colours as 0xAARRGGBB, alpha always 0xFF: colour 0 is drawn as it is.
using TPalette = std::vector<uint32_t>;

// Value v of a b-bpp format as the grey round(255 * v / (2^b - 1)).
TPalette GreyPalette(TTileFormat Format);
uint32_t ColourOfWord(uint16_t Word);
// How many whole colours Bytes holds from Offset (0 at or past the end).
std::size_t ColoursFrom(std::span<const uint8_t> Bytes, uint64_t Offset);
// Count colours read from Offset, or nothing when fewer lie there.
std::optional<TPalette> PaletteFromBytes(std::span<const uint8_t> Bytes, uint64_t Offset, std::size_t Count);

// A byte offset as the user writes it: decimal, or hexadecimal after "0x"
// (either case). Nothing for any other text.
std::optional<uint64_t> ParseByteOffset(QStringView Text);
