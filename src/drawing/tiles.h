// The console's 8x8 tile graphics, decoded to one colour index per pixel,
// and its palettes.
//
// Tile formats (bit 7 of a plane byte is the leftmost pixel; a pixel's value
// is the sum of bit b of plane b times 2^b):
//   1 bpp         8 bytes a tile: byte r is row r.
//   2 bpp planar  16 bytes: row r is byte 2r (plane 0) and byte 2r+1 (plane 1).
//   3 bpp planar  24 bytes: bytes 0-15 hold planes 0 and 1 as in 2 bpp,
//                 bytes 16-23 plane 2, a byte a row.
//   4 bpp planar  32 bytes: bytes 0-15 hold planes 0 and 1 as in 2 bpp,
//                 bytes 16-31 planes 2 and 3 the same way.
//   8 bpp planar  64 bytes: four such 16-byte pairs, planes 0-1, 2-3, 4-5, 6-7.
//   8 bpp linear  64 bytes: one byte a pixel, rows left to right.
//
// Tiles are placed in 8x8 cells left to right, then top to bottom; in 16x16
// blocks, four consecutive tiles make a block (top left, top right, bottom
// left, bottom right) and the blocks are placed that way instead.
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

enum class TTileFormat { Bpp1, Planar2, Planar3, Planar4, Planar8, Linear8 };

inline constexpr int TileSide = 8;                      // pixels a tile is wide and high
inline constexpr TTileFormat DefaultTileFormat = TTileFormat::Planar4;
inline constexpr int MinTileColumns = 1;
inline constexpr int MaxTileColumns = 64;
inline constexpr int DefaultTileColumns = 16;
inline constexpr int MinZoom = 1;
inline constexpr int MaxZoom = 8;
inline constexpr int PaletteBytesPerColour = 2;

inline constexpr TTileFormat AllTileFormats[] = {TTileFormat::Bpp1,    TTileFormat::Planar2, TTileFormat::Planar3,
                                                 TTileFormat::Planar4, TTileFormat::Planar8, TTileFormat::Linear8};
inline constexpr int MaxBitsPerPixel = 8;

// Where the bytes of one bit plane lie in a tile: row r of the plane is byte
// First + r * Stride, bit 7 its leftmost pixel.
struct TPlaneBytes {
  int First = 0;
  int Stride = 0;
};

// A tile format as data, for the decoder and its inverse alike.
struct TTileFormatLayout {
  TTileFormat Format;
  const char* Name;  // the short name the command line takes
  int Bits;          // bits a pixel
  int Bytes;         // bytes a tile
  bool Linear;       // one byte a pixel, rows left to right, instead of planes
  TPlaneBytes Planes[MaxBitsPerPixel];  // planes 0 to Bits - 1 of a planar format
};

const TTileFormatLayout& LayoutOf(TTileFormat Format);
int BitsPerPixel(TTileFormat Format);
int TileBytes(TTileFormat Format);
// How many colours a pixel of the format may take: 2^bpp.
int ColourCount(TTileFormat Format);
// The short name the command line takes: "1", "2", "3", "4", "8", "8l".
QString TileFormatName(TTileFormat Format);
std::optional<TTileFormat> TileFormatNamed(QStringView Name);

// Row Row (0-7) of a tile: the colour index of its 8 pixels, left to right,
// from the tile's TileBytes bytes, and the other way round. Encoding keeps
// the bits of each index that the format holds and leaves the tile's other
// bytes as they are.
void DecodeTileRow(const uint8_t* Tile, TTileFormat Format, int Row, uint8_t* Pixels);
void EncodeTileRow(const uint8_t* Pixels, TTileFormat Format, int Row, uint8_t* Tile);

// How tiles are placed in the picture's 8x8 cells.
enum class TTileArrangement { Tiles8x8, Blocks16x16 };
inline constexpr TTileArrangement AllTileArrangements[] = {TTileArrangement::Tiles8x8, TTileArrangement::Blocks16x16};
inline constexpr int BlockSide = 2;  // cells a 16x16 block is wide and high
inline constexpr int BlockTiles = BlockSide * BlockSide;

// The name the command line takes: "8x8", "16x16".
QString ArrangementName(TTileArrangement Arrangement);
std::optional<TTileArrangement> ArrangementNamed(QStringView Name);
// Whether Columns tiles a row can be arranged so: 16x16 blocks need an even number.
bool ColumnsFitArrangement(int Columns, TTileArrangement Arrangement);

// The cell (column, row) that tile Tile takes, and the tile a cell shows
// (which may lie past the last tile). Columns fits the arrangement.
struct TTileCell {
  std::size_t Column = 0;
  std::size_t Row = 0;
  friend bool operator==(const TTileCell&, const TTileCell&) = default;
};
TTileCell CellOfTile(std::size_t Tile, int Columns, TTileArrangement Arrangement);
std::size_t TileOfCell(TTileCell Cell, int Columns, TTileArrangement Arrangement);
// How many rows of cells Tiles tiles take: whole blocks under 16x16.
std::size_t CellRows(std::size_t Tiles, int Columns, TTileArrangement Arrangement);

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

// Decodes the bytes from Offset (below Bytes.size()) as tiles, placed as
// Arrangement says, Columns (MinTileColumns-MaxTileColumns, fitting the
// arrangement) tiles a row. A last tile cut short reads its missing bytes as
// 0, and the cells behind the last tile are colour 0.
TIndexedPixels DecodeTiles(std::span<const uint8_t> Bytes, TTileFormat Format, int Columns, uint64_t Offset,
                           TTileArrangement Arrangement = TTileArrangement::Tiles8x8);

// The inverse of DecodeTiles: the first Tiles tiles of Pixels (placed as
// DecodeTiles places them, Pixels.Width / TileSide a row, every one of their
// cells inside Pixels; each index below ColourCount(Format)) as
// Tiles * TileBytes(Format) bytes.
std::vector<uint8_t> EncodeTiles(const TIndexedPixels& Pixels, TTileFormat Format, std::size_t Tiles,
                                 TTileArrangement Arrangement = TTileArrangement::Tiles8x8);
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
