// `find`, `text` and `replace --table / --offset` run as processes: the hit
// lines and their statuses, a script read out and written back, and the
// refusals that write nothing.
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "document/archivesearch.h"
#include "system/platformfiles.h"
#include "support/greedystream.h"
#include "support/qtfiles.h"
#include "support/literalstream.h"
#include "support/romimagebuilder.h"
#include "programlines.h"

using namespace qttest;
using namespace romtest;
using clitest::Args;
using clitest::Lines;
using clitest::RunProgram;
using clitest::TRun;

namespace {

// Letters a-z from 0x80, a space, "he" as one code too, an end code and a
// line-break code.
constexpr char TableFile[] =
    "80=a\n81=b\n82=c\n83=d\n84=e\n85=f\n86=g\n87=h\n88=i\n89=j\n8A=k\n8B=l\n8C=m\n8D=n\n8E=o\n8F=p\n"
    "90=q\n91=r\n92=s\n93=t\n94=u\n95=v\n96=w\n97=x\n98=y\n99=z\nA0= \nA1=he\n/00=<end>\n*01\n";

// "the hero" by the table, "he" once as its one code and once as h and e,
// then the end code, "no", a line break and a byte without an entry.
const std::vector<uint8_t> ScriptBytes = Bytes({0x93, 0xA1, 0xA0, 0x87, 0x84, 0x91, 0x8E, 0x00, 0x8D, 0x8E, 0x01, 0x7F});
// "the hero<end>" twice, as encoding its text gives it: "he" as its one code.
const std::vector<uint8_t> EncodedBytes =
    Bytes({0x93, 0xA1, 0xA0, 0xA1, 0x91, 0x8E, 0x00, 0x93, 0xA1, 0xA0, 0xA1, 0x91, 0x8E, 0x00});


class FindCommandTest : public ::testing::Test {
 protected:
  QTemporaryDir Dir;
  std::vector<uint8_t> Image;

  void SetUp() override {
    // 000: a stream of text; 001: raw bytes whose first word is 0; 002: a
    // stream of bytes in the table's encoding; 003: a literal stream of the
    // same.
    Image = ImageWithArchives({{.Bytes = GreedyStream(Text("the hero rests; the hero wakes"))},
                               {.Bytes = Bytes({0, 0, 'h', 'e', 'r', 'o'}), .Raw = true},
                               {.Bytes = GreedyStream(ScriptBytes)},
                               {.Bytes = LiteralStream(EncodedBytes)}});
    WriteFile(PathOf("game.smc"), Image);
    WriteFile(PathOf("game.tbl"), Text(TableFile));
  }

  TRun Run(const QStringList& Arguments) { return RunProgram(Arguments, Dir.path()); }

  QString PathOf(const char* Name) const { return Dir.filePath(QString::fromLatin1(Name)); }

  // The bytes archive Index of the image file Name shows, and whether they are its stored ones.
  TSearchedBytes ShownIn(const char* Name, uint16_t Index) const {
    return SearchedBytes(Loaded(ReadFile(PathOf(Name))), Index, false);
  }
};

TEST_F(FindCommandTest, PrintsALineAHitInOrderWithItsBytes) {
  const TRun run = Run(Args({"find", "game.smc", "hero"}));
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.isEmpty());
  EXPECT_EQ(run.Out,
            QStringLiteral("000 +0x0004: 68 65 72 6f 20 72 65 73 74 73 3b 20 74 68 65 20  hero rests; the \n"
                           "000 +0x0014: 68 65 72 6f 20 77 61 6b 65 73                    hero wakes\n"
                           "001 +0x0002: 68 65 72 6f                                      hero\n"));
}

struct TFindRun {
  const char* Name;
  QStringList Arguments;
  int Status;
  const char* Out;
  const char* FirstErrLine = "";
};

class FindRunTest : public FindCommandTest, public ::testing::WithParamInterface<TFindRun> {};

TEST_P(FindRunTest, PrintsAndExitsAsGrep) {
  const TFindRun& c = GetParam();
  const TRun run = Run(c.Arguments);
  EXPECT_EQ(run.Status, c.Status);
  EXPECT_EQ(run.Out, QString::fromUtf8(c.Out));
  QString firstLine = QString::fromUtf8(c.FirstErrLine);
#ifdef Q_OS_WIN
  firstLine.replace(QStringLiteral("No such file or directory"), SystemErrorText(2));  // ERROR_FILE_NOT_FOUND
#endif
  EXPECT_EQ(run.Err.section(u'\n', 0, 0), firstLine);
}

INSTANTIATE_TEST_SUITE_P(
    Find, FindRunTest,
    ::testing::Values(
        TFindRun{"Json", Args({"find", "game.smc", "hero", "--json"}), 0,
                 "[{\"archive\":0,\"offset\":4,\"stored\":false},{\"archive\":0,\"offset\":20,\"stored\":false},"
                 "{\"archive\":1,\"offset\":2,\"stored\":true}]\n"},
        TFindRun{"JsonWithoutHits", Args({"find", "game.smc", "villain", "--json"}), 1, "[]\n"},
        TFindRun{"Quiet", Args({"find", "-q", "game.smc", "hero"}), 0, ""},
        TFindRun{"QuietWithoutHits", Args({"find", "game.smc", "villain", "--quiet"}), 1, ""},
        TFindRun{"WithoutHits", Args({"find", "game.smc", "villain"}), 1, ""},
        // The stored bytes: only the raw archive begins with 00 00.
        TFindRun{"Stored", Args({"find", "game.smc", "--stored", "--hex", "00 00 ?? 65", "--json"}), 0,
                 "[{\"archive\":1,\"offset\":0,\"stored\":true}]\n"},
        TFindRun{"Table", Args({"find", "game.smc", "the hero", "--table", "game.tbl"}), 0,
                 "002 +0x0000: 93 a1 a0 87 84 91 8e 00 8d 8e 01 7f              ............\n"
                 "003 +0x0000: 93 a1 a0 a1 91 8e 00 93 a1 a0 a1 91 8e 00        ..............\n"
                 "003 +0x0007: 93 a1 a0 a1 91 8e 00                             .......\n"},
        // "he" as one code or two: each encoding, one hit.
        TFindRun{"TableBothEncodings", Args({"find", "game.smc", "he", "--table", "game.tbl", "--json"}), 0,
                 "[{\"archive\":2,\"offset\":1,\"stored\":false},{\"archive\":2,\"offset\":3,\"stored\":false},"
                 "{\"archive\":3,\"offset\":1,\"stored\":false},{\"archive\":3,\"offset\":3,\"stored\":false},"
                 "{\"archive\":3,\"offset\":8,\"stored\":false},{\"archive\":3,\"offset\":10,\"stored\":false}]\n"},
        TFindRun{"Relative", Args({"find", "game.smc", "hero", "--relative"}), 0,
                 "000 +0x0004: a=0x61 68 65 72 6f 20 72 65 73 74 73 3b 20 74 68 65 20  hero rests; the \n"
                 "000 +0x0014: a=0x61 68 65 72 6f 20 77 61 6b 65 73                    hero wakes\n"
                 "001 +0x0002: a=0x61 68 65 72 6f                                      hero\n"
                 "002 +0x0003: a=0x80 87 84 91 8e 00 8d 8e 01 7f                       .........\n"},
        // A word in capitals tells the code of A: here where a lies in ASCII.
        TFindRun{"RelativeJson", Args({"find", "game.smc", "HERO", "--relative", "--json"}), 0,
                 "[{\"archive\":0,\"base\":97,\"offset\":4,\"stored\":false},{\"archive\":0,\"base\":97,\"offset\":20,\"stored\":false},"
                 "{\"archive\":1,\"base\":97,\"offset\":2,\"stored\":true},{\"archive\":2,\"base\":128,\"offset\":3,\"stored\":false}]\n"},
        TFindRun{"Unencodable", Args({"find", "game.smc", "h\xC3\xA9ro", "--table", "game.tbl"}), 2, "",
                 "brimholt-archive: the table cannot encode \"\xC3\xA9\""},
        TFindRun{"RelativeTooShort", Args({"find", "game.smc", "he", "--relative"}), 2, "",
                 "brimholt-archive: a relative search takes a word of at least 3 letters, all of one case"},
        TFindRun{"NotHex", Args({"find", "game.smc", "--hex", "6g"}), 2, "",
                 "brimholt-archive: \"6g\" is not a byte: bytes are two hexadecimal digits or ??"},
        TFindRun{"TwoKinds", Args({"find", "game.smc", "abc", "--hex", "--relative"}), 2, "",
                 "brimholt-archive: --hex, --relative and --table exclude each other"},
        TFindRun{"NoRom", Args({"find", "none.smc", "hero"}), 2, "",
                 "brimholt-archive: Unable to open file \"none.smc\": No such file or directory"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(FindCommandTest, TextThenReplaceByTheTableLeavesTheArchive) {
  const TRun text = Run(Args({"text", "game.smc", "2", "--table", "game.tbl", "-o", "script.txt"}));
  ASSERT_EQ(text.Status, 0) << text.Err.toStdString();
  // The longest bytes at each position; a byte without an entry as <$XX>.
  EXPECT_EQ(ReadFile(PathOf("script.txt")), Text("the hero<end>\nno\n<$7F>"));
  const TRun part = Run(Args({"text", "game.smc", "3", "--table", "game.tbl", "--offset", "0x3", "--length", "5"}));
  EXPECT_EQ(part.Out, QStringLiteral("hero<end>\nt"));

  // Written back, the archive holds what encoding the text gives: "he" as one code.
  const TRun back = Run(Args({"replace", "game.smc", "2", "script.txt", "--table", "game.tbl", "-o", "once.smc"}));
  ASSERT_EQ(back.Status, 0) << back.Err.toStdString();
  const TSearchedBytes once = ShownIn("once.smc", 2);
  EXPECT_FALSE(once.Stored);
  EXPECT_EQ(once.Bytes, Bytes({0x93, 0xA1, 0xA0, 0xA1, 0x91, 0x8E, 0x00, 0x8D, 0x8E, 0x01, 0x7F}));

  // Bytes that are already what their text encodes to stay as they are,
  // their literal stream not compressed again.
  const TRun same = Run(Args({"text", "game.smc", "3", "--table", "game.tbl", "-o", "same.txt"}));
  EXPECT_EQ(ReadFile(PathOf("same.txt")), Text("the hero<end>\nthe hero<end>\n"));
  const TRun kept = Run(Args({"replace", "game.smc", "3", "same.txt", "--table", "game.tbl", "-o", "same.smc"}));
  ASSERT_EQ(kept.Status, 0) << kept.Err.toStdString();
  EXPECT_EQ(ReadFile(PathOf("same.smc")), Image);
}

TEST_F(FindCommandTest, AnEditedScriptGivesTheTablesBytesAndKeepsTheKind) {
  // An editor's line break at the end is left out; "he" is encoded as its one code.
  WriteFile(PathOf("script.txt"), Text("the heroes<end>\r\nno\n<$7F>\n"));
  const TRun run = Run(Args({"replace", "game.smc", "002", "script.txt", "--table", "game.tbl", "-o", "out.smc"}));
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  const TSearchedBytes shown = ShownIn("out.smc", 2);
  EXPECT_FALSE(shown.Stored);  // still a stream
  EXPECT_EQ(shown.Bytes, Bytes({0x93, 0xA1, 0xA0, 0xA1, 0x91, 0x8E, 0x84, 0x92, 0x00, 0x8D, 0x8E, 0x01, 0x7F}));

  // The raw archive stays raw, overwritten from offset 2, longer by a byte.
  WriteFile(PathOf("raw.txt"), Text("zeros"));
  const TRun raw = Run(Args({"replace", "game.smc", "1", "raw.txt", "--table", "game.tbl", "--offset", "2", "-o", "raw.smc"}));
  ASSERT_EQ(raw.Status, 0) << raw.Err.toStdString();
  const TSearchedBytes rawShown = ShownIn("raw.smc", 1);
  EXPECT_TRUE(rawShown.Stored);
  EXPECT_EQ(rawShown.Bytes, Bytes({0, 0, 0x99, 0x84, 0x91, 0x8E, 0x92, 0}));  // the pad byte behind
}

TEST_F(FindCommandTest, ReplaceAtAnOffsetKeepsTheRestOfTheArchive) {
  WriteFile(PathOf("patch.bin"), Text("HERO"));
  const TRun run = Run(Args({"replace", "game.smc", "0", "patch.bin", "--offset", "20", "-o", "out.smc"}));
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(ShownIn("out.smc", 0).Bytes, Text("the hero rests; the HERO wakes"));

  const TRun beyond = Run(Args({"replace", "game.smc", "0", "patch.bin", "--offset", "31", "-o", "beyond.smc"}));
  EXPECT_EQ(beyond.Status, 1);
  EXPECT_EQ(beyond.Err, QStringLiteral("brimholt-archive: archive 000 shows 30 bytes: offset 31 lies beyond them; "
                                       "nothing was written\n"));
  EXPECT_FALSE(FileExists(PathOf("beyond.smc")));
}

// New bytes at an offset of a padded raw archive, reaching its last stored
// byte: that byte is data unless it can be the pad byte, so "Q" written over
// the pad byte's place is kept, and the archive holds six bytes of data and
// no pad.
TEST_F(FindCommandTest, ReplaceAtAnOffsetOfAPaddedArchiveKeepsALastByteThatIsData) {
  WriteFile(PathOf("padded.smc"), ImageWithArchives({{.Bytes = Bytes({0, 0, 'a', 'b', 'c', 0xEE}), .Padded = true, .Raw = true},
                                                     {.Bytes = GreedyStream(Text("behind"))}}));
  WriteFile(PathOf("q.bin"), Text("Q"));
  const TRun run = Run(Args({"replace", "padded.smc", "0", "q.bin", "--offset", "5", "--raw", "-o", "out.smc"}));
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  const TRomImage out = Loaded(ReadFile(PathOf("out.smc")));
  EXPECT_TRUE(out.Archives()[0].IsRaw);
  EXPECT_FALSE(out.Archives()[0].IsPadded);
  EXPECT_EQ(SearchedBytes(out, 0, false).Bytes, Bytes({0, 0, 'a', 'b', 'c', 'Q'}));
  EXPECT_EQ(SearchedBytes(out, 1, false).Bytes, Text("behind"));
}

struct TTextRefusal {
  const char* Name;
  const char* Table;
  const char* Script;  // null: the text command
  const char* Err;
};

class TextRefusalTest : public FindCommandTest, public ::testing::WithParamInterface<TTextRefusal> {};

TEST_P(TextRefusalTest, NamesThePlaceAndWritesNothing) {
  const TTextRefusal& c = GetParam();
  WriteFile(PathOf("t.tbl"), Text(c.Table));
  QStringList arguments = Args({"text", "game.smc", "2", "--table", "t.tbl", "-o", "out.txt"});
  if (c.Script) {
    WriteFile(PathOf("s.txt"), Text(c.Script));
    arguments = Args({"replace", "game.smc", "2", "s.txt", "--table", "t.tbl", "-o", "out.txt"});
  }
  const TRun run = Run(arguments);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, QString::fromUtf8(c.Err) + u'\n');
  EXPECT_FALSE(FileExists(PathOf("out.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, TextRefusalTest,
    ::testing::Values(
        TTextRefusal{"DuplicateBytes", "80=a\n\n81=b\n80=c\n", nullptr, "brimholt-archive: t.tbl:4: bytes 80 already at line 1"},
        TTextRefusal{"NotAnEntry", "80=a\nhello\n", nullptr, "brimholt-archive: t.tbl:2:1: not a hexadecimal digit or '='"},
        TTextRefusal{"ScriptUnmappable", TableFile, "the hero\nto!", "brimholt-archive: s.txt:2:3: no table entry for \"!\""},
        TTextRefusal{"ScriptLineBreak", "80=a\n", "a\na", "brimholt-archive: s.txt:1:2: a line break, but the table has no line-break code"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
