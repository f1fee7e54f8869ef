// The viewer window: opened from the menu, its shortcuts and a double click,
// following the selection and the image, its settings, and Save Image.
#include <QSignalSpy>
#include <QTest>
#include <random>

#include "codec/smallestencoder.h"
#include "document/unpack.h"
#include "drawing/hexdump.h"
#include "drawing/pngfile.h"
#include "support/pngwriter.h"
#include "viewerfixture.h"

namespace {

TEST_F(ViewerTest, IsEnabledLikeExtractAndOpensBesideTheMainWindow) {
  EXPECT_FALSE(Form().miView->isEnabled());
  EXPECT_EQ(Form().miView->text(), QStringLiteral("&View..."));
  // Qt has separate key codes for the main Return key and the keypad's Enter, so both need an
  // entry.
  EXPECT_EQ(Form().miView->shortcuts(),
            (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}));
  // Shown first, so that the main window has a place on screen to compare the viewer's x with.
  Window->show();
  TArchiveViewer& viewer = OpenViewer(2);
  EXPECT_TRUE(Form().miView->isEnabled());
  EXPECT_TRUE(viewer.isVisible());
  EXPECT_TRUE(viewer.isWindow());
  EXPECT_EQ(viewer.windowModality(), Qt::NonModal);
  EXPECT_GT(viewer.x(), Window->x());
  EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Archive 002 at %1").arg(RowTexts(2)[1]));
  // The text has 29 bytes: 16 on the first line and 13 on the second, which starts at offset 0x10.
  // Blanks stand in for the 3 missing bytes, so the text column stays aligned.
  EXPECT_EQ(viewer.HexText().toStdString(),
            "000000: 48 65 6c 6c 6f 2c 20 76 69 65 77 65 72 21 20 48  Hello, viewer! H\n"
            "000010: 65 6c 6c 6f 2c 20 76 69 65 77 65 72 21           ello, viewer!\n");
  EXPECT_TRUE(Dialogs.Messages.empty());
  EXPECT_TRUE(Dialogs.SaveProposals.empty());
}

TEST_F(ViewerTest, FollowsTheSelection) {
  TArchiveViewer& viewer = OpenViewer(0);
  EXPECT_EQ(viewer.Archive(), 0);
  // The zoom is read from the box, so the test does not depend on the default zoom.
  ExpectTile(viewer.Image(), HandMadeTile("4"), viewer.ZoomBox().value());

  SelectRow(2);
  EXPECT_EQ(viewer.Archive(), 2);
  EXPECT_TRUE(viewer.windowTitle().startsWith(QStringLiteral("Archive 002 at 0x")));
  EXPECT_EQ(viewer.HexText(), HexDumpText(Greeting));

  ClearSelection();
  // -1 stands for no row. The checks below make sure nothing of the previous archive stays on show
  // or can be saved.
  EXPECT_EQ(viewer.Archive(), -1);
  EXPECT_EQ(viewer.StatusText(), QStringLiteral("No row selected."));
  EXPECT_EQ(viewer.windowTitle(), QStringLiteral("View: no row selected"));
  EXPECT_TRUE(viewer.Image().isNull());
  EXPECT_TRUE(viewer.HexText().isEmpty());
  EXPECT_FALSE(viewer.SaveButton().isEnabled());

  // Closed, it shows the row selected when it opens again.
  viewer.close();
  // Closing only hides the viewer: the object and the reference to it stay valid. The row is
  // chosen while it is closed, so the new text has to come from the reopening.
  SelectRow(2);
  Form().miView->trigger();
  EXPECT_TRUE(viewer.isVisible());
  EXPECT_EQ(viewer.HexText(), HexDumpText(Greeting));
}

TEST_F(ViewerTest, RedrawsForEveryChangeOfASetting) {
  TArchiveViewer& viewer = OpenViewer(0);
  viewer.ZoomBox().setValue(1);
  // The 32 bytes make a single 4 bpp tile, but the picture keeps the full width of 16 tiles: 16 *
  // 8 = 128 pixels, and one row of tiles is 8 high.
  EXPECT_EQ(viewer.Image().size(), QSize(128, 8));  // 4 bpp, 16 tiles a row, zoom 1

  // The same 32 bytes as four 1 bpp tiles: the first is bytes 0-7.
  viewer.FormatBox().setCurrentIndex(0);
  // A byte is one row of 8 pixels here, highest bit on the left. These eight rows spell out bytes
  // 0 to 7, which the planar formats below combine in pairs.
  const THandMadeTile asOneBpp{"1", {}, {"01010101", "00110011", "01010101", "00110011", "11111111", "11111111", "00000000", "00000000"}};
  ExpectTile(viewer.Image(), asOneBpp);
  EXPECT_EQ(viewer.Image().colorCount(), 2);

  // 3 bpp: planes 0 and 1 from bytes 0-15, plane 2 from bytes 16-23, a byte a row.
  viewer.FormatBox().setCurrentIndex(2);
  EXPECT_EQ(viewer.FormatBox().currentText(), QStringLiteral("3 bpp planar"));
  EXPECT_EQ(viewer.Image().colorCount(), 8);
  // In row 0, plane 0 is 01010101, plane 1 is 00110011 and plane 2 is 00001111. Pixel 5 takes 1
  // from plane 0, 0 from plane 1 and 4 from plane 2, which gives 5.
  const THandMadeTile asThreeBpp{"3", {}, {"01234567", "01230123", "33337777", "44444444", "44444445", "44444464", "00000000", "40000000"}};
  ExpectTile(viewer.Image(), asThreeBpp);

  viewer.FormatBox().setCurrentIndex(3);
  viewer.ZoomBox().setValue(3);
  viewer.ColumnsBox().setValue(1);
  // One tile a row at zoom 3: 1 * 8 * 3 = 24 pixels each way.
  EXPECT_EQ(viewer.Image().size(), QSize(24, 24));
  ExpectTile(viewer.Image(), HandMadeTile("4"), 3);

  // The palette of archive 1, from its third colour on: colour v shows palette colour v + 2.
  viewer.PaletteBox().setCurrentIndex(1);
  viewer.PaletteArchiveBox().setValue(1);
  // A colour takes two bytes, so offset 4 skips 2 of the 16 colours and leaves 14. That is too few
  // for the 16 values of 4 bpp, and the viewer shows a message in place of the picture.
  viewer.PaletteOffsetEdit().setText(QStringLiteral("0x4"));
  EXPECT_TRUE(viewer.StatusText().startsWith(QStringLiteral("The palette holds 14 colours from offset 4"))) << viewer.StatusText().toStdString();
  EXPECT_TRUE(viewer.Image().isNull());
  EXPECT_FALSE(viewer.SaveButton().isEnabled());
  viewer.FormatBox().setCurrentIndex(1);  // 2 bpp: 4 colours are enough
  // Fatal, because the colour checks below need a picture with a colour table.
  ASSERT_FALSE(viewer.Image().isNull());
  EXPECT_EQ(viewer.Image().color(0), HandMadePalette()[2].Argb);
  EXPECT_EQ(viewer.Image().color(3), HandMadePalette()[5].Argb);

  viewer.OffsetEdit().setText(QStringLiteral("32"));
  // Offset 32 equals the length, the first offset that leaves no byte to draw. The field takes
  // decimal as well as 0x numbers, as the offsets in this test show.
  EXPECT_EQ(viewer.StatusText(), QStringLiteral("The archive shows 32 bytes: start offset 32 leaves nothing to draw."));
  viewer.OffsetEdit().setText(QStringLiteral("ten"));
  EXPECT_TRUE(viewer.StatusText().startsWith(QStringLiteral("The start offset \"ten\" is not a number")));
  // From byte 16 the 2 bpp tile is planes 2 and 3 of the 4 bpp one.
  viewer.OffsetEdit().setText(QStringLiteral("0x10"));
  // Zoom 3 and one column are still set, and the 16 bytes left are exactly one 2 bpp tile, so the
  // picture is 24 pixels each way again.
  EXPECT_EQ(viewer.Image().size(), QSize(24, 24));
  // Row 1 pairs bytes 18 and 19, 00001111 and 11111111. The left half is 0 + 2 = 2, the right half
  // 1 + 2 = 3.
  const THandMadeTile upperPlanes{"2", {}, {"00001111", "22223333", "33333333", "20000000", "00000000", "00000000", "00000100", "00000000"}};
  ExpectTile(viewer.Image(), upperPlanes, 3);
  // A valid offset brings back both the picture and the button after the two refused ones.
  EXPECT_TRUE(viewer.SaveButton().isEnabled());
}

TEST_F(ViewerTest, StoredSwitchShowsTheStream) {
  TArchiveViewer& viewer = OpenViewer(2);
  viewer.StoredBox().setChecked(true);
  const std::span<const uint8_t> stored = Window->Rom().StoredBytes(2);
  EXPECT_EQ(viewer.HexText(), HexDumpText(stored));
  // Makes sure the switch matters: without this line the test would also hold for a stored stream
  // equal to the unpacked text.
  EXPECT_NE(viewer.HexText(), HexDumpText(Greeting));
}

TEST_F(ViewerTest, SaveImageWritesThePictureAsPng) {
  TArchiveViewer& viewer = OpenViewer(0);
  viewer.ZoomBox().setValue(2);
  const QString path = PathOf(QStringLiteral("tile.png"));
  Dialogs.SaveAnswers.push_back(path);
  // The answer is an index into the list of choices, checked below: 0 is 1x and 1 the zoom shown.
  // It has to be queued before the click, which runs through the dialogs at once.
  Dialogs.ChoiceAnswers.push_back(1);  // the zoom shown
  viewer.SaveButton().click();
  ASSERT_EQ(Dialogs.Choices.size(), 1u);
  EXPECT_EQ(Dialogs.Choices[0], (QStringList{QStringLiteral("1x, a pixel for each pixel of the tiles"), QStringLiteral("2x, as shown")}));
  EXPECT_EQ(Dialogs.SaveProposals, std::vector<QString>{QStringLiteral("game.0000.png")});
  const QImage saved(path);
  // The 128 x 8 picture at zoom 2.
  ASSERT_EQ(saved.size(), QSize(256, 16));
  // Both sides are brought to one pixel format, so the comparison is about colours and not about
  // how the reader or the view stores them.
  EXPECT_EQ(saved.convertToFormat(QImage::Format_ARGB32), viewer.Image().convertToFormat(QImage::Format_ARGB32));
  EXPECT_TRUE(Dialogs.Messages.empty());

  // A cancelled dialog writes nothing; a file that cannot be written is told.
  viewer.SaveButton().click();
  Dialogs.ChoiceAnswers.push_back(std::nullopt);
  viewer.SaveButton().click();
  // One proposal comes from the save above and one from the first click after it, which got past
  // the choice and was cancelled at the file dialog.
  EXPECT_EQ(Dialogs.SaveProposals.size(), 2u);  // the cancelled choice asked for no file
  // A folder cannot be opened for writing, which forces the error without relying on file
  // permissions.
  Dialogs.SaveAnswers.push_back(Dir.path());
  viewer.SaveButton().click();
  EXPECT_EQ(Dialogs.Errors, std::vector<QString>{QStringLiteral("Unable to open file \"%1\"\nIs a directory").arg(Dir.path())});
  EXPECT_TRUE(Dialogs.Messages.empty());
}

// 1x is the default: the picture `render` writes, a pixel for each pixel of the tiles.
TEST_F(ViewerTest, SaveImageAtOneTimesIsTheRenderedPicture) {
  TArchiveViewer& viewer = OpenViewer(0);
  // Any zoom but 1 makes the button ask for the size. No answer is queued, so the default choice
  // is what gets saved.
  viewer.ZoomBox().setValue(3);
  viewer.PaletteBox().setCurrentIndex(1);
  viewer.PaletteArchiveBox().setValue(1);
  const QString path = PathOf(QStringLiteral("tile.png"));
  Dialogs.SaveAnswers.push_back(path);
  viewer.SaveButton().click();
  EXPECT_EQ(Dialogs.Choices.size(), 1u);
  QImage saved(path);
  ASSERT_EQ(saved.size(), QSize(128, 8));
  saved = saved.convertToFormat(QImage::Format_ARGB32);
  const THandMadeTile& tile = HandMadeTile("4");
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      // The archive has one tile, so the second tile place, x from 8 to 15, is empty and has to
      // show palette colour 0.
      const int index = x < 8 ? PixelOf(tile.Rows[static_cast<std::size_t>(y)], x) : 0;
      ASSERT_EQ(saved.pixel(x, y), HandMadePalette()[static_cast<std::size_t>(index)].Argb) << x << "," << y;
    }
  EXPECT_EQ(viewer.Image().size(), QSize(384, 24));  // the view keeps its zoom

  // At 1x there is nothing to ask.
  viewer.ZoomBox().setValue(1);
  Dialogs.SaveAnswers.push_back(path);
  viewer.SaveButton().click();
  // Still the one question from the first save: at zoom 1 both choices would be the same picture.
  EXPECT_EQ(Dialogs.Choices.size(), 1u);
  EXPECT_EQ(QImage(path).size(), QSize(128, 8));
}

TEST_F(ViewerTest, PaletteFileIsChosenThroughTheOpenDialog) {
  TArchiveViewer& viewer = OpenViewer(0);
  viewer.PaletteBox().setCurrentIndex(2);
  // Choosing the palette file as the source is not enough to draw: without a file there are no
  // colours.
  EXPECT_TRUE(viewer.Image().isNull());  // no file chosen yet
  const QString path = PathOf(QStringLiteral("colours.pal"));
  WriteFile(path, HandMadePaletteBytes());
  Dialogs.OpenAnswers.push_back(path);
  viewer.PaletteFileButton().click();
  ASSERT_FALSE(viewer.Image().isNull()) << viewer.StatusText().toStdString();
  // All 16 colours are compared, as many as a 4 bpp pixel can name.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(viewer.Image().color(i), HandMadePalette()[static_cast<std::size_t>(i)].Argb);

  Dialogs.OpenAnswers.push_back(PathOf(QStringLiteral("nosuch.pal")));
  viewer.PaletteFileButton().click();
  EXPECT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_FALSE(viewer.Image().isNull());  // the file chosen before stays
}

TEST_F(ViewerTest, RedrawsAfterAReplacementAndClosesWithTheRom) {
  TArchiveViewer& viewer = OpenViewer(2);
  // Set up after the ROM is open, so the count covers only what the replacement emits, which must
  // be a single signal.
  QSignalSpy changes(Window.get(), &TfrmMain::ImageChanged);
  const std::vector<uint8_t> edit = Text("edited");
  WriteFile(PathOf(QStringLiteral("edit.bin")), edit);
  Dialogs.OpenAnswers.push_back(PathOf(QStringLiteral("edit.bin")));
  // Yes to compression, then Ok to the report.
  Dialogs.MessageAnswers = {TMessageAnswer::Yes, TMessageAnswer::Ok};
  Form().miCompressReplace->trigger();
  EXPECT_EQ(changes.count(), 1);
  // The viewer was not touched since the replacement, so the new text shows that it follows the
  // image by itself. It shows the unpacked bytes, not the stream just stored.
  EXPECT_EQ(viewer.HexText(), HexDumpText(edit));

  Dialogs.SaveAnswers.push_back(PathOf(QStringLiteral("out.smc")));
  Form().miClose->trigger();
  // Closing the ROM also ends the viewer, so the reference taken above must not be used from here
  // on.
  EXPECT_EQ(Window->Viewer(), nullptr);
  EXPECT_FALSE(Form().miView->isEnabled());
}

// The picture's zoom is 1x or the viewer's; another width is refused with
// both, in the window's words, and a colour off the palette names its pixel.
TEST_F(ViewerTest, ReplaceFromImageRefusesInTheWindowsWords) {
  TArchiveViewer& viewer = OpenViewer(0);
  EXPECT_EQ(viewer.ReplaceFromImageButton().shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
  // At zoom 3 the two accepted widths differ, 128 and 384, so the message has to name both. At 16
  // pixels the picture matches neither.
  viewer.ZoomBox().setValue(3);
  const QString path = PathOf(QStringLiteral("edited.png"));
  WriteFile(path, EncodePng({16, 8, std::vector<uint8_t>(16 * 8, 0)}, GreyPalette(TTileFormat::Planar4)));
  Dialogs.OpenAnswers.push_back(path);
  viewer.ReplaceFromImageButton().click();
  EXPECT_EQ(Dialogs.OpenFilters.back(), (QStringList{QStringLiteral("PNG images (*.png)"), AllFilesFilter}));
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text,
            QStringLiteral("The picture is 16 x 8 pixels; 16 tiles a row need it 128 pixels wide (or 384 at zoom 3x) "
                           "and a multiple of 8 pixels high. Nothing was changed."));

  // At zoom 1x, grey where the palette of archive 1 is chosen.
  viewer.PaletteBox().setCurrentIndex(1);
  viewer.PaletteArchiveBox().setValue(1);
  std::vector<uint16_t> black(128 * 8 * 3, 0);
  // Three samples a pixel, 128 pixels a row: pixel (3, 2) starts at sample 3 * (2 * 128 + 3) =
  // 777. Setting 777 to 779 to 0x11 gives #111111, while the rest stays black, which the palette
  // has.
  for (std::size_t i = 0; i < 3; ++i) black[3 * (2 * 128 + 3) + i] = 0x11;
  WriteFile(path, pngtest::PngBytes(128, 8, {PNG_COLOR_TYPE_RGB, 8}, black));
  Dialogs.OpenAnswers.push_back(path);
  viewer.ReplaceFromImageButton().click();
  ASSERT_EQ(Dialogs.Messages.size(), 2u);
  EXPECT_EQ(Dialogs.Messages[1].Text,
            QStringLiteral("Pixel (3, 2) of the picture has the colour #111111, which is not in the palette (or not "
                           "opaque). It is the only one. Nothing was changed."));
  // Neither refusal may leave a step behind to undo.
  EXPECT_FALSE(Window->Document().CanUndo());
}

// A picture whose greedy stream does not fit is offered the smallest stream,
// as Compress & Replace offers it.
class ViewerSmallestTest : public WindowTest {};

TEST_F(ViewerSmallestTest, ReplaceFromImageOffersTheSmallestStream) {
  std::mt19937 random(1);
  std::vector<uint8_t> data(1000);
  for (uint8_t& byte : data) byte = "ab"[random() % 2];
  // The archive holds the data with its first byte 'c'; the picture gives it back as it was.
  std::vector<uint8_t> before = data;
  before[0] = 'c';
  const std::vector<uint8_t>& edited = data;
  const std::vector<uint8_t> old = CompressSmallest(before);
  const std::size_t greedy = GreedyStreamLength(edited);
  const std::size_t smallest = CompressSmallest(edited).size();
  // The gap has to be larger than the 3 bytes held back below, or the smallest stream would not
  // fit either and no offer would be made.
  ASSERT_GT(greedy, smallest + 4);
  // Both lengths are rounded up to even, as they are stored. With greedy 201 and old 190 the room
  // is 202 - 190 - 3 = 9, and 190 + 9 = 199 is 3 short of 202. The arithmetic is unsigned, so the
  // rounded greedy length must exceed the old one by at least 3.
  const std::size_t room = greedy + greedy % 2 - (old.size() + old.size() % 2) - 3;  // the greedy stream misses by a few bytes
  // Padded marks an old stream of odd length, in line with the rounding in the room above.
  OpenRom(ImageWithArchives({{.Bytes = old, .Padded = old.size() % 2 == 1},
                             {.Bytes = Text("zz"), .Raw = true}}, room));
  SelectRow(0);
  Form().miView->trigger();
  TArchiveViewer& viewer = *Window->Viewer();
  // Picked by its text, so the test does not depend on the position of the format in the list.
  viewer.FormatBox().setCurrentIndex(viewer.FormatBox().findText(QStringLiteral("8 bpp linear")));  // a pixel is a byte
  const QString path = PathOf(QStringLiteral("edited.png"));
  // Laid out 16 tiles a row from offset 0, the layout the viewer has to assume when it turns the
  // picture back into bytes.
  TIndexedPixels pixels = DecodeTiles(edited, TTileFormat::Linear8, 16, 0);
  WriteFile(path, EncodePng(pixels, GreyPalette(TTileFormat::Linear8)));
  Dialogs.OpenAnswers.push_back(path);
  // One answer is enough: replacing from a picture neither asks whether to compress nor reports
  // success, so the offer is the only box.
  Dialogs.MessageAnswers = {TMessageAnswer::Yes};
  viewer.ReplaceFromImageButton().click();
  ASSERT_TRUE(Dialogs.Errors.empty()) << Dialogs.Errors.front().toStdString();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_TRUE(Dialogs.Messages[0].Text.startsWith(QStringLiteral("The compressed file does not fit by "))) << Dialogs.Messages[0].Text.toStdString();
  EXPECT_TRUE(Dialogs.Messages[0].Text.endsWith(QStringLiteral("bytes to spare. Use it?")));
  // At 64 bytes a tile, 1000 bytes are 15 full tiles and 40 bytes of another. Equality therefore
  // also means that the archive kept its length and was not filled up to a whole tile.
  EXPECT_EQ(UnpackArchive(Window->Rom(), 0).Bytes, edited);
  EXPECT_EQ(Form().miUndo->text(), QStringLiteral("&Undo Replace Archive 000 from Image"));
}

TEST_F(ViewerTest, OpensWithCtrlReturnCtrlEnterAndADoubleClick) {
  Window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  // Shortcuts of a window work only while it is active, so it has to be exposed and activated
  // before keys are sent.
  QApplication::setActiveWindow(Window.get());
  SelectRow(1);
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(Form().lvArchives, key, Qt::ControlModifier);
    ASSERT_NE(Window->Viewer(), nullptr);
    EXPECT_TRUE(Window->Viewer()->isVisible());
    Window->Viewer()->close();
    // The viewer may have taken the activation when it opened, so the main window needs it back
    // before the next key.
    QApplication::setActiveWindow(Window.get());
  }

  QTableView& list = *Form().lvArchives;
  const QRect row = list.visualRect(Window->ArchiveList().index(2, 1));
  // A plain click comes first, as in a real double click. The events go to the viewport, where an
  // item view receives its mouse input.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.center());
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_TRUE(Window->Viewer()->isVisible());
  // Row 1 was selected for the keys, so a 2 here means that the double click also moved the
  // selection.
  EXPECT_EQ(Window->Viewer()->Archive(), 2);
}

}  // namespace
