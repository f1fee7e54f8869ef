// `dump` and `render` run as processes: the hex text they print, the
// pictures they write decoded back, and their refusals.
#include <QImage>
#include <cmath>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "system/platformfiles.h"
#include "support/greedystream.h"
#include "support/handmadetiles.h"
#include "support/qtfiles.h"
#include "support/romimagebuilder.h"
#include "programlines.h"

using namespace qttest;
using namespace romtest;
using namespace tiletest;
using clitest::Args;
using clitest::Lines;
using clitest::RunProgram;
using clitest::TRun;

namespace {

// An archive per hand-made tile, each compressed (so what is drawn is the
// unpacked stream), then the palette stored raw (its first word is 0, so it
// is shown as it is), the stream of "abcabcabc" and an empty archive.
std::vector<TStoredArchive> SampleArchives() {
  std::vector<TStoredArchive> archives;
  // The order of the push_backs fixes the archive numbers, which the tests pass as literals: the
  // tiles take 0 to 5, the palette 6, the stream of "abcabcabc" 7 and the empty archive 8. An
  // archive put in between shifts the later numbers and the count of 9 in the refusal messages.
  for (const THandMadeTile& tile : HandMadeTiles()) archives.push_back({.Bytes = GreedyStream(tile.Bytes)});
  archives.push_back({.Bytes = HandMadePaletteBytes(), .Raw = true});
  // Unpacked length 0x0009, low byte first; flag byte 0x07, whose three set bits stand for the
  // literals 61 62 63; then the two-byte reference 00 30, which gives the other six bytes by
  // repeating them.
  archives.push_back({.Bytes = Bytes({0x09, 0x00, 0x07, 0x61, 0x62, 0x63, 0x00, 0x30})});
  archives.push_back({.Bytes = {}});
  return archives;
}
constexpr int PaletteArchive = 6;
constexpr int AbcArchive = 7;
constexpr int EmptyArchive = 8;

// Each test gets a fixture of its own, so the picture names reused between tests cannot meet a
// file left by an earlier one.
class ViewCommandTest : public ::testing::Test {
 protected:
  QTemporaryDir Dir;

  void SetUp() override {
    // The empty archive last: its first word is read beyond it, from the tail.
    std::vector<uint8_t> image = ImageWithArchives(SampleArchives(), 2);
    // The word read for the empty archive must be 0, an unpacked length of nothing; other bytes
    // there would be taken as a length, and the tests of archive 8 would no longer see an empty
    // one.
    image[image.size() - 2] = 0;
    image[image.size() - 1] = 0;
    WriteFile(Dir.filePath(QStringLiteral("game.smc")), image);
  }

  // Runs brimholt-archive in the test folder with no display and no platform plugin named.
  TRun Run(const QStringList& Arguments) {
    // This is a copy for the child process; the test's own environment stays as it is. With the
    // three variables gone, a render that needs a display fails here even on a desktop where one
    // is running.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return RunProgram(Arguments, Dir.path(), environment);
  }

  // The program runs inside Dir and is given bare file names; the test process keeps its own
  // working directory, so it needs the full path to reach the same files.
  QString PathOf(const char* Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
};

// The 8l format has 8 bits a pixel just as 8 has, so both give 255 as the highest value.
int BitsOf(const std::string& FormatName) { return FormatName == "8l" ? 8 : std::stoi(FormatName); }

// The parameter is an index into HandMadeTiles() and, as SampleArchives stores the tiles first and
// in that order, also the archive's number.
class RenderFormatTest : public ViewCommandTest, public ::testing::WithParamInterface<int> {};

// Each hand-made tile, zoomed twice, one tile a row, in grey: the level of
// value v is round(255 v / (2^b - 1)).
TEST_P(RenderFormatTest, DrawsTheTileInGreyLevels) {
  const THandMadeTile& tile = HandMadeTiles()[static_cast<std::size_t>(GetParam())];
  const std::string name = tile.Name;
  const QString archive = QString::number(GetParam());
  const TRun run = Run({QStringLiteral("render"), QStringLiteral("game.smc"), archive, QStringLiteral("-o"),
                        QStringLiteral("out.png"), QStringLiteral("--bpp"), QString::fromLatin1(tile.Name),
                        QStringLiteral("--columns"), QStringLiteral("1"), QStringLiteral("--zoom"), QStringLiteral("2")});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Out.isEmpty());
  EXPECT_TRUE(run.Err.isEmpty());
  // A file that is missing or cannot be decoded gives a null image of size 0x0, so the size check
  // below catches it before any pixel is read. One column of one 8x8 tile at zoom 2 makes 16x16.
  const QImage image(PathOf("out.png"));
  ASSERT_EQ(image.size(), QSize(16, 16));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Halving both coordinates undoes the zoom: picture pixels (6,2), (7,2), (6,3) and (7,3) all
      // come from column 3 of row 1.
      const int value = PixelOf(tile.Rows[static_cast<std::size_t>(y / 2)], x / 2);
      // For example, value 3 at 3 bpp gives 255 * 3 / 7 = 109.29, so level 109; at 8 bpp the level
      // is the value itself.
      const int level = static_cast<int>(std::lround(255.0 * value / ((1 << BitsOf(name)) - 1)));
      ASSERT_EQ(image.pixel(x, y), qRgb(level, level, level)) << name << " pixel " << x << "," << y;
    }
  }
}

// Range leaves out its end, so the last index is size - 1. The index makes the test's name because
// GoogleTest takes just letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(EveryFormat, RenderFormatTest, ::testing::Range(0, static_cast<int>(HandMadeTiles().size())),
                         [](const auto& Info) { return "Format" + std::to_string(Info.param); });

// The 4 bpp tile in the palette: from the palette archive, and from a file
// whose colours begin at an offset, give the same picture.
TEST_F(ViewCommandTest, RenderDrawsInAPaletteFromAnArchiveOrAFile) {
  // Four bytes of other data in front put the first colour at offset 0x4, the offset named after
  // the colon below.
  std::vector<uint8_t> file = Text("junk");
  const std::vector<uint8_t> palette = HandMadePaletteBytes();
  file.insert(file.end(), palette.begin(), palette.end());
  WriteFile(PathOf("palette.bin"), file);

  // Without --bpp the tile is drawn as 4 bpp, which is why archive 2 is compared with the tile
  // named "4" further down.
  const TRun fromArchive = Run(Args({"render", "game.smc", "2", "-o", "archive.png", "--palette", "6"}));
  ASSERT_EQ(fromArchive.Status, 0) << fromArchive.Err.toStdString();
  const TRun fromFile = Run(Args({"render", "game.smc", "2", "-o", "file.png", "--palette-file", "palette.bin:0x4"}));
  ASSERT_EQ(fromFile.Status, 0) << fromFile.Err.toStdString();

  const QImage image(PathOf("archive.png"));
  ASSERT_EQ(image.size(), QSize(16 * 8, 8));  // 16 tiles a row by default
  const THandMadeTile& tile = HandMadeTile("4");
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(image.pixel(x, y), HandMadePalette()[static_cast<std::size_t>(PixelOf(tile.Rows[static_cast<std::size_t>(y)], x))].Argb);
  EXPECT_EQ(image.pixel(8, 0), HandMadePalette()[0].Argb);  // the empty cells
  EXPECT_EQ(QImage(PathOf("file.png")), image);

  // From offset 2 on, colour v is the palette's colour v + 1.
  const TRun shifted = Run(Args({"render", "game.smc", "0", "-o", "shifted.png", "--bpp", "1", "--palette", "006:2"}));
  ASSERT_EQ(shifted.Status, 0) << shifted.Err.toStdString();
  const QImage one(PathOf("shifted.png"));
  EXPECT_EQ(one.pixel(0, 0), HandMadePalette()[2].Argb);
  EXPECT_EQ(one.pixel(1, 0), HandMadePalette()[1].Argb);
}

TEST_F(ViewCommandTest, RenderSkipsTheOffsetAndReadsAStoredStream) {
  // The 8 bpp linear tile from byte 8: its second row comes first, and the
  // missing last row is 0.
  const TRun run = Run(Args({"render", "game.smc", "4", "-o", "out.png", "--bpp", "8l", "--offset", "8", "--columns", "1"}));
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  const QImage image(PathOf("out.png"));
  ASSERT_EQ(image.size(), QSize(8, 8));
  // In grey at 8 bpp the red part equals the byte drawn. Pixel (0,0) is byte 8; pixel (7,6) is
  // byte 8 + 6 * 8 + 7 = 63, the tile's last; pixel (7,7) would be byte 71, beyond the data, and
  // is filled with 0.
  EXPECT_EQ(qRed(image.pixel(0, 0)), 0x10);
  EXPECT_EQ(qRed(image.pixel(7, 6)), 0xFF);
  EXPECT_EQ(qRed(image.pixel(7, 7)), 0);

  // --stored draws the stream itself: 8 + 1 flag byte per 8 literals, 2 tiles of 1 bpp.
  const TRun stored = Run(Args({"render", "game.smc", "7", "-o", "stored.png", "--bpp", "1", "--stored", "--columns", "4"}));
  ASSERT_EQ(stored.Status, 0) << stored.Err.toStdString();
  const QImage bits(PathOf("stored.png"));
  ASSERT_EQ(bits.size(), QSize(32, 8));
  // A 1 bpp row is one byte with bit 7 at the left, so bit 3 falls on x = 4, while x = 3 is bit 4,
  // which is clear in 0x09.
  EXPECT_EQ(qRed(bits.pixel(4, 0)), 255);  // 0x09: bits 3 and 0
  EXPECT_EQ(qRed(bits.pixel(3, 0)), 0);
  EXPECT_EQ(qRed(bits.pixel(8, 0)), 0);    // the second tile is colour 0 throughout
}

// The 64 bytes of the 8 bpp tile from byte 24 as five 1 bpp tiles in 16x16
// blocks, four cells a row: tiles 0-3 fill the first block, tile 4 the top
// left of the second, and the block's other cells are colour 0.
TEST_F(ViewCommandTest, RenderPlacesTilesIn16x16Blocks) {
  const TRun run = Run(Args({"render", "game.smc", "3", "-o", "out.png", "--bpp", "1", "--offset", "24", "--columns", "4",
                             "--arrange", "16x16"}));
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  const QImage image(PathOf("out.png"));
  ASSERT_EQ(image.size(), QSize(32, 16));
  const std::vector<uint8_t>& bytes = HandMadeTile("8").Bytes;
  // Indexed by cell row, then cell column; -1 marks a cell without a tile. Within a block the
  // tiles run left to right, then down, so tile 2 lies under tile 0 and not after tile 1.
  const int tileOfCell[2][4] = {{0, 1, 4, -1}, {2, 3, -1, -1}};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      const int tile = tileOfCell[y / 8][x / 8];
      // The shift binds tighter than the mask, so one bit is taken from the row's byte. The last
      // row of tile 4 reads byte 24 + 32 + 7 = 63, the end of the 64 bytes.
      const int bit = tile < 0 ? 0 : bytes[static_cast<std::size_t>(24 + 8 * tile + y % 8)] >> (7 - x % 8) & 1;
      ASSERT_EQ(image.pixel(x, y), bit ? qRgb(255, 255, 255) : qRgb(0, 0, 0)) << x << "," << y;
    }
  }
}

TEST_F(ViewCommandTest, DumpPrintsTheUnpackedOrTheStoredBytes) {
  const TRun run = Run(Args({"dump", "game.smc", "007"}));
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  // A short line is padded with blanks so that its text column stands where a full line of 16
  // bytes has it.
  EXPECT_EQ(run.Out, QStringLiteral("000000: 61 62 63 61 62 63 61 62 63                       abcabcabc\n"));
  EXPECT_TRUE(run.Err.isEmpty());

  const TRun stored = Run(Args({"dump", "--stored", "game.smc", "7"}));
  ASSERT_EQ(stored.Status, 0) << stored.Err.toStdString();
  EXPECT_EQ(stored.Out, QStringLiteral("000000: 09 00 07 61 62 63 00 30                          ...abc.0\n"));

  // Of the palette's bytes, 0x20 prints as itself: the second line's text begins with that blank,
  // after the two that separate the columns.
  const TRun palette = Run(Args({"dump", "game.smc", "6"}));
  EXPECT_EQ(palette.Out, QStringLiteral("000000: 00 00 1f 00 e0 03 00 7c ff 7f ff ff 01 00 10 00  .......|........\n"
                                        "000010: 20 00 00 04 0f 00 ef 3d 42 08 03 0c 60 00 1e 78   ......=B...`..x\n"));
  // Dumping an empty archive succeeds without printing even an offset, while render refuses the
  // same archive with status 1.
  const TRun empty = Run(Args({"dump", "game.smc", "8"}));
  EXPECT_EQ(empty.Status, 0);
  EXPECT_TRUE(empty.Out.isEmpty());
}

// In the table below, status 2 goes with a command line that cannot be carried out, such as a bad
// option value or archive number, and status 1 with files or archives whose content, or absence,
// prevents the picture.
struct TRefusal {
  const char* Name;
  QStringList Arguments;
  int Status;
  const char* FirstLine;  // of stderr
};

class RefusalTest : public ViewCommandTest, public ::testing::WithParamInterface<TRefusal> {};

TEST_P(RefusalTest, WritesNothing) {
  // From offset 3 this file has three bytes left, one whole colour and a spare byte, hence the "1
  // colours" in the PaletteFileTooShort message.
  WriteFile(PathOf("short.bin"), Bytes({1, 2, 3, 4, 5, 6}));
  const TRefusal& refusal = GetParam();
  const TRun run = Run(refusal.Arguments);
  EXPECT_EQ(run.Status, refusal.Status);
  QString firstLine = QString::fromUtf8(refusal.FirstLine);
#ifdef Q_OS_WIN
  // The expected text is changed to the system's own wording for the error; rows that don't
  // contain the phrase pass through unchanged.
  firstLine.replace(QStringLiteral("No such file or directory"), SystemErrorText(2));  // ERROR_FILE_NOT_FOUND
#endif
  // Further lines on stderr are allowed and not compared. Lines has already turned CR LF into LF,
  // so no CR is left at the end of this one.
  EXPECT_EQ(run.Err.section(u'\n', 0, 0), firstLine);
  EXPECT_TRUE(run.Out.isEmpty());
  // The folder is new for each row, so an out.png found here could come from nothing but the
  // refused run.
  EXPECT_FALSE(FileExists(PathOf("out.png")));
}

// The numbers in the messages follow from the sample data: the palette's 32 bytes from offset 2
// hold (32 - 2) / 2 = 15 colours, one short of 4 bpp's 16, and archive 7 unpacks to 9 bytes, so
// offset 9 is the first with nothing behind it. Changing SampleArchives means changing these rows
// too.
INSTANTIATE_TEST_SUITE_P(
    RenderAndDump, RefusalTest,
    ::testing::Values(
        TRefusal{"NoSuchArchive", Args({"render", "game.smc", "9", "-o", "out.png"}), 2,
                 "brimholt-archive: no archive 9 in \"game.smc\": it has 9 archives, numbered from 000"},
        TRefusal{"NoSuchPaletteArchive", Args({"render", "game.smc", "0", "-o", "out.png", "--palette", "9:0"}), 2,
                 "brimholt-archive: no archive 9 in \"game.smc\": it has 9 archives, numbered from 000"},
        TRefusal{"DumpOfNoSuchArchive", Args({"dump", "game.smc", "x"}), 2,
                 "brimholt-archive: no archive x in \"game.smc\": it has 9 archives, numbered from 000"},
        TRefusal{"PaletteTooShort", Args({"render", "game.smc", "2", "-o", "out.png", "--palette", "6:2"}), 1,
                 "brimholt-archive: the palette holds 15 colours from offset 2; 4 bpp needs 16; nothing was written"},
        TRefusal{"PaletteFileTooShort", Args({"render", "game.smc", "1", "-o", "out.png", "--bpp", "2", "--palette-file", "short.bin:0x3"}), 1,
                 "brimholt-archive: the palette holds 1 colours from offset 3; 2 bpp needs 4; nothing was written"},
        TRefusal{"PaletteFileMissing", Args({"render", "game.smc", "1", "-o", "out.png", "--palette-file", "nosuch.bin"}), 1,
                 "brimholt-archive: Unable to open file \"nosuch.bin\": No such file or directory"},
        TRefusal{"OffsetAtTheEnd", Args({"render", "game.smc", "7", "-o", "out.png", "--offset", "9"}), 1,
                 "brimholt-archive: archive 007 shows 9 bytes: offset 9 leaves nothing to draw; nothing was written"},
        TRefusal{"EmptyArchive", Args({"render", "game.smc", "8", "-o", "out.png"}), 1,
                 "brimholt-archive: archive 008 is empty: there is nothing to draw; nothing was written"},
        TRefusal{"UnknownFormat", Args({"render", "game.smc", "0", "-o", "out.png", "--bpp", "5"}), 2,
                 "brimholt-archive: --bpp takes 1, 2, 3, 4, 8 or 8l, not \"5\""},
        TRefusal{"UnknownArrangement", Args({"render", "game.smc", "0", "-o", "out.png", "--arrange", "16X16"}), 2,
                 "brimholt-archive: --arrange takes 8x8 or 16x16, not \"16X16\""},
        TRefusal{"OddColumnsOfBlocks", Args({"render", "game.smc", "0", "-o", "out.png", "--arrange", "16x16", "--columns", "3"}), 2,
                 "brimholt-archive: --columns must be even with --arrange 16x16, not 3"},
        TRefusal{"NoColumns", Args({"render", "game.smc", "0", "-o", "out.png", "--columns", "0"}), 2,
                 "brimholt-archive: --columns takes a number from 1 to 64, not \"0\""},
        TRefusal{"TooManyColumns", Args({"render", "game.smc", "0", "-o", "out.png", "--columns", "65"}), 2,
                 "brimholt-archive: --columns takes a number from 1 to 64, not \"65\""},
        TRefusal{"ZoomTooLarge", Args({"render", "game.smc", "0", "-o", "out.png", "--zoom", "9"}), 2,
                 "brimholt-archive: --zoom takes a number from 1 to 8, not \"9\""},
        TRefusal{"OffsetNotANumber", Args({"render", "game.smc", "0", "-o", "out.png", "--offset", "-1"}), 2,
                 "brimholt-archive: --offset: \"-1\" is not a number"},
        TRefusal{"TwoPalettes", Args({"render", "game.smc", "0", "-o", "out.png", "--palette", "6", "--palette-file", "short.bin"}), 2,
                 "brimholt-archive: --palette and --palette-file exclude each other"},
        TRefusal{"NoOutput", Args({"render", "game.smc", "0"}), 2, "brimholt-archive: -o OUT.png is required"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
