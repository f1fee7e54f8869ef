// What a view of an archive shows, and the picture of its tiles.
#include <QImage>
#include <gtest/gtest.h>

#include "drawing/qtgui/tileimage.h"
#include "drawing/shownbytes.h"
#include "drawing/tileview.h"
#include "support/greedystream.h"
#include "support/handmadetiles.h"
#include "support/romimagebuilder.h"

using namespace romtest;
using namespace tiletest;

namespace {

const std::vector<uint8_t> Unpacked = Text("unpacked, unpacked, unpacked bytes");

// 0: a compressed archive; 1: empty (its first word is the next one's, 0);
// 2: raw bytes whose first word is 0;
// 3: the hand-made 4 bpp tile, compressed; 4: the palette, raw (first word 0);
// 5: the palette compressed.
TRomImage SampleRom() {
  const std::vector<uint8_t> palette = HandMadePaletteBytes();
  return Loaded(ImageWithArchives({{.Bytes = GreedyStream(Unpacked)},
                                   {.Bytes = {}},
                                   {.Bytes = Bytes({0x00, 0x00, 0x41, 0x42}), .Raw = true},
                                   {.Bytes = GreedyStream(HandMadeTile("4").Bytes)},
                                   {.Bytes = palette, .Raw = true},
                                   {.Bytes = GreedyStream(palette)}}));
}

TEST(ShownBytes, AreUnpackedWhenTheArchiveLooksCompressedElseStored) {
  const TRomImage rom = SampleRom();
  EXPECT_EQ(ShownBytes(rom, 0, false), Unpacked);
  const std::vector<uint8_t> stored(rom.StoredBytes(0).begin(), rom.StoredBytes(0).end());
  EXPECT_EQ(ShownBytes(rom, 0, true), stored);
  EXPECT_EQ(ShownBytes(rom, 2, false), Bytes({0x00, 0x00, 0x41, 0x42}));
  EXPECT_TRUE(ShownBytes(rom, 1, false).empty());
}

// A stream that runs off the end of the image does not decode: its stored
// bytes, as far as the image holds them, are shown.
TEST(ShownBytes, OfAStreamCutShortByTheImageEndAreItsStoredBytes) {
  std::vector<uint8_t> image = ImageWithArchives({{.Bytes = GreedyStream(Text("0123456789abcdefghijklmnopqrstuvwxyz"))}}, 0);
  image.resize(image.size() - 10);
  const TRomImage rom = Loaded(image);
  const std::vector<uint8_t> stored(rom.StoredBytes(0).begin(), rom.StoredBytes(0).end());
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(ShownBytes(rom, 0, false), stored);
}

TEST(TileImage, ZoomsEveryPixelIntoASquareOfTheSameIndex) {
  const THandMadeTile& tile = HandMadeTile("2");
  const TIndexedPixels pixels = DecodeTiles(tile.Bytes, TTileFormat::Planar2, 1, 0);
  const QImage image = TileImage(ZoomPixels(pixels, 3), GreyPalette(TTileFormat::Planar2));
  ASSERT_EQ(image.size(), QSize(24, 24));
  ASSERT_EQ(image.format(), QImage::Format_Indexed8);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x)
      ASSERT_EQ(image.pixelIndex(x, y), PixelOf(tile.Rows[static_cast<std::size_t>(y / 3)], x / 3)) << x << "," << y;
  EXPECT_EQ(image.pixel(0, 0), 0xFFFFFFFFu);  // index 3 of 2 bpp grey
}

TEST(RenderTileView, DrawsTheUnpackedTileInThePaletteOfAnotherArchive) {
  const TRomImage rom = SampleRom();
  TTileViewSettings settings;
  settings.Zoom = 2;
  settings.Palette.Source = TPaletteSource::Archive;
  settings.Palette.Archive = 5;
  const TTileView view = RenderTileView(rom, 3, settings);
  ASSERT_TRUE(view.Done());
  const QImage image = TileImage(view.Picture, view.Palette);
  ASSERT_EQ(image.size(), QSize(DefaultTileColumns * 8 * 2, 16));  // one row of 16 cells
  const THandMadeTile& tile = HandMadeTile("4");
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(image.pixel(x, y), HandMadePalette()[static_cast<std::size_t>(PixelOf(tile.Rows[static_cast<std::size_t>(y / 2)], x / 2))].Argb);
  EXPECT_EQ(image.pixel(16, 0), HandMadePalette()[0].Argb);  // behind the last tile: colour 0
}

// --stored is the drawn archive's switch: the palette archive still shows its
// unpacked bytes, while the drawn one shows its stream.
TEST(RenderTileView, StoredAppliesToTheDrawnArchiveAlone) {
  const TRomImage rom = SampleRom();
  TTileViewSettings settings;
  settings.Stored = true;
  settings.Palette.Source = TPaletteSource::Archive;
  settings.Palette.Archive = 5;
  const TTileView view = RenderTileView(rom, 3, settings);
  ASSERT_TRUE(view.Done());
  EXPECT_EQ(view.ByteCount, rom.Archives()[3].Size);
  EXPECT_EQ(view.Palette.size(), 16u);
  EXPECT_EQ(view.Palette[15], HandMadePalette()[15].Argb);
}

TEST(RenderTileView, RefusesNothingToDrawAndAShortPalette) {
  const TRomImage rom = SampleRom();
  TTileViewSettings settings;
  EXPECT_EQ(RenderTileView(rom, 1, settings).Refusal, TTileViewRefusal::NothingToDraw);
  settings.Offset = Unpacked.size();
  TTileView view = RenderTileView(rom, 0, settings);
  EXPECT_EQ(view.Refusal, TTileViewRefusal::NothingToDraw);
  EXPECT_EQ(view.ByteCount, Unpacked.size());
  EXPECT_TRUE(view.Picture.Pixels.empty());
  settings.Offset = Unpacked.size() - 1;  // one byte is a tile
  EXPECT_EQ(RenderTileView(rom, 0, settings).Picture.Height, 8);

  settings.Offset = 0;
  settings.Palette.Source = TPaletteSource::File;
  settings.Palette.FileBytes = HandMadePaletteBytes();
  settings.Palette.Offset = 4;
  view = RenderTileView(rom, 0, settings);
  EXPECT_EQ(view.Refusal, TTileViewRefusal::PaletteTooShort);
  EXPECT_EQ(view.PaletteColours, 14u);
  EXPECT_EQ(view.ColoursNeeded, 16u);
  settings.Format = TTileFormat::Planar2;  // 4 colours are there
  EXPECT_TRUE(RenderTileView(rom, 0, settings).Done());
  settings.Format = TTileFormat::Linear8;
  settings.Palette.Source = TPaletteSource::Archive;
  settings.Palette.Archive = 4;
  settings.Palette.Offset = 0;
  EXPECT_EQ(RenderTileView(rom, 0, settings).Refusal, TTileViewRefusal::PaletteTooShort);
}

}  // namespace
