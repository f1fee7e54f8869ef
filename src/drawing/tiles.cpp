#include "drawing/tiles.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// Bytes a pair of planes takes in a planar tile: two a row.
constexpr int PlanePairBytes = 2 * TileSide;
constexpr uint32_t OpaqueAlpha = 0xFF000000;
constexpr int LevelBits = 5;
constexpr uint16_t LevelMask = (1 << LevelBits) - 1;

// One row of a tile: the colour index of its 8 pixels, left to right.
void DecodeRow(const uint8_t* Tile, TTileFormat Format, int Row, uint8_t* Out) {
  if (Format == TTileFormat::Linear8) {
    std::memcpy(Out, Tile + Row * TileSide, TileSide);
    return;
  }
  if (Format == TTileFormat::Bpp1) {
    const uint8_t plane = Tile[Row];
    for (int x = 0; x < TileSide; ++x) Out[x] = static_cast<uint8_t>((plane >> (7 - x)) & 1);
    return;
  }
  std::memset(Out, 0, TileSide);
  const int pairs = BitsPerPixel(Format) / 2;
  for (int pair = 0; pair < pairs; ++pair) {
    const uint8_t low = Tile[pair * PlanePairBytes + 2 * Row];
    const uint8_t high = Tile[pair * PlanePairBytes + 2 * Row + 1];
    const int shift = 2 * pair;
    for (int x = 0; x < TileSide; ++x) {
      const int bit = 7 - x;
      Out[x] = static_cast<uint8_t>(Out[x] | ((low >> bit) & 1) << shift | ((high >> bit) & 1) << (shift + 1));
    }
  }
}

// The inverse of DecodeRow: writes the row's bytes of Tile from its 8 pixels.
void EncodeRow(const uint8_t* Pixels, TTileFormat Format, int Row, uint8_t* Tile) {
  if (Format == TTileFormat::Linear8) {
    std::memcpy(Tile + Row * TileSide, Pixels, TileSide);
    return;
  }
  if (Format == TTileFormat::Bpp1) {
    uint8_t plane = 0;
    for (int x = 0; x < TileSide; ++x) plane = static_cast<uint8_t>(plane | (Pixels[x] & 1) << (7 - x));
    Tile[Row] = plane;
    return;
  }
  const int pairs = BitsPerPixel(Format) / 2;
  for (int pair = 0; pair < pairs; ++pair) {
    const int shift = 2 * pair;
    uint8_t low = 0;
    uint8_t high = 0;
    for (int x = 0; x < TileSide; ++x) {
      const int bit = 7 - x;
      low = static_cast<uint8_t>(low | ((Pixels[x] >> shift) & 1) << bit);
      high = static_cast<uint8_t>(high | ((Pixels[x] >> (shift + 1)) & 1) << bit);
    }
    Tile[pair * PlanePairBytes + 2 * Row] = low;
    Tile[pair * PlanePairBytes + 2 * Row + 1] = high;
  }
}

uint32_t Expand(uint16_t Level) { return static_cast<uint32_t>(Level << 3 | Level >> 2); }

}  // namespace

int BitsPerPixel(TTileFormat Format) {
  switch (Format) {
    case TTileFormat::Bpp1: return 1;
    case TTileFormat::Planar2: return 2;
    case TTileFormat::Planar4: return 4;
    case TTileFormat::Planar8:
    case TTileFormat::Linear8: return 8;
  }
  return 8;
}

int TileBytes(TTileFormat Format) { return BitsPerPixel(Format) * TileSide; }

int ColourCount(TTileFormat Format) { return 1 << BitsPerPixel(Format); }

QString TileFormatName(TTileFormat Format) {
  return Format == TTileFormat::Linear8 ? QStringLiteral("8l") : QString::number(BitsPerPixel(Format));
}

std::optional<TTileFormat> TileFormatNamed(QStringView Name) {
  for (const TTileFormat format : AllTileFormats)
    if (Name == TileFormatName(format)) return format;
  return std::nullopt;
}

std::size_t TileCount(std::size_t ByteCount, TTileFormat Format, uint64_t Offset) {
  if (Offset >= ByteCount) return 0;
  const auto tileBytes = static_cast<std::size_t>(TileBytes(Format));
  return (ByteCount - static_cast<std::size_t>(Offset) + tileBytes - 1) / tileBytes;
}

TCellPosition CellPosition(std::size_t Tile, int Columns) {
  const auto columns = static_cast<std::size_t>(Columns);
  return {Tile % columns * TileSide, Tile / columns * TileSide};
}

std::size_t CellCount(const TIndexedPixels& Pixels) {
  return static_cast<std::size_t>(Pixels.Width / TileSide) * static_cast<std::size_t>(Pixels.Height / TileSide);
}

TIndexedPixels DecodeTiles(std::span<const uint8_t> Bytes, TTileFormat Format, int Columns, uint64_t Offset) {
  const std::size_t tiles = TileCount(Bytes.size(), Format, Offset);
  const auto columns = static_cast<std::size_t>(Columns);
  const std::size_t tileRows = (tiles + columns - 1) / columns;
  TIndexedPixels result;
  result.Width = Columns * TileSide;
  result.Height = static_cast<int>(tileRows) * TileSide;
  result.Pixels.assign(static_cast<std::size_t>(result.Width) * static_cast<std::size_t>(result.Height), 0);

  const auto tileBytes = static_cast<std::size_t>(TileBytes(Format));
  const std::span<const uint8_t> shown = Bytes.subspan(static_cast<std::size_t>(std::min<uint64_t>(Offset, Bytes.size())));
  std::array<uint8_t, 8 * TileSide> lastTile{};  // the largest tile, its missing bytes 0
  for (std::size_t tile = 0; tile < tiles; ++tile) {
    const std::size_t start = tile * tileBytes;
    const uint8_t* source = shown.data() + start;
    if (shown.size() - start < tileBytes) {
      std::memcpy(lastTile.data(), source, shown.size() - start);
      source = lastTile.data();
    }
    const auto [left, top] = CellPosition(tile, Columns);
    for (int row = 0; row < TileSide; ++row) {
      uint8_t* out = result.Pixels.data() + (top + static_cast<std::size_t>(row)) * static_cast<std::size_t>(result.Width) + left;
      DecodeRow(source, Format, row, out);
    }
  }
  return result;
}

void EncodeTile(const uint8_t* Pixels, TTileFormat Format, uint8_t* Tile) {
  for (int row = 0; row < TileSide; ++row) EncodeRow(Pixels + row * TileSide, Format, row, Tile);
}

std::vector<uint8_t> EncodeTiles(const TIndexedPixels& Pixels, TTileFormat Format, std::size_t Tiles) {
  const auto tileBytes = static_cast<std::size_t>(TileBytes(Format));
  const int columns = Pixels.Width / TileSide;
  std::vector<uint8_t> bytes(Tiles * tileBytes);
  for (std::size_t tile = 0; tile < Tiles; ++tile) {
    const auto [left, top] = CellPosition(tile, columns);
    uint8_t* out = bytes.data() + tile * tileBytes;
    for (int row = 0; row < TileSide; ++row)
      EncodeRow(&Pixels.Pixels[(top + static_cast<std::size_t>(row)) * static_cast<std::size_t>(Pixels.Width) + left], Format, row, out);
  }
  return bytes;
}

TPalette GreyPalette(TTileFormat Format) {
  const int count = ColourCount(Format);
  TPalette palette(static_cast<std::size_t>(count));
  for (int value = 0; value < count; ++value) {
    const auto grey = static_cast<uint32_t>(std::lround(255.0 * value / (count - 1)));
    palette[static_cast<std::size_t>(value)] = OpaqueAlpha | grey << 16 | grey << 8 | grey;
  }
  return palette;
}

uint32_t ColourOfWord(uint16_t Word) {
  const uint32_t red = Expand(Word & LevelMask);
  const uint32_t green = Expand((Word >> LevelBits) & LevelMask);
  const uint32_t blue = Expand((Word >> (2 * LevelBits)) & LevelMask);
  return OpaqueAlpha | red << 16 | green << 8 | blue;
}

std::size_t ColoursFrom(std::span<const uint8_t> Bytes, uint64_t Offset) {
  return Offset >= Bytes.size() ? 0 : (Bytes.size() - static_cast<std::size_t>(Offset)) / PaletteBytesPerColour;
}

std::optional<TPalette> PaletteFromBytes(std::span<const uint8_t> Bytes, uint64_t Offset, std::size_t Count) {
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
  for (const QChar c : digits) {
    const bool digit = c.isDigit() && c.unicode() < 0x80;
    const bool hexLetter = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    if (!digit && !(hex && hexLetter)) return std::nullopt;
  }
  bool ok = false;
  const qulonglong value = digits.toULongLong(&ok, hex ? 16 : 10);
  if (!ok) return std::nullopt;
  return value;
}
