// The swatches of a palette and the sub-palette a click on one chooses.
#include <gtest/gtest.h>

#include "drawing/swatches.h"
#include "support/handmadetiles.h"

using namespace tiletest;

namespace {

// 300 colours, colour i the word i, behind one byte of junk: odd offsets.
std::vector<uint8_t> ManyColours() {
  std::vector<uint8_t> bytes{0xEE};
  for (int i = 0; i < 300; ++i) {
    bytes.push_back(static_cast<uint8_t>(i));
    bytes.push_back(static_cast<uint8_t>(i >> 8));
  }
  return bytes;
}

TEST(Swatches, ShowThePageOfTheColoursInUse) {
  const std::vector<uint8_t> bytes = ManyColours();
  // 4 bpp from colour 0x21 (byte 1 + 0x42): the page starts at byte 1, colours 0x21-0x30 in use.
  TSwatches swatches = PaletteSwatches(bytes, 1 + 2 * 0x21, TTileFormat::Planar4);
  EXPECT_EQ(swatches.PageOffset, 1u);
  ASSERT_EQ(swatches.Colours.size(), 256u);
  EXPECT_EQ(swatches.Colours[5], ColourOfWord(5));
  EXPECT_EQ(swatches.FirstInUse, 0x21u);
  EXPECT_EQ(swatches.InUse, 16u);

  // The second page holds the last 44 colours; an 8 bpp palette from colour 280 has only 20 of them.
  swatches = PaletteSwatches(bytes, 1 + 2 * 280, TTileFormat::Linear8);
  EXPECT_EQ(swatches.PageOffset, 1u + 2 * 256);
  ASSERT_EQ(swatches.Colours.size(), 44u);
  EXPECT_EQ(swatches.Colours[0], ColourOfWord(256));
  EXPECT_EQ(swatches.FirstInUse, 24u);
  EXPECT_EQ(swatches.InUse, 20u);

  // From past the end: the page's colours, none in use; a page past the end is empty.
  swatches = PaletteSwatches(bytes, 2 * 400, TTileFormat::Bpp1);
  EXPECT_EQ(swatches.Colours.size(), 44u);
  EXPECT_EQ(swatches.InUse, 0u);
  swatches = PaletteSwatches(bytes, 2 * 700, TTileFormat::Bpp1);
  EXPECT_TRUE(swatches.Colours.empty());
  EXPECT_EQ(swatches.InUse, 0u);

  const TSwatches grey = GreySwatches(TTileFormat::Planar3);
  EXPECT_EQ(grey.Colours, GreyPalette(TTileFormat::Planar3));
  EXPECT_EQ(grey.FirstInUse, 0u);
  EXPECT_EQ(grey.InUse, 8u);
}

// A click chooses the group of 2^bpp colours that holds the swatch: its first colour.
TEST(Swatches, AClickChoosesTheGroupHoldingTheSwatch) {
  const TSwatches swatches = PaletteSwatches(ManyColours(), 1, TTileFormat::Planar4);
  const struct {
    TTileFormat Format;
    std::size_t Swatch;
    std::optional<uint64_t> Offset;
  } cases[] = {
      {TTileFormat::Planar4, 0x37, 1 + 2 * 0x30}, {TTileFormat::Planar4, 0x30, 1 + 2 * 0x30},
      {TTileFormat::Planar2, 0x37, 1 + 2 * 0x34}, {TTileFormat::Bpp1, 0x37, 1 + 2 * 0x36},
      {TTileFormat::Planar3, 0x37, 1 + 2 * 0x30}, {TTileFormat::Planar3, 0x38, 1 + 2 * 0x38},
      {TTileFormat::Planar8, 0x37, std::nullopt}, {TTileFormat::Linear8, 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SubPaletteOffset(swatches, c.Swatch, c.Format), c.Offset) << c.Swatch;
}

}  // namespace
