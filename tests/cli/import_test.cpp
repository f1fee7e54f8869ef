// `import` run as a process: render then import changes nothing, an edited
// picture writes what the viewer's Replace from Image writes, and what
// cannot be read or represented is refused with nothing written.
#include <QFileInfo>
#include <QProcess>

#include "document/unpack.h"
#include "drawing/pngfile.h"
#include "support/greedystream.h"
#include "support/handmadetiles.h"
#include "support/romimagebuilder.h"
#include "ui/archiveviewer.h"
#include "programlines.h"
#include "support/windowfixture.h"

using clitest::Args;
using clitest::Lines;
using clitest::RunProgram;
using clitest::TRun;
using namespace tiletest;

namespace {

// 0: 100 bytes of tiles, compressed (the last 2 bpp tile cut short); 1: the
// palette, raw.
std::vector<uint8_t> TileBytes() {
  // At 4 bpp, 32 bytes a tile, the 100 bytes make 3 whole tiles and 4 bytes of a fourth; at 3 bpp,
  // 24 bytes a tile, 4 whole ones and 4 bytes of a fifth. The tests below count on these numbers.
  std::vector<uint8_t> bytes;
  // The cast keeps the value modulo 256: i = 6 gives 233, i = 7 gives 270 and so 14. As 37 is odd,
  // no value repeats within the 100 bytes, so a tile read from the wrong place shows up as a
  // difference.
  for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + 11));
  return bytes;
}

// GoogleTest builds a new fixture for each test, so each starts from its own game.smc. Image stays
// constant as the reference: a ROM file that no longer equals it was written to.
class ImportTest : public WindowTest {
 protected:
  const std::vector<uint8_t> Image =
      ImageWithArchives({{.Bytes = GreedyStream(TileBytes())}, {.Bytes = HandMadePaletteBytes(), .Raw = true}}, 4096);
  QString RomPath;

  void SetUp() override {
    RomPath = PathOf(QStringLiteral("game.smc"));
    WriteFile(RomPath, Image);
  }

  // Bare names in Arguments and names given to PathOf lead to the same folder, so a test can read
  // back what a run wrote.
  TRun Run(const QStringList& Arguments) { return RunProgram(Arguments, Dir.path()); }

  TPicture ReadPicture(const char* Name) { return DecodePng(ReadFile(PathOf(QString::fromLatin1(Name))), QString()); }
  // Every palette entry is the same colour, so an edit shows only in the pixel's index. Colours
  // must be above the largest sample, as a PNG index has to point into the palette: index 17 needs
  // more than 16 entries.
  void WritePicture(const char* Name, const TPicture& Picture, int Colours) {
    WriteFile(PathOf(QString::fromLatin1(Name)),
              EncodePng({Picture.Width, Picture.Height, Picture.Samples}, TPalette(static_cast<std::size_t>(Colours), 0xFF000000)));
  }
};

TEST_F(ImportTest, OfTheRenderedPictureSaysUnchangedAndStillWritesItsOutputs) {
  // At 2 bpp the 100 bytes are 7 tiles, so 3 columns give 3 rows with two cells left over, 72 x 72
  // pixels at zoom 3. The import must be given the same layout, since it decides which pixel
  // belongs to which byte.
  const TRun render = Run(Args({"render", "game.smc", "0", "-o", "tiles.png", "--bpp", "2", "--columns", "3", "--zoom", "3"}));
  ASSERT_EQ(render.Status, 0) << render.Err.toStdString();
  // Taken after the render, so only the import can move it. Writing the same bytes again would
  // still pass the comparison with Image; the time tells that apart from not writing at all.
  const QDateTime written = QFileInfo(RomPath).lastModified();
  const TRun run = Run(Args({"import", "game.smc", "000", "tiles.png", "--bpp", "2", "--columns", "3", "--zoom", "3",
                             "-o", "out.smc", "--patch", "same.ips", "--in-place"}));
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(run.Out, QStringLiteral("archive 000 unchanged\n"));
  EXPECT_TRUE(run.Err.isEmpty());
  EXPECT_EQ(ReadFile(PathOf(QStringLiteral("out.smc"))), Image);
  EXPECT_TRUE(FileExists(PathOf(QStringLiteral("same.ips"))));
  EXPECT_EQ(ReadFile(RomPath), Image);
  EXPECT_EQ(QFileInfo(RomPath).lastModified(), written);  // in place: left as it was
}

// The same edited picture through the command line and the viewer's Replace
// from Image, at the viewer's zoom: the same image; undo in the window gives
// the ROM back byte for byte, redo the command line's image again.
TEST_F(ImportTest, WritesWhatReplaceFromImageWritesAndUndoGivesTheRomBack) {
  const TRun render = Run(Args({"render", "game.smc", "0", "-o", "tiles.png", "--palette", "1", "--zoom", "2", "--columns", "2"}));
  ASSERT_EQ(render.Status, 0) << render.Err.toStdString();
  TPicture picture = ReadPicture("tiles.png");
  ASSERT_EQ(picture.Width, 32);
  // The picture is 2 tiles * 8 pixels * zoom 2 = 32 wide, so samples 0 and 1 lie in its first row
  // and 32 and 33 right below them: together one tile pixel, drawn 2 x 2.
  for (const std::size_t pixel : {0, 1, 32, 33}) picture.Samples[pixel] = 9;  // the block at (0, 0)
  WritePicture("edited.png", picture, 16);
  const TRun run = Run(Args({"import", "game.smc", "0", "edited.png", "--palette", "1", "--zoom", "2", "--columns", "2",
                             "-o", "cli.smc"}));
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Out.isEmpty());
  const std::vector<uint8_t> imported = ReadFile(PathOf(QStringLiteral("cli.smc")));
  // Without this the comparison with the window could pass with no edit made on either side.
  EXPECT_NE(imported, Image);

  // A name of its own leaves the command line's files alone and shows up in the file name the
  // dialog proposes below.
  OpenRom(Image, QStringLiteral("window.smc"));
  SelectRow(0);
  Form().miView->trigger();
  TArchiveViewer& viewer = *Window->Viewer();
  // These settings stand for --palette 1, --columns 2 and --zoom 2; the 32 pixel wide picture has
  // to meet the layout it was rendered in.
  viewer.PaletteBox().setCurrentIndex(1);
  viewer.PaletteArchiveBox().setValue(1);
  viewer.ColumnsBox().setValue(2);
  viewer.ZoomBox().setValue(2);
  // Queued before the click, because the dialog takes its answer while the click is being handled.
  Dialogs.OpenAnswers.push_back(PathOf(QStringLiteral("edited.png")));
  viewer.ReplaceFromImageButton().click();
  // The streamed text is evaluated only when the check fails, so front() is not reached on an
  // empty list.
  ASSERT_TRUE(Dialogs.Errors.empty()) << Dialogs.Errors.front().toStdString();
  EXPECT_TRUE(Dialogs.Messages.empty());
  EXPECT_EQ(Dialogs.OpenProposals.back(), QStringLiteral("window.0000.png"));
  EXPECT_EQ(Form().miUndo->text(), QStringLiteral("&Undo Replace Archive 000 from Image"));
  EXPECT_TRUE(Window->Document().ArchiveChanged(0));
  EXPECT_EQ(viewer.Image().pixelIndex(0, 0), 9);
  const std::span<const uint8_t> now = Window->Document().Bytes();
  // std::span has no operator==, hence the copy into a vector.
  EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.end()), imported);

  Form().miUndo->trigger();
  EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.end()), Image);
  EXPECT_NE(viewer.Image().pixelIndex(0, 0), 9);
  Form().miRedo->trigger();
  EXPECT_EQ(std::vector<uint8_t>(Window->Document().Bytes().begin(), Window->Document().Bytes().end()), imported);
}

// 3 bpp in 16x16 blocks, 4 tiles a row: archive 0's 100 bytes are 5 tiles
// (the last cut short), two blocks side by side. render then import changes
// nothing; one pixel set to 7 in tile 2 (the first block's bottom left cell)
// sets its bit in the tile's three planes, and nothing else; the viewer's
// Replace from Image in the same format and arrangement writes the same.
TEST_F(ImportTest, InverseOfRenderIn3BppAnd16x16Blocks) {
  const QStringList layout = Args({"--bpp", "3", "--arrange", "16x16", "--columns", "4"});
  const TRun render = Run(Args({"render", "game.smc", "0", "-o", "tiles.png"}) + layout);
  ASSERT_EQ(render.Status, 0) << render.Err.toStdString();
  const TRun same = Run(Args({"import", "game.smc", "0", "tiles.png", "-o", "same.smc"}) + layout);
  ASSERT_EQ(same.Status, 0) << same.Err.toStdString();
  EXPECT_EQ(same.Out, QStringLiteral("archive 000 unchanged\n"));
  EXPECT_EQ(ReadFile(PathOf(QStringLiteral("same.smc"))), Image);

  TPicture picture = ReadPicture("tiles.png");
  ASSERT_EQ(picture.Width, 32);
  ASSERT_EQ(picture.Height, 16);
  // Row 13 is row 5 of the lower cells, which start at row 8; column 3 lies in the leftmost cell.
  picture.Samples[13 * 32 + 3] = 7;  // tile 2, pixel 3 of row 5
  WritePicture("edited.png", picture, 8);
  const TRun run = Run(Args({"import", "game.smc", "0", "edited.png", "-o", "cli.smc"}) + layout);
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  std::vector<uint8_t> expected = TileBytes();
  constexpr std::size_t Tile2 = 2 * 24;
  // Planes 0 and 1 alternate, two bytes a row, and plane 2 follows from byte 16, one byte a row:
  // bytes 58, 59 and 69. Pixel 3 from the left is bit 0x80 >> 3 = 0x10. Since 7 has all three bits
  // set, OR is enough and nothing needs clearing: 109 becomes 125, 146 already has the bit, 4
  // becomes 20.
  for (const std::size_t plane : {Tile2 + 2 * 5, Tile2 + 2 * 5 + 1, Tile2 + 16 + 5}) expected[plane] |= 0x10;
  ASSERT_NE(expected, TileBytes());
  const std::vector<uint8_t> imported = ReadFile(PathOf(QStringLiteral("cli.smc")));
  // Compared unpacked, so the test does not depend on how the stream was compressed. The length
  // counts too: the cut tile must come back as 4 bytes, not filled up to 24.
  EXPECT_EQ(UnpackArchive(romtest::Loaded(imported), 0).Bytes, expected);

  OpenRom(Image, QStringLiteral("window.smc"));
  SelectRow(0);
  Form().miView->trigger();
  TArchiveViewer& viewer = *Window->Viewer();
  viewer.FormatBox().setCurrentIndex(viewer.FormatBox().findText(QStringLiteral("3 bpp planar")));
  // The cast needs the box's items to stand in the enum's order.
  viewer.ArrangementBox().setCurrentIndex(static_cast<int>(TTileArrangement::Blocks16x16));
  viewer.ColumnsBox().setValue(4);
  Dialogs.OpenAnswers.push_back(PathOf(QStringLiteral("edited.png")));
  viewer.ReplaceFromImageButton().click();
  ASSERT_TRUE(Dialogs.Errors.empty()) << Dialogs.Errors.front().toStdString();
  EXPECT_TRUE(Dialogs.Messages.empty()) << Dialogs.Messages.front().Text.toStdString();
  const std::span<const uint8_t> now = Window->Document().Bytes();
  EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.end()), imported);
}

// One command line that must fail. Name becomes part of the test's name, so it must be unique and
// hold no spaces or punctuation. In the cases below Status is 2 when the options themselves do not
// fit together and 1 when the picture is at fault.
struct TRefusal {
  const char* Name;
  QStringList Arguments;
  int Status;
  const char* FirstLine;  // of stderr
};

class ImportRefusalTest : public ImportTest, public ::testing::WithParamInterface<TRefusal> {};

// Every case prepares all the pictures and then runs only its own arguments, which pick one by
// name. Each bad picture carries a single kind of fault, so the expected message is the only one
// that fits.
TEST_P(ImportRefusalTest, WritesNothing) {
  const TRun render = Run(Args({"render", "game.smc", "0", "-o", "tiles.png"}));
  ASSERT_EQ(render.Status, 0) << render.Err.toStdString();
  const std::vector<uint8_t> png = ReadFile(PathOf(QStringLiteral("tiles.png")));
  // A PNG's closing chunk takes 12 bytes, so cutting 30 also removes 18 bytes of what comes before
  // it.
  WriteFile(PathOf(QStringLiteral("cut.png")), std::vector<uint8_t>(png.begin(), png.end() - 30));
  WriteFile(PathOf(QStringLiteral("text.png")), Text("not a picture"));
  TPicture picture = ReadPicture("tiles.png");
  picture.Samples[3 * static_cast<std::size_t>(picture.Width) + 34] = 1;  // the cell behind the 4th and last tile
  // A second stray pixel with another value: the message must name the first, (34, 3) with 1, and
  // count 2.
  picture.Samples[7 * static_cast<std::size_t>(picture.Width) + 35] = 2;
  WritePicture("beyond.png", picture, 16);
  // Cleared again, or index.png would have stray pixels behind the last tile as well as the index
  // out of range.
  picture.Samples[3 * static_cast<std::size_t>(picture.Width) + 34] = 0;
  picture.Samples[7 * static_cast<std::size_t>(picture.Width) + 35] = 0;
  picture.Samples[6 * static_cast<std::size_t>(picture.Width) + 5] = 17;
  WritePicture("index.png", picture, 256);
  // The height of 8 is right for one row of tiles, so only the width, 64 instead of 128, can be
  // refused.
  WritePicture("narrow.png", {64, 8, true, 8, std::vector<uint8_t>(64 * 8, 0)}, 16);

  const TRefusal& refusal = GetParam();
  const TRun run = Run(refusal.Arguments);
  EXPECT_EQ(run.Status, refusal.Status);
  // Only the text before the first line break is compared; anything printed after it is left open.
  EXPECT_EQ(run.Err.section(u'\n', 0, 0), QString::fromUtf8(refusal.FirstLine));
  EXPECT_TRUE(run.Out.isEmpty());
  EXPECT_FALSE(FileExists(PathOf(QStringLiteral("out.smc"))));
  // This is the check that counts for the case run with --in-place, which never names out.smc.
  EXPECT_EQ(ReadFile(RomPath), Image);
}

INSTANTIATE_TEST_SUITE_P(
    Import, ImportRefusalTest,
    ::testing::Values(
        TRefusal{"NotAPng", Args({"import", "game.smc", "0", "text.png", "-o", "out.smc"}), 1,
                 "brimholt-archive: \"text.png\" is not a PNG file."},
        TRefusal{"CutShort", Args({"import", "game.smc", "0", "cut.png", "-o", "out.smc"}), 1,
                 "brimholt-archive: \"cut.png\" cannot be read as a PNG file: the file ends before the picture does."},
        TRefusal{"WrongWidth", Args({"import", "game.smc", "0", "narrow.png", "-o", "out.smc"}), 1,
                 "brimholt-archive: \"narrow.png\" is 64 x 8 pixels; 16 tiles a row at zoom 1 need a picture 128 "
                 "pixels wide and a multiple of 8 pixels high; nothing was written"},
        TRefusal{"IndexTooLarge", Args({"import", "game.smc", "0", "index.png", "--in-place"}), 1,
                 "brimholt-archive: \"index.png\": pixel (5, 6) has index 17, and 4 bpp has 16 colours (1 pixel so); "
                 "nothing was written"},
        TRefusal{"BeyondTheTiles", Args({"import", "game.smc", "0", "beyond.png", "-o", "out.smc"}), 1,
                 "brimholt-archive: \"beyond.png\": pixel (34, 3) is 1, not 0, where archive 000 has no bytes "
                 "(2 pixels so; --grow adds them); nothing was written"},
        TRefusal{"OddColumnsOfBlocks", Args({"import", "game.smc", "0", "tiles.png", "--arrange", "16x16", "--columns", "3", "-o", "out.smc"}), 2,
                 "brimholt-archive: --columns must be even with --arrange 16x16, not 3"},
        TRefusal{"HalfABlockRow", Args({"import", "game.smc", "0", "tiles.png", "--arrange", "16x16", "-o", "out.smc"}), 1,
                 "brimholt-archive: \"tiles.png\" is 128 x 8 pixels; 16 tiles a row at zoom 1 need a picture 128 "
                 "pixels wide and a multiple of 16 pixels high; nothing was written"},
        TRefusal{"RawAndSmallest", Args({"import", "game.smc", "0", "tiles.png", "--raw", "--smallest", "-o", "out.smc"}), 2,
                 "brimholt-archive: --raw and --smallest exclude each other"},
        TRefusal{"NoOutput", Args({"import", "game.smc", "0", "tiles.png"}), 2,
                 "brimholt-archive: no output: give -o OUT, --in-place or --patch PATCH"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
