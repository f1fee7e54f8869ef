// A window with a ROM of three archives open, for the tests of its viewer.
#pragma once

#include "support/greedystream.h"
#include "support/handmadetiles.h"
#include "ui/archiveviewer.h"
#include "support/windowfixture.h"

using namespace tiletest;

inline const std::vector<uint8_t> Greeting = Text("Hello, viewer! Hello, viewer!");

// 0: the hand-made 4 bpp tile, compressed; 1: the palette, raw; 2: a greeting, compressed.
inline std::vector<uint8_t> ViewerImage() {
  return ImageWithArchives({{.Bytes = GreedyStream(HandMadeTile("4").Bytes)},
                            {.Bytes = HandMadePaletteBytes(), .Raw = true},
                            {.Bytes = GreedyStream(Greeting)}},
                           4096);
}

class ViewerTest : public WindowTest {
 protected:
  void SetUp() override { OpenRom(ViewerImage()); }

  TArchiveViewer& OpenViewer(int Row) {
    SelectRow(Row);
    Form().miView->trigger();
    EXPECT_NE(Window->Viewer(), nullptr);
    return *Window->Viewer();
  }

  // The colour indexes of the picture's first tile row, checked against a tile's written-out rows.
  static void ExpectTile(const QImage& Image, const THandMadeTile& Tile, int Zoom = 1) {
    ASSERT_GE(Image.height(), 8 * Zoom);
    for (int y = 0; y < 8 * Zoom; ++y)
      for (int x = 0; x < 8 * Zoom; ++x)
        ASSERT_EQ(Image.pixelIndex(x, y), PixelOf(Tile.Rows[static_cast<std::size_t>(y / Zoom)], x / Zoom)) << x << "," << y;
  }
};

