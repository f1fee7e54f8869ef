/*
 * Converts tile graphics between packed bytes and one colour index per pixel, and turns palette
 * words into 32-bit colours. One layout table drives decoding and encoding alike: the public
 * functions look up a format's entry, then use its plane positions to find the bytes of a row.
 * Whole pictures are built tile by tile, with CellOfTile choosing where each tile lands in both
 * directions, so encoding finds the pixels where decoding put them. The only shared state is a
 * lookup table built on first use and constant afterwards.
 */
#include "drawing/tiles.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t OpaqueAlpha = 0xFF000000;
constexpr int LevelBits = 5;
constexpr uint16_t LevelMask = (1 << LevelBits) - 1;

// Planes stored in pairs, a row of the pair in two bytes (plane 2k, then
// 2k + 1), pair k from byte 16k on.
constexpr TPlaneBytes Paired(int Plane) { return {Plane / 2 * 2 * TileSide + Plane % 2, 2}; }

// Both lookups scan this table from the top. A linear format leaves its planes empty, because the
// row functions copy its bytes before they look at any plane.
constexpr TTileFormatLayout Layouts[] = {
    {TTileFormat::Bpp1, "1", 1, 8, false, {{0, 1}}},
    {TTileFormat::Planar2, "2", 2, 16, false, {Paired(0), Paired(1)}},
    // The third plane follows the first pair alone: a byte a row.
    {TTileFormat::Planar3, "3", 3, 24, false, {Paired(0), Paired(1), {2 * TileSide, 1}}},
    {TTileFormat::Planar4, "4", 4, 32, false, {Paired(0), Paired(1), Paired(2), Paired(3)}},
    {TTileFormat::Planar8, "8", 8, 64, false,
     {Paired(0), Paired(1), Paired(2), Paired(3), Paired(4), Paired(5), Paired(6), Paired(7)}},
    {TTileFormat::Linear8, "8l", 8, 64, true, {}},
};

// Indexed by the value of TTileArrangement, so the order must match the enumerators.
constexpr const char* ArrangementNames[] = {"8x8", "16x16"};

// Each plane byte spread over the 8 pixels it covers, one bit a pixel in
// bit 0 of the pixel's byte, for the bytes of a row to be built 8 at once.
using TRowBits = uint64_t;
// Byte 0x81 becomes the pixel bytes 1, 0, 0, 0, 0, 0, 0, 1. The table is filled once, on the first
// call, and the language makes that initialisation thread-safe.
const std::array<TRowBits, 256>& SpreadBits() {
  static const std::array<TRowBits, 256> table = [] {
    std::array<TRowBits, 256> spread{};
    for (int byte = 0; byte < 256; ++byte) {
      uint8_t pixels[TileSide];
      for (int x = 0; x < TileSide; ++x) pixels[x] = static_cast<uint8_t>((byte >> (7 - x)) & 1);
      // Copying from memory, rather than shifting into the integer, keeps the leftmost pixel at
      // the lowest address on either byte order.
      std::memcpy(&spread[static_cast<std::size_t>(byte)], pixels, TileSide);
    }
    return spread;
  }();
  return table;
}

void DecodeRow(const uint8_t* Tile, const TTileFormatLayout& Layout, int Row, uint8_t* Pixels) {
  if (Layout.Linear) {
    std::memcpy(Pixels, Tile + Row * TileSide, TileSide);
    return;
  }
  const std::array<TRowBits, 256>& spread = SpreadBits();
  TRowBits row = 0;
  // Every byte of a spread value is 0 or 1 and the shift is at most 7, so a plane's bit stays
  // inside its own pixel's byte. With 0x80 in both planes of a 2 bpp row, the first pixel collects
  // 1 | 2 = 3 and the others stay 0.
  for (int plane = 0; plane < Layout.Bits; ++plane)
    row |= spread[Tile[Layout.Planes[plane].First + Row * Layout.Planes[plane].Stride]] << plane;
  std::memcpy(Pixels, &row, TileSide);
}

// Repeating the top three bits at the bottom stretches the range to its full width: 31 gives 248 |
// 7 = 255, 16 gives 128 | 4 = 132, and 0 stays 0. Level must be at most 31 or the result spills
// over 8 bits into the neighbouring colour channel.
uint32_t Expand(uint16_t Level) { return static_cast<uint32_t>(Level << 3 | Level >> 2); }

}  // namespace

const TTileFormatLayout& LayoutOf(TTileFormat Format) {
  for (const TTileFormatLayout& layout : Layouts)
    if (layout.Format == Format) return layout;
  // A format without an entry is treated as 1 bpp, so the returned reference is valid for any
  // value.
  return Layouts[0];
}

int BitsPerPixel(TTileFormat Format) { return LayoutOf(Format).Bits; }

int TileBytes(TTileFormat Format) { return LayoutOf(Format).Bytes; }

int ColourCount(TTileFormat Format) { return 1 << BitsPerPixel(Format); }

QString TileFormatName(TTileFormat Format) { return QString::fromLatin1(LayoutOf(Format).Name); }

std::optional<TTileFormat> TileFormatNamed(QStringView Name) {
  for (const TTileFormatLayout& layout : Layouts)
    if (Name == QLatin1String(layout.Name)) return layout.Format;
  return std::nullopt;
}

void DecodeTileRow(const uint8_t* Tile, TTileFormat Format, int Row, uint8_t* Pixels) {
  DecodeRow(Tile, LayoutOf(Format), Row, Pixels);
}

void EncodeTileRow(const uint8_t* Pixels, TTileFormat Format, int Row, uint8_t* Tile) {
  const TTileFormatLayout& layout = LayoutOf(Format);
  if (layout.Linear) {
    std::memcpy(Tile + Row * TileSide, Pixels, TileSide);
    return;
  }
  // Gathers bit number plane of all eight pixels into one byte, pixel 0 in bit 7. Index 5 in a 2
  // bpp row is stored as 1, since only planes 0 and 1 are visited.
  for (int plane = 0; plane < layout.Bits; ++plane) {
    uint8_t bits = 0;
    for (int x = 0; x < TileSide; ++x) bits = static_cast<uint8_t>(bits | ((Pixels[x] >> plane) & 1) << (7 - x));
    Tile[layout.Planes[plane].First + Row * layout.Planes[plane].Stride] = bits;
  }
}

QString ArrangementName(TTileArrangement Arrangement) {
  return QString::fromLatin1(ArrangementNames[static_cast<int>(Arrangement)]);
}

std::optional<TTileArrangement> ArrangementNamed(QStringView Name) {
  for (const TTileArrangement arrangement : AllTileArrangements)
    if (Name == ArrangementName(arrangement)) return arrangement;
  return std::nullopt;
}

bool ColumnsFitArrangement(int Columns, TTileArrangement Arrangement) {
  return Arrangement == TTileArrangement::Tiles8x8 || Columns % BlockSide == 0;
}

TTileCell CellOfTile(std::size_t Tile, int Columns, TTileArrangement Arrangement) {
  const auto columns = static_cast<std::size_t>(Columns);
  if (Arrangement == TTileArrangement::Tiles8x8) return {Tile % columns, Tile / columns};
  // Columns must be at least BlockSide here: a single column would make this 0 and the divisions
  // below would divide by zero.
  const std::size_t blocksARow = columns / BlockSide;
  const std::size_t block = Tile / BlockTiles;
  const std::size_t quarter = Tile % BlockTiles;
  // Tile 6 with 4 columns is quarter 2 of block 1, two blocks a row: column 1 * 2 + 0 = 2, row 0 *
  // 2 + 1 = 1.
  return {block % blocksARow * BlockSide + quarter % BlockSide, block / blocksARow * BlockSide + quarter / BlockSide};
}

std::size_t TileOfCell(TTileCell Cell, int Columns, TTileArrangement Arrangement) {
  const auto columns = static_cast<std::size_t>(Columns);
  if (Arrangement == TTileArrangement::Tiles8x8) return Cell.Row * columns + Cell.Column;
  const std::size_t blocksARow = columns / BlockSide;
  // Undoes CellOfTile: column 2, row 1 with 4 columns lies in block 0 * 2 + 1 = 1, and the next
  // line gives 1 * 4 + 1 * 2 + 0 = 6.
  const std::size_t block = Cell.Row / BlockSide * blocksARow + Cell.Column / BlockSide;
  return block * BlockTiles + Cell.Row % BlockSide * BlockSide + Cell.Column % BlockSide;
}

std::size_t CellRows(std::size_t Tiles, int Columns, TTileArrangement Arrangement) {
  const auto columns = static_cast<std::size_t>(Columns);
  if (Arrangement == TTileArrangement::Tiles8x8) return (Tiles + columns - 1) / columns;
  // Rounds up twice, to whole blocks and then to whole rows of blocks. Nine tiles in 4 columns
  // make 3 blocks, which take 2 block rows, so 4 cell rows.
  const std::size_t blocks = (Tiles + BlockTiles - 1) / BlockTiles;
  const std::size_t blocksARow = columns / BlockSide;
  return (blocks + blocksARow - 1) / blocksARow * BlockSide;
}

std::size_t TileCount(std::size_t ByteCount, TTileFormat Format, uint64_t Offset) {
  // Must come before the subtraction, which is unsigned and would wrap for an offset past the end.
  if (Offset >= ByteCount) return 0;
  const auto tileBytes = static_cast<std::size_t>(TileBytes(Format));
  // 100 bytes from offset 10 at 32 bytes a tile: (90 + 31) / 32 = 3, the third tile holding 26
  // bytes.
  return (ByteCount - static_cast<std::size_t>(Offset) + tileBytes - 1) / tileBytes;
}

TIndexedPixels DecodeTiles(std::span<const uint8_t> Bytes, TTileFormat Format, int Columns, uint64_t Offset,
                           TTileArrangement Arrangement) {
  const std::size_t tiles = TileCount(Bytes.size(), Format, Offset);
  const std::size_t tileRows = CellRows(tiles, Columns, Arrangement);
  TIndexedPixels result;
  result.Width = Columns * TileSide;
  result.Height = static_cast<int>(tileRows) * TileSide;
  // Filled with 0 up front, because the loop below writes only cells that have a tile.
  result.Pixels.assign(static_cast<std::size_t>(result.Width) * static_cast<std::size_t>(result.Height), 0);

  const TTileFormatLayout& layout = LayoutOf(Format);
  const auto tileBytes = static_cast<std::size_t>(layout.Bytes);
  // Clamped because subspan requires an offset within the span; past the end this leaves an empty
  // span, and tiles is 0 as well.
  const std::span<const uint8_t> shown = Bytes.subspan(static_cast<std::size_t>(std::min<uint64_t>(Offset, Bytes.size())));
  std::array<uint8_t, MaxBitsPerPixel * TileSide> lastTile{};  // the largest tile, its missing bytes 0
  for (std::size_t tile = 0; tile < tiles; ++tile) {
    const std::size_t start = tile * tileBytes;
    const uint8_t* source = shown.data() + start;
    // Only the final tile can be short. It is decoded from the zeroed buffer because DecodeRow
    // reads a full tile's worth of bytes and would otherwise run past the input.
    if (shown.size() - start < tileBytes) {
      std::memcpy(lastTile.data(), source, shown.size() - start);
      source = lastTile.data();
    }
    const TTileCell cell = CellOfTile(tile, Columns, Arrangement);
    const std::size_t left = cell.Column * TileSide;
    const std::size_t top = cell.Row * TileSide;
    for (int row = 0; row < TileSide; ++row) {
      uint8_t* out = result.Pixels.data() + (top + static_cast<std::size_t>(row)) * static_cast<std::size_t>(result.Width) + left;
      DecodeRow(source, layout, row, out);
    }
  }
  return result;
}

void EncodeTile(const uint8_t* Pixels, TTileFormat Format, uint8_t* Tile) {
  for (int row = 0; row < TileSide; ++row) EncodeTileRow(Pixels + row * TileSide, Format, row, Tile);
}

std::vector<uint8_t> EncodeTiles(const TIndexedPixels& Pixels, TTileFormat Format, std::size_t Tiles,
                                 TTileArrangement Arrangement) {
  const auto tileBytes = static_cast<std::size_t>(TileBytes(Format));
  // The column count is taken from the picture, so Arrangement must be the one it was decoded
  // with, or tiles are read from the wrong cells.
  const int columns = Pixels.Width / TileSide;
  std::vector<uint8_t> bytes(Tiles * tileBytes);
  for (std::size_t tile = 0; tile < Tiles; ++tile) {
    const TTileCell cell = CellOfTile(tile, columns, Arrangement);
    const std::size_t left = cell.Column * TileSide;
    const std::size_t top = cell.Row * TileSide;
    uint8_t* out = bytes.data() + tile * tileBytes;
    for (int row = 0; row < TileSide; ++row)
      EncodeTileRow(&Pixels.Pixels[(top + static_cast<std::size_t>(row)) * static_cast<std::size_t>(Pixels.Width) + left], Format, row, out);
  }
  return bytes;
}

TPalette GreyPalette(TTileFormat Format) {
  const int count = ColourCount(Format);
  TPalette palette(static_cast<std::size_t>(count));
  for (int value = 0; value < count; ++value) {
    // The four 2 bpp values become 0, 85, 170 and 255. count is at least 2, so the divisor is
    // never 0.
    const auto grey = static_cast<uint32_t>(std::lround(255.0 * value / (count - 1)));
    palette[static_cast<std::size_t>(value)] = OpaqueAlpha | grey << 16 | grey << 8 | grey;
  }
  return palette;
}

// Red sits lowest in the word but highest in the result: 0x001F gives 0xFFFF0000. The masks drop
// bit 15.
uint32_t ColourOfWord(uint16_t Word) {
  const uint32_t red = Expand(Word & LevelMask);
  const uint32_t green = Expand((Word >> LevelBits) & LevelMask);
  const uint32_t blue = Expand((Word >> (2 * LevelBits)) & LevelMask);
  return OpaqueAlpha | red << 16 | green << 8 | blue;
}

std::size_t ColoursFrom(std::span<const uint8_t> Bytes, uint64_t Offset) {
  // The division drops an odd last byte: 5 bytes from offset 0 hold 2 colours.
  return Offset >= Bytes.size() ? 0 : (Bytes.size() - static_cast<std::size_t>(Offset)) / PaletteBytesPerColour;
}

std::optional<TPalette> PaletteFromBytes(std::span<const uint8_t> Bytes, uint64_t Offset, std::size_t Count) {
  // All or nothing: a short source gives no partial palette, and the loop below relies on this
  // check to stay within Bytes.
  if (ColoursFrom(Bytes, Offset) < Count) return std::nullopt;
  TPalette palette(Count);
  const uint8_t* colour = Bytes.data() + Offset;
  for (std::size_t i = 0; i < Count; ++i, colour += PaletteBytesPerColour)
    palette[i] = ColourOfWord(static_cast<uint16_t>(colour[0] | colour[1] << 8));
  return palette;
}

std::optional<uint64_t> ParseByteOffset(QStringView Text) {
  const bool hex = Text.startsWith(u"0x", Qt::CaseInsensitive);
  const QStringView digits = hex ? Text.mid(2) : Text;
  if (digits.isEmpty()) return std::nullopt;
  // Every character is checked first because toULongLong alone would also take signs and
  // surrounding spaces. The 0x80 limit shuts out digits of other scripts, which isDigit accepts.
  // So "0x1F" gives 31, while "1F", "-1" and a bare "0x" give nothing.
  for (const QChar c : digits) {
    const bool digit = c.isDigit() && c.unicode() < 0x80;
    const bool hexLetter = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    if (!digit && !(hex && hexLetter)) return std::nullopt;
  }
  bool ok = false;
  const qulonglong value = digits.toULongLong(&ok, hex ? 16 : 10);
  // Reached with valid digits only, so this catches values too large for 64 bits.
  if (!ok) return std::nullopt;
  return value;
}
