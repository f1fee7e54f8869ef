// The tile decoders on hand-made tiles, their layout, the palettes and the
// texts of offsets.
#include <gtest/gtest.h>

#include "drawing/tiles.h"
#include "support/handmadetiles.h"

using namespace tiletest;

namespace {

TTileFormat FormatOf(const THandMadeTile& Tile) { return *TileFormatNamed(QString::fromLatin1(Tile.Name)); }

class TileDecoding : public ::testing::TestWithParam<THandMadeTile> {};

TEST_P(TileDecoding, GivesThePixelsWrittenOut) {
  const THandMadeTile& tile = GetParam();
  const TTileFormat format = FormatOf(tile);
  ASSERT_EQ(static_cast<std::size_t>(TileBytes(format)), tile.Bytes.size());
  const TIndexedPixels pixels = DecodeTiles(tile.Bytes, format, 1, 0);
  ASSERT_EQ(pixels.Width, 8);
  ASSERT_EQ(pixels.Height, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(pixels.At(x, y), PixelOf(tile.Rows[static_cast<std::size_t>(y)], x)) << "pixel " << x << "," << y;
}

// Encoding is the decoder's inverse: the written-out pixels give the tile's
// bytes, and a tile's other bytes stay as they were.
TEST_P(TileDecoding, EncodesThePixelsBackIntoTheSameBytes) {
  const THandMadeTile& tile = GetParam();
  const TTileFormat format = FormatOf(tile);
  std::vector<uint8_t> encoded(tile.Bytes.size(), 0);
  for (int y = 0; y < 8; ++y) {
    uint8_t row[8];
    for (int x = 0; x < 8; ++x) row[x] = static_cast<uint8_t>(PixelOf(tile.Rows[static_cast<std::size_t>(y)], x));
    EncodeTileRow(row, format, y, encoded.data());
  }
  EXPECT_EQ(encoded, tile.Bytes);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, TileDecoding, ::testing::ValuesIn(HandMadeTiles()),
                         [](const auto& Info) { return std::string(Info.param.Name) == "8l" ? std::string("8Linear") : std::string("Bpp") + Info.param.Name; });

// Any pixels within a format's colours, over several rows of tiles and in
// either arrangement: encoded, then decoded, they come back as they were,
// and only the tiles asked for are encoded.
TEST(TileEncoding, IsTheDecodersInverseInEveryFormatAndArrangement) {
  for (const TTileArrangement arrangement : AllTileArrangements) {
    for (const TTileFormat format : AllTileFormats) {
      TIndexedPixels pixels;
      pixels.Width = 4 * TileSide;
      pixels.Height = 2 * TileSide;
      pixels.Pixels.resize(static_cast<std::size_t>(pixels.Width * pixels.Height));
      uint32_t state = 12345;
      for (uint8_t& pixel : pixels.Pixels) {
        state = state * 1103515245 + 12345;
        pixel = static_cast<uint8_t>((state >> 16) % static_cast<uint32_t>(ColourCount(format)));
      }
      const std::string what = TileFormatName(format).toStdString() + " " + ArrangementName(arrangement).toStdString();
      const std::vector<uint8_t> bytes = EncodeTiles(pixels, format, 8, arrangement);
      ASSERT_EQ(bytes.size(), 8u * static_cast<std::size_t>(TileBytes(format)));
      EXPECT_EQ(DecodeTiles(bytes, format, 4, 0, arrangement).Pixels, pixels.Pixels) << what;
      EXPECT_EQ(EncodeTiles(pixels, format, 5, arrangement),
                std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5 * TileBytes(format))) << what;
    }
  }
}

TEST(TileFormats, NamesSizesAndColourCounts) {
  struct TCase {
    const char* Name;
    int Bits, Bytes, Colours;
  };
  const TCase cases[] = {{"1", 1, 8, 2},      {"2", 2, 16, 4},    {"3", 3, 24, 8},
                         {"4", 4, 32, 16},    {"8", 8, 64, 256},  {"8l", 8, 64, 256}};
  for (const TCase& c : cases) {
    const std::optional<TTileFormat> format = TileFormatNamed(QString::fromLatin1(c.Name));
    ASSERT_TRUE(format) << c.Name;
    EXPECT_EQ(TileFormatName(*format), QString::fromLatin1(c.Name));
    EXPECT_EQ(BitsPerPixel(*format), c.Bits);
    EXPECT_EQ(TileBytes(*format), c.Bytes);
    EXPECT_EQ(ColourCount(*format), c.Colours);
  }
  for (const char* name : {"", "5", "16", "8L", "4 ", "l8"}) EXPECT_FALSE(TileFormatNamed(QString::fromLatin1(name))) << name;
  EXPECT_EQ(DefaultTileFormat, TTileFormat::Planar4);
}

// Three 1 bpp tiles, two a row: the third starts the second row, and the
// cell behind it is colour 0.
TEST(TileLayout, FillsRowsLeftToRightAndLeavesTheRestColourZero) {
  std::vector<uint8_t> bytes(24, 0);
  bytes[0] = 0x80;   // tile 0, row 0: leftmost pixel
  bytes[15] = 0x01;  // tile 1, row 7: rightmost pixel
  bytes[16] = 0xFF;  // tile 2, row 0: all
  const TIndexedPixels pixels = DecodeTiles(bytes, TTileFormat::Bpp1, 2, 0);
  ASSERT_EQ(pixels.Width, 16);
  ASSERT_EQ(pixels.Height, 16);
  int set = 0;
  for (const uint8_t pixel : pixels.Pixels) set += pixel;
  EXPECT_EQ(set, 1 + 1 + 8);
  EXPECT_EQ(pixels.At(0, 0), 1);
  EXPECT_EQ(pixels.At(15, 7), 1);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(pixels.At(x, 8), 1);
  EXPECT_EQ(pixels.At(8, 8), 0);  // no fourth tile
}

TEST(TileLayout, WidthFollowsTheColumnsAndHeightTheTiles) {
  const std::vector<uint8_t> bytes(100, 0xAA);  // 13 tiles of 1 bpp, the last 4 bytes long
  for (const auto& [columns, height] : std::vector<std::pair<int, int>>{{1, 104}, {5, 24}, {13, 8}, {64, 8}}) {
    const TIndexedPixels pixels = DecodeTiles(bytes, TTileFormat::Bpp1, columns, 0);
    EXPECT_EQ(pixels.Width, columns * 8) << columns;
    EXPECT_EQ(pixels.Height, height) << columns;
  }
  EXPECT_EQ(TileCount(100, TTileFormat::Bpp1, 0), 13u);
  EXPECT_EQ(TileCount(100, TTileFormat::Planar4, 0), 4u);
  EXPECT_EQ(TileCount(100, TTileFormat::Planar4, 68), 1u);
  EXPECT_EQ(TileCount(100, TTileFormat::Planar4, 100), 0u);
}

// The offset skips bytes: the 4 bpp tile drawn from byte 3 of a buffer.
TEST(TileLayout, StartsAtTheOffset) {
  const THandMadeTile& tile = HandMadeTile("4");
  std::vector<uint8_t> bytes{0xFF, 0xFF, 0xFF};
  bytes.insert(bytes.end(), tile.Bytes.begin(), tile.Bytes.end());
  const TIndexedPixels pixels = DecodeTiles(bytes, TTileFormat::Planar4, 1, 3);
  ASSERT_EQ(pixels.Height, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pixels.At(x, y), PixelOf(tile.Rows[static_cast<std::size_t>(y)], x));
}

// A last tile cut short reads its missing bytes as 0: the 4 bpp tile without
// its last 16 bytes keeps planes 0 and 1 and loses planes 2 and 3.
TEST(TileLayout, ACutShortLastTileReadsItsMissingBytesAsZero) {
  const THandMadeTile& tile = HandMadeTile("4");
  const std::vector<uint8_t> bytes(tile.Bytes.begin(), tile.Bytes.begin() + 16);
  const TIndexedPixels pixels = DecodeTiles(bytes, TTileFormat::Planar4, 1, 0);
  ASSERT_EQ(pixels.Height, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pixels.At(x, y), PixelOf(tile.Rows[static_cast<std::size_t>(y)], x) & 3);

  // One byte of a 1 bpp tile: row 0 only.
  const TIndexedPixels single = DecodeTiles(std::vector<uint8_t>{0x81}, TTileFormat::Bpp1, 1, 0);
  EXPECT_EQ(single.At(0, 0), 1);
  EXPECT_EQ(single.At(7, 0), 1);
  for (int y = 1; y < 8; ++y) EXPECT_EQ(single.At(0, y), 0);
}

// Five 1 bpp tiles, each filled with one row pattern of its own number, four
// cells a row in 16x16 blocks: the first block holds tiles 0-3, the second
// tile 4 and three cells of colour 0.
TEST(TileLayout, SixteenBySixteenBlocksTakeFourTilesEach) {
  std::vector<uint8_t> bytes;
  for (uint8_t tile = 0; tile < 5; ++tile) bytes.insert(bytes.end(), 8, static_cast<uint8_t>(0x80 >> tile));
  const TIndexedPixels pixels = DecodeTiles(bytes, TTileFormat::Bpp1, 4, 0, TTileArrangement::Blocks16x16);
  ASSERT_EQ(pixels.Width, 32);
  ASSERT_EQ(pixels.Height, 16);
  // The tile each cell shows, by the one pixel of each row its pattern sets; -1 for colour 0.
  const int cells[2][4] = {{0, 1, 4, -1}, {2, 3, -1, -1}};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 4; ++column) {
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(pixels.At(column * 8 + x, row * 8 + 5), x == cells[row][column] ? 1 : 0) << column << "," << row << " x " << x;
    }
  }
}

TEST(TileLayout, CellsAndTilesMapBothWays) {
  struct TCase {
    TTileArrangement Arrangement;
    int Columns;
    std::size_t Tile;
    TTileCell Cell;
  };
  const TCase cases[] = {
      {TTileArrangement::Tiles8x8, 3, 0, {0, 0}},     {TTileArrangement::Tiles8x8, 3, 4, {1, 1}},
      {TTileArrangement::Blocks16x16, 2, 3, {1, 1}},  {TTileArrangement::Blocks16x16, 2, 5, {1, 2}},
      {TTileArrangement::Blocks16x16, 6, 6, {2, 1}},  {TTileArrangement::Blocks16x16, 6, 13, {1, 2}},
      {TTileArrangement::Blocks16x16, 6, 23, {5, 3}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(CellOfTile(c.Tile, c.Columns, c.Arrangement), c.Cell) << c.Tile;
    EXPECT_EQ(TileOfCell(c.Cell, c.Columns, c.Arrangement), c.Tile) << c.Tile;
  }
  for (std::size_t tile = 0; tile < 200; ++tile)
    ASSERT_EQ(TileOfCell(CellOfTile(tile, 8, TTileArrangement::Blocks16x16), 8, TTileArrangement::Blocks16x16), tile);

  EXPECT_EQ(CellRows(5, 4, TTileArrangement::Tiles8x8), 2u);
  EXPECT_EQ(CellRows(5, 4, TTileArrangement::Blocks16x16), 2u);
  EXPECT_EQ(CellRows(9, 4, TTileArrangement::Blocks16x16), 4u);
  EXPECT_EQ(CellRows(1, 2, TTileArrangement::Blocks16x16), 2u);
  EXPECT_EQ(CellRows(0, 2, TTileArrangement::Blocks16x16), 0u);
  EXPECT_TRUE(ColumnsFitArrangement(7, TTileArrangement::Tiles8x8));
  EXPECT_FALSE(ColumnsFitArrangement(7, TTileArrangement::Blocks16x16));
  EXPECT_TRUE(ColumnsFitArrangement(64, TTileArrangement::Blocks16x16));
  EXPECT_EQ(ArrangementNamed(u"16x16"), TTileArrangement::Blocks16x16);
  EXPECT_EQ(ArrangementNamed(u"8x8"), TTileArrangement::Tiles8x8);
  EXPECT_FALSE(ArrangementNamed(u"16X16"));
  EXPECT_FALSE(ArrangementNamed(u"32x32"));
}

TEST(Palettes, GreyLevelsSpanBlackToWhite) {
  EXPECT_EQ(GreyPalette(TTileFormat::Bpp1), (TPalette{0xFF000000, 0xFFFFFFFF}));
  EXPECT_EQ(GreyPalette(TTileFormat::Planar2), (TPalette{0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}));
  const TPalette grey4 = GreyPalette(TTileFormat::Planar4);
  ASSERT_EQ(grey4.size(), 16u);
  EXPECT_EQ(grey4[1], 0xFF111111u);
  EXPECT_EQ(grey4[15], 0xFFFFFFFFu);
  const TPalette grey3 = GreyPalette(TTileFormat::Planar3);
  ASSERT_EQ(grey3.size(), 8u);
  EXPECT_EQ(grey3[3], 0xFF6D6D6Du);  // round(255 * 3 / 7) = 109
  const TPalette grey8 = GreyPalette(TTileFormat::Linear8);
  ASSERT_EQ(grey8.size(), 256u);
  EXPECT_EQ(grey8[0x7F], 0xFF7F7F7Fu);
  EXPECT_EQ(GreyPalette(TTileFormat::Planar8), grey8);
}

TEST(Palettes, ColoursExpandFiveBitLevels) {
  const std::vector<uint8_t> bytes = HandMadePaletteBytes();
  const std::optional<TPalette> palette = PaletteFromBytes(bytes, 0, HandMadePalette().size());
  ASSERT_TRUE(palette);
  for (std::size_t i = 0; i < palette->size(); ++i)
    EXPECT_EQ((*palette)[i], HandMadePalette()[i].Argb) << "colour " << i;
}

TEST(Palettes, AreReadFromTheirOffsetAndRefusedWhenShort) {
  std::vector<uint8_t> bytes{0xAA};  // an odd offset: colours start at byte 1
  const std::vector<uint8_t> colours = HandMadePaletteBytes();
  bytes.insert(bytes.end(), colours.begin(), colours.end());
  const std::optional<TPalette> four = PaletteFromBytes(bytes, 1 + 2 * 12, 4);
  ASSERT_TRUE(four);
  EXPECT_EQ((*four)[0], HandMadePalette()[12].Argb);
  EXPECT_EQ((*four)[3], HandMadePalette()[15].Argb);

  EXPECT_EQ(ColoursFrom(bytes, 1), 16u);
  EXPECT_EQ(ColoursFrom(bytes, 2), 15u);  // the last byte alone is no colour
  EXPECT_EQ(ColoursFrom(bytes, 33), 0u);
  EXPECT_EQ(ColoursFrom(bytes, 1000), 0u);
  EXPECT_FALSE(PaletteFromBytes(bytes, 2, 16));
  EXPECT_FALSE(PaletteFromBytes(bytes, 1000, 1));
  EXPECT_FALSE(PaletteFromBytes({}, 0, 2));
}

TEST(ByteOffsets, AreDecimalOrHexadecimalAfter0x) {
  const std::pair<const char*, std::optional<uint64_t>> cases[] = {
      {"0", 0},          {"17", 17},      {"0x11", 17},     {"0X1f", 31},  {"0xFFFF", 0xFFFF},
      {"007", 7},        {"", std::nullopt}, {"0x", std::nullopt}, {"-1", std::nullopt},
      {"1e3", std::nullopt}, {"0x1g", std::nullopt}, {" 5", std::nullopt}, {"+5", std::nullopt},
      {"99999999999999999999999", std::nullopt}, {"18446744073709551615", UINT64_MAX},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseByteOffset(QString::fromLatin1(text)), value) << text;
}

}  // namespace
