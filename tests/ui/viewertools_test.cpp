// The viewer as a tile viewer: zoom keys and the zoom that fits, the tile
// under the mouse, tiles and hex bytes linked, grids, colour 0 transparent,
// the clipboard, swatches, settings remembered across restarts, placement.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontInfo>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include "drawing/hexdump.h"
#include "ui/windowplacement.h"
#include "viewerfixture.h"

namespace {

// Formats as the format box lists them.
constexpr int OneBpp = 0, TwoBpp = 1, ThreeBpp = 2, FourBpp = 3, EightBpp = 4;
constexpr int Blocks = 1;  // the arrangement box's 16x16 blocks
constexpr int PaletteArchive = 1;  // the palette box's Archive

using TByteRange = std::pair<std::size_t, std::size_t>;

// Events go straight to the viewer's widgets through sendEvent, which returns once they are
// handled, so a test can check the outcome on its next line without running an event loop.
class ViewerToolsTest : public ViewerTest {
 protected:
  // A move has no button of its own, a press has the left one. On release the left button is the
  // cause but no longer counts among those held, as Qt reports it.
  static void Mouse(QWidget& Widget, QEvent::Type Type, QPoint Position) {
    const Qt::MouseButton button = Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(Type, QPointF(Position), Widget.mapToGlobal(QPointF(Position)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&Widget, &event);
  }
  // The middle of pixel Pixel of the tiles at the viewer's zoom.
  static QPoint At(TArchiveViewer& Viewer, QPoint Pixel) {
    // At zoom 2 pixel (19, 5) becomes the point (39, 11). At zoom 1 the half rounds to 0 and the
    // point is the pixel itself.
    const int zoom = Viewer.ZoomBox().value();
    return Pixel * zoom + QPoint(zoom / 2, zoom / 2);
  }
  static void Hover(TArchiveViewer& Viewer, QPoint Pixel) { Mouse(Viewer.Picture(), QEvent::MouseMove, At(Viewer, Pixel)); }
  static void Click(TArchiveViewer& Viewer, QPoint Pixel) {
    Mouse(Viewer.Picture(), QEvent::MouseButtonPress, At(Viewer, Pixel));
    Mouse(Viewer.Picture(), QEvent::MouseButtonRelease, At(Viewer, Pixel));
  }
  // Keyboard shortcuts fire only in the active window, so tests that press keys on the viewer call
  // this first.
  static void Activate(QWidget& Window) {
    Window.activateWindow();
    QApplication::setActiveWindow(&Window);
  }
  // Starts the program afresh: the window and its viewer made anew, the ROM opened again.
  void Restart() {
    // The old window must be gone before the new one is built; the assignment alone would build
    // the second while the first still lives. The old viewer goes with it, so tests that restart
    // keep a pointer and fetch it again from OpenViewer.
    Window.reset();
    Window = std::make_unique<TfrmMain>(Dialogs);
    OpenRom(ViewerImage());
  }
};

TEST_F(ViewerToolsTest, OpensAtTheZoomThatFitsAndZoomsWithTheKeysAndTheWheel) {
  TArchiveViewer& viewer = OpenViewer(0);
  EXPECT_TRUE(QFontInfo(viewer.HexView().font()).fixedPitch());
  // A row of 16 tiles is 128 pixels wide at zoom 1. A viewport 400 pixels wide would give 400 /
  // 128 = 3; the result stays within 1 to 8.
  const int fitting = std::clamp(viewer.PictureArea().viewport()->width() / (16 * 8), 1, 8);
  // Were the fitting zoom 1, a viewer that ignored the room it has and started at 1 would pass
  // too.
  EXPECT_GT(fitting, 1);
  EXPECT_EQ(viewer.ZoomBox().value(), fitting);
  // The archive holds one tile, yet the picture is a full row of 16 wide.
  EXPECT_EQ(viewer.Image().width(), 128 * fitting);

  Activate(viewer);
  viewer.ZoomBox().setValue(2);
  // The steps run in order, each from the zoom the last one left: 2, 3, 4, 3, 1. The final minus
  // finds the zoom at its lower end and leaves it at 1.
  const struct {
    Qt::Key Key;
    int Zoom;
  } steps[] = {{Qt::Key_Plus, 3}, {Qt::Key_Equal, 4}, {Qt::Key_Minus, 3}, {Qt::Key_0, 1}, {Qt::Key_Minus, 1}};
  for (const auto& step : steps) {
    QTest::keyClick(&viewer, step.Key, Qt::ControlModifier);
    EXPECT_EQ(viewer.ZoomBox().value(), step.Zoom) << step.Key;
    EXPECT_EQ(viewer.Image().height(), 8 * step.Zoom);
  }

  const auto wheel = [&](int Delta, Qt::KeyboardModifiers Modifiers) {
    // An angle of 120 is one notch of a common wheel; the sign gives the direction.
    QWheelEvent event(QPointF(2, 2), viewer.Picture().mapToGlobal(QPointF(2, 2)), QPoint(), QPoint(0, Delta),
                      Qt::NoButton, Modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&viewer.Picture(), &event);
  };
  wheel(120, Qt::ControlModifier);
  EXPECT_EQ(viewer.ZoomBox().value(), 2);
  wheel(120, Qt::NoModifier);  // scrolls, does not zoom
  EXPECT_EQ(viewer.ZoomBox().value(), 2);
  // From 2, nine notches would lead to 11; the zoom stops at 8.
  for (int i = 0; i < 9; ++i) wheel(120, Qt::ControlModifier);
  EXPECT_EQ(viewer.ZoomBox().value(), 8);
  wheel(-120, Qt::ControlModifier);
  EXPECT_EQ(viewer.ZoomBox().value(), 7);
}

// The greeting from byte 1 as 1 bpp tiles: 28 bytes, 4 tiles.
TEST_F(ViewerToolsTest, StatusLineTellsTheTileUnderTheMouse) {
  TArchiveViewer& viewer = OpenViewer(2);
  viewer.FormatBox().setCurrentIndex(OneBpp);
  viewer.ZoomBox().setValue(2);
  viewer.OffsetEdit().setText(QStringLiteral("1"));
  const QString statusBefore = viewer.StatusText();
  // Tile 2 starts at byte 1 + 2 * 8 = 17 (0x11), and its row 5 is byte 22, the letter v (0x76).
  // The leftmost pixel is the top bit, so pixel 3 is bit 4, which is 1 here.
  const int colour = Greeting[1 + 2 * 8 + 5] >> (7 - 3) & 1;
  const QString tile2 = QStringLiteral("Tile 2 (0x2) at offset 0x0011, pixel 3,5: colour %1").arg(colour);

  Hover(viewer, {2 * 8 + 3, 5});
  EXPECT_EQ(viewer.CursorText(), tile2);
  EXPECT_EQ(viewer.StatusText(), statusBefore);  // what it showed stays beside
  // The row has 16 cells but only 4 tiles, so this cell is empty and the text of the last tile
  // must be cleared.
  Hover(viewer, {4 * 8, 0});  // behind the last tile
  EXPECT_EQ(viewer.CursorText(), QString());

  // In 16x16 blocks of two cells a row, tile 2 is the bottom left of the first block.
  viewer.ArrangementBox().setCurrentIndex(Blocks);
  viewer.ColumnsBox().setValue(2);
  Hover(viewer, {3, 8 + 5});
  EXPECT_EQ(viewer.CursorText(), tile2);
  // Tile 3 starts at byte 1 + 3 * 8 = 25 (0x19) and has only 4 bytes, so its row 7 lies beyond the
  // data. The tile is still named; the colour is not checked.
  Hover(viewer, {8 + 7, 8 + 7});
  EXPECT_TRUE(viewer.CursorText().startsWith(QStringLiteral("Tile 3 (0x3) at offset 0x0019, pixel 7,7: colour ")));
  // From byte 9 there are 20 bytes: two whole tiles and a half one, so the fourth cell of the
  // block has no tile.
  viewer.OffsetEdit().setText(QStringLiteral("9"));  // 3 tiles: the block's last cell is empty
  Hover(viewer, {8 + 7, 8 + 7});
  EXPECT_EQ(viewer.CursorText(), QString());

  // An odd number of tiles a row cannot make blocks.
  viewer.ColumnsBox().setValue(3);
  // The status line gives the reason, and the picture is null instead of showing tiles in some
  // other order.
  EXPECT_EQ(viewer.StatusText(), QStringLiteral("16x16 blocks need an even number of tiles a row, not 3."));
  EXPECT_TRUE(viewer.Image().isNull());
}

TEST_F(ViewerToolsTest, AClickedTileSelectsItsBytesAndTheHexCursorFramesItsTile) {
  TArchiveViewer& viewer = OpenViewer(2);
  viewer.FormatBox().setCurrentIndex(OneBpp);
  viewer.OffsetEdit().setText(QStringLiteral("1"));
  EXPECT_EQ(viewer.Picture().Highlight(), std::nullopt);

  Click(viewer, {2 * 8 + 1, 1});
  // The range excludes its end: tile 2 covers bytes 17 to 24.
  EXPECT_EQ(viewer.SelectedBytes(), TByteRange(17, 25));
  // Only the two ends are compared, as what stands between the bytes is up to the dump. Both are
  // letters, so their hex has two digits without padding.
  const QString selected = viewer.HexView().textCursor().selectedText();
  EXPECT_TRUE(selected.startsWith(QString::number(Greeting[17], 16))) << selected.toStdString();
  EXPECT_TRUE(selected.endsWith(QString::number(Greeting[24], 16))) << selected.toStdString();
  EXPECT_EQ(viewer.Picture().Highlight(), 2u);
  // Tile 1 runs over the end of the first line.
  Click(viewer, {8, 7});
  EXPECT_EQ(viewer.SelectedBytes(), TByteRange(9, 17));
  // The last tile, cut short: its 4 bytes.
  Click(viewer, {3 * 8, 0});
  // A whole tile would end at 33; the range stops at 29, the end of the greeting.
  EXPECT_EQ(viewer.SelectedBytes(), TByteRange(25, 29));

  const auto moveHexCursorTo = [&](std::size_t Byte) {
    // textCursor() returns a copy, so moving it does nothing in the view until setTextCursor puts
    // it back.
    QTextCursor cursor = viewer.HexView().textCursor();
    cursor.setPosition(static_cast<int>(HexTextPosition(Byte) + 1));
    viewer.HexView().setTextCursor(cursor);
  };
  // With the tiles starting at byte 1, byte 9 is in tile (9 - 1) / 8 = 1 and byte 28 in tile 27 /
  // 8 = 3.
  moveHexCursorTo(9);
  EXPECT_EQ(viewer.Picture().Highlight(), 1u);
  moveHexCursorTo(28);
  EXPECT_EQ(viewer.Picture().Highlight(), 3u);
  moveHexCursorTo(0);  // before the start offset: no tile
  EXPECT_EQ(viewer.Picture().Highlight(), std::nullopt);
}

TEST_F(ViewerToolsTest, GridsAndTransparencyShowOnTheScreenOnly) {
  TArchiveViewer& viewer = OpenViewer(0);
  viewer.ZoomBox().setValue(2);
  Activate(viewer);
  // Images of different formats never compare equal, so the indexed picture and the grabbed one
  // are both brought to ARGB32.
  const QImage plain = viewer.Image().convertToFormat(QImage::Format_ARGB32);
  EXPECT_FALSE(viewer.GridAction().isChecked());
  EXPECT_FALSE(viewer.BlockGridAction().isChecked());
  // grab() paints the widget as the user sees it, with grid and checkerboard; Image() is the
  // picture without them.
  const auto shown = [&] { return viewer.Picture().grab().toImage().convertToFormat(QImage::Format_ARGB32); };
  EXPECT_EQ(shown(), plain);

  QTest::keyClick(&viewer, Qt::Key_G);
  EXPECT_TRUE(viewer.GridAction().isChecked());
  QImage grid = shown();
  // At zoom 2 a tile is 16 pixels wide: x = 16 is the first column of tile 1, and x = 32 starts
  // both tile 2 and the second 16x16 block.
  EXPECT_NE(grid.pixel(16, 3), plain.pixel(16, 3));  // the line between tiles 0 and 1
  EXPECT_EQ(grid.pixel(15, 3), plain.pixel(15, 3));
  EXPECT_EQ(grid.pixel(32, 3), grid.pixel(16, 3));  // no block line yet
  QTest::keyClick(&viewer, Qt::Key_B);
  EXPECT_TRUE(viewer.BlockGridAction().isChecked());
  grid = shown();
  // With both grids on, the block line at 32 must look different from the tile line at 16.
  EXPECT_NE(grid.pixel(32, 3), grid.pixel(16, 3));
  EXPECT_EQ(viewer.Image().convertToFormat(QImage::Format_ARGB32), plain);
  QTest::keyClick(&viewer, Qt::Key_G);
  QTest::keyClick(&viewer, Qt::Key_B);
  EXPECT_EQ(shown(), plain);

  // Colour 0 (pixel 0,0 of the tile, black in grey) as a checkerboard.
  ASSERT_EQ(viewer.Image().pixelIndex(0, 0), 0);
  viewer.TransparentBox().setChecked(true);
  // Either shade will do: the test does not fix which one the checkerboard starts with.
  const QColor checker(shown().pixel(0, 0));
  EXPECT_TRUE(checker == QColor(0xCC, 0xCC, 0xCC) || checker == QColor(0x99, 0x99, 0x99)) << checker.name().toStdString();
  EXPECT_EQ(shown().pixel(1 * 2, 0), plain.pixel(2, 0));  // colour 1 as it is
  EXPECT_EQ(viewer.Image().convertToFormat(QImage::Format_ARGB32), plain);

  // Ctrl+C on the picture: the picture at the zoom shown, colour 0 as it is.
  QApplication::clipboard()->clear();
  // The checkerboard is still on here, so a copy equal to the plain picture shows that it stays
  // out of the clipboard.
  viewer.Picture().setFocus();
  QTest::keyClick(&viewer.Picture(), Qt::Key_C, Qt::ControlModifier);
  const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_ARGB32);
  // 16 tiles of 8 pixels at zoom 2 are 256 wide, one row of tiles is 16 high.
  EXPECT_EQ(copied.size(), QSize(256, 16));
  EXPECT_EQ(copied, plain);
}

TEST_F(ViewerToolsTest, SwatchesShowThePaletteAndAClickChoosesTheSubPalette) {
  TArchiveViewer& viewer = OpenViewer(0);
  const auto clickSwatch = [&](std::size_t Index) {
    // The press alone must choose the swatch; no release follows.
    Mouse(viewer.SwatchView(), QEvent::MouseButtonPress, viewer.SwatchView().SwatchRect(Index).center());
  };
  EXPECT_EQ(viewer.PaletteSourceText(), QStringLiteral("Grey"));
  EXPECT_EQ(viewer.SwatchView().Swatches().Colours, GreyPalette(TTileFormat::Planar4));
  clickSwatch(5);  // grey has no sub-palettes
  EXPECT_EQ(viewer.PaletteOffsetEdit().text(), QStringLiteral("0"));

  viewer.PaletteBox().setCurrentIndex(PaletteArchive);
  viewer.PaletteArchiveBox().setValue(1);
  viewer.FormatBox().setCurrentIndex(TwoBpp);
  const TSwatches& swatches = viewer.SwatchView().Swatches();
  ASSERT_EQ(swatches.Colours.size(), 16u);
  EXPECT_EQ(swatches.Colours[15], HandMadePalette()[15].Argb);
  EXPECT_EQ(swatches.FirstInUse, 0u);
  // 2 bpp tiles use 4 of the 16 colours; the swatches show all 16 and mark those in use.
  EXPECT_EQ(swatches.InUse, 4u);
  EXPECT_EQ(viewer.PaletteSourceText(), QStringLiteral("Archive 001 at 0x0000"));

  // Swatch 9 is in the third group of four: colours 8-11, from byte 16.
  clickSwatch(9);
  // 9 rounded down to a multiple of 4 is colour 8, and at 2 bytes a colour that is byte 16.
  EXPECT_EQ(viewer.PaletteOffsetEdit().text(), QStringLiteral("0x10"));
  EXPECT_EQ(viewer.PaletteSourceText(), QStringLiteral("Archive 001 at 0x0010"));
  EXPECT_EQ(viewer.SwatchView().Swatches().FirstInUse, 8u);
  ASSERT_FALSE(viewer.Image().isNull());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(viewer.Image().color(i), HandMadePalette()[static_cast<std::size_t>(8 + i)].Argb);

  // The group is as large as the format's colour count: at 1 bpp swatch 7 is in the pair 6-7, so 6
  // * 2 = 0xC; at 3 bpp swatch 9 is in 8-15, so 0x10. The offset carries over from row to row, so
  // the second and fourth clicks must really bring it back to 0.
  const struct {
    int Format;
    std::size_t Swatch;
    const char* Offset;
  } clicks[] = {{OneBpp, 7, "0xC"}, {ThreeBpp, 7, "0x0"}, {ThreeBpp, 9, "0x10"}, {FourBpp, 15, "0x0"}, {EightBpp, 3, "0x0"}};
  for (const auto& click : clicks) {
    viewer.FormatBox().setCurrentIndex(click.Format);
    clickSwatch(click.Swatch);
    EXPECT_EQ(viewer.PaletteOffsetEdit().text(), QString::fromLatin1(click.Offset)) << click.Format << " " << click.Swatch;
  }
}

TEST_F(ViewerToolsTest, RemembersEachArchiveAsItWasLastSeenAcrossRestarts) {
  TArchiveViewer* viewer = &OpenViewer(0);
  viewer->FormatBox().setCurrentIndex(TwoBpp);
  viewer->ArrangementBox().setCurrentIndex(Blocks);
  viewer->ColumnsBox().setValue(4);
  viewer->OffsetEdit().setText(QStringLiteral("0x4"));
  viewer->ZoomBox().setValue(3);
  viewer->PaletteBox().setCurrentIndex(PaletteArchive);
  viewer->PaletteArchiveBox().setValue(1);
  viewer->PaletteOffsetEdit().setText(QStringLiteral("0x4"));
  viewer->GridAction().setChecked(true);
  const int fitting = std::clamp(viewer->PictureArea().viewport()->width() / (16 * 8), 1, 8);

  // An archive never seen: the format, palette and grid last used, the rest as they start.
  const auto expectNeverSeen = [&] {
    EXPECT_EQ(viewer->FormatBox().currentIndex(), TwoBpp);
    EXPECT_EQ(viewer->ArrangementBox().currentIndex(), Blocks);
    EXPECT_EQ(viewer->PaletteBox().currentIndex(), PaletteArchive);
    EXPECT_EQ(viewer->PaletteArchiveBox().value(), 1);
    EXPECT_EQ(viewer->PaletteOffsetEdit().text(), QStringLiteral("0x4"));
    EXPECT_TRUE(viewer->GridAction().isChecked());
    EXPECT_EQ(viewer->ColumnsBox().value(), 16);
    EXPECT_EQ(viewer->OffsetEdit().text(), QStringLiteral("0"));
    EXPECT_EQ(viewer->ZoomBox().value(), fitting);
  };
  // The open viewer follows the selection in the list; it is not opened again.
  SelectRow(2);
  expectNeverSeen();
  // Gives archive 2 a width unlike archive 0's 4, so that after the restart each must come back
  // with its own.
  viewer->ColumnsBox().setValue(8);

  Restart();
  viewer = &OpenViewer(0);
  EXPECT_EQ(viewer->FormatBox().currentIndex(), TwoBpp);
  EXPECT_EQ(viewer->ArrangementBox().currentIndex(), Blocks);
  EXPECT_EQ(viewer->ColumnsBox().value(), 4);
  EXPECT_EQ(viewer->OffsetEdit().text(), QStringLiteral("0x4"));
  EXPECT_EQ(viewer->ZoomBox().value(), 3);
  EXPECT_EQ(viewer->PaletteBox().currentIndex(), PaletteArchive);
  EXPECT_EQ(viewer->PaletteOffsetEdit().text(), QStringLiteral("0x4"));
  EXPECT_TRUE(viewer->GridAction().isChecked());
  // 32 bytes less the offset of 4 leave 28: at 16 bytes a tile, one whole tile and one cut short.
  // They fill the top of one block, but the picture keeps the full 4 columns and both tile rows:
  // 96 by 48 at zoom 3.
  EXPECT_EQ(viewer->Image().size(), QSize(4 * 8 * 3, 2 * 8 * 3));  // 28 bytes: one block of two tiles
  // Palette offset 4 at 2 bytes a colour makes colour 2 the first one used.
  EXPECT_EQ(viewer->Image().color(0), HandMadePalette()[2].Argb);
  SelectRow(2);
  EXPECT_EQ(viewer->ColumnsBox().value(), 8);

  // Another file with the same bytes is another ROM: nothing seen in it yet.
  Window.reset();
  Window = std::make_unique<TfrmMain>(Dialogs);
  // Only the name differs, so what is remembered cannot hang on the bytes alone. Even the format,
  // palette and grid last used do not carry over.
  OpenRom(ViewerImage(), QStringLiteral("other.smc"));
  viewer = &OpenViewer(0);
  EXPECT_EQ(viewer->FormatBox().currentIndex(), FourBpp);
  EXPECT_EQ(viewer->PaletteBox().currentIndex(), 0);
  EXPECT_FALSE(viewer->GridAction().isChecked());
  EXPECT_EQ(viewer->ZoomBox().value(), fitting);
}

TEST_F(ViewerToolsTest, ARememberedPaletteFileThatIsGoneFallsBackToGrey) {
  TArchiveViewer* viewer = &OpenViewer(0);
  const QString path = PathOf(QStringLiteral("colours.pal"));
  WriteFile(path, HandMadePaletteBytes());
  viewer->PaletteBox().setCurrentIndex(2);
  // The answer must be queued before the click, which asks for the file at once.
  Dialogs.OpenAnswers.push_back(path);
  viewer->PaletteFileButton().click();
  EXPECT_EQ(viewer->PaletteSourceText(), QStringLiteral("colours.pal at 0x0000"));

  // First with the file still there: its colours are read again without a question to the user.
  Restart();
  viewer = &OpenViewer(0);
  EXPECT_EQ(viewer->PaletteBox().currentIndex(), 2);
  ASSERT_FALSE(viewer->Image().isNull());
  EXPECT_EQ(viewer->Image().color(15), HandMadePalette()[15].Argb);

  Restart();
  // Removed after the restart but before the viewer opens, so the loss comes to light while the
  // remembered settings are applied.
  ASSERT_TRUE(QFile::remove(path));
  viewer = &OpenViewer(0);
  EXPECT_EQ(viewer->PaletteBox().currentIndex(), 0);
  EXPECT_EQ(viewer->PaletteSourceText(), QStringLiteral("Grey"));
  ASSERT_FALSE(viewer->Image().isNull());
  EXPECT_TRUE(viewer->StatusText().startsWith(
      QStringLiteral("The palette file \"%1\" is gone: the colours are grey. 32 bytes, 1 tiles").arg(path)))
      << viewer->StatusText().toStdString();
  // The loss is told in the status line only, not in an error box.
  EXPECT_TRUE(Dialogs.Errors.empty());
  // Said until the palette changes.
  viewer->FormatBox().setCurrentIndex(TwoBpp);
  EXPECT_TRUE(viewer->StatusText().startsWith(QStringLiteral("The palette file"))) << viewer->StatusText().toStdString();
  // The box already stands at grey, and setting the same index again signals no change, so the
  // test goes by way of another source.
  viewer->PaletteBox().setCurrentIndex(PaletteArchive);
  viewer->PaletteBox().setCurrentIndex(0);
  EXPECT_TRUE(viewer->StatusText().startsWith(QStringLiteral("32 bytes"))) << viewer->StatusText().toStdString();
}

// Beside the main window where the screen has room: right, else left, else
// as far right as fits.
TEST(WindowPlacement, BesideTheMainWindowWhereThereIsRoom) {
  const QRect screen(0, 0, 1920, 1080);
  const QSize viewer(600, 700);
  // Right: 100 + 360 + 8 = 468. Left: the right side would end at 2368, past 1920, so 1400 - 8 -
  // 600 = 792. Over: right ends at 2008 and left starts at -108, so 1920 - 600 = 1320. Low: 600 +
  // 700 passes the bottom, so the top moves up to 1080 - 700 = 380.
  const struct {
    const char* Name;
    QRect Main;
    QPoint Expected;
  } cases[] = {
      {"right", QRect(100, 50, 360, 540), QPoint(468, 50)},
      {"left", QRect(1400, 50, 360, 540), QPoint(792, 50)},
      {"over", QRect(500, 50, 900, 540), QPoint(1320, 50)},
      {"low", QRect(100, 600, 360, 400), QPoint(468, 380)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlacedBeside(c.Main, QRect(QPoint(), viewer), screen, 8).topLeft(), c.Expected) << c.Name;
}

}  // namespace
