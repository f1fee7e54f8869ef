// What the command line makes of a file that is not an image of the game,
// and of an image behind a copier's header.
#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <random>

#include "patch/bpspatch.h"
#include "programlines.h"
#include "support/greedystream.h"
#include "support/manifestfiles.h"
#include "support/qtfiles.h"
#include "support/romimagebuilder.h"

using namespace qttest;
using namespace romtest;
using clitest::Args;
using clitest::TRun;

namespace {

// A cartridge-like image: compressed, raw and padded archives in whole banks.
std::vector<uint8_t> DemoImage() {
  // The third archive starts as a compressed stream whose length isn't fixed here, so its parity
  // is looked at below before it is stored.
  const std::vector<uint8_t> odd = GreedyStream(Text("an odd stream, an odd stream!"));
  std::vector<uint8_t> padded = odd;
  if (padded.size() % 2) padded.push_back(0);
  // Padded has to agree with the push_back above: the zero byte is there exactly when the stream's
  // own length is odd, and a stream of even length goes in unpadded. The cases further down rely
  // on this layout: three archives, the first at 0x30010 behind four directory words, the second
  // at 0x30021.
  return InWholeBanks(ImageWithArchives({{.Bytes = GreedyStream(Text("hello hello hello hello world"))},
                                         {.Bytes = Text("raw bytes"), .Raw = true},
                                         {.Bytes = padded, .Padded = odd.size() % 2 == 1}},
                                        0x2000));
}

std::vector<uint8_t> RandomFile(std::size_t Length) {
  // A fixed seed makes the file the same on every run, since the standard lays down the sequence
  // of mt19937. The cast keeps the low eight bits of each number.
  std::mt19937 random(35);
  std::vector<uint8_t> bytes(Length);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// Each test gets its own folder, image and header, so files written by one test are not there for
// the next. The command runs with the folder as its working directory, which is why arguments are
// bare names while the test itself reads and writes through PathOf.
class ImageCheckTest : public ::testing::Test {
 protected:
  QTemporaryDir Dir;
  std::vector<uint8_t> Image = DemoImage();
  // A header put before no bytes at all is the header alone. Its bytes are not zeros, so a header
  // that was lost, blanked or made anew shows up when a written file is compared with Headered.
  std::vector<uint8_t> Header = WithCopierHeader({}, 0x40, true);  // 512 bytes counting up

  QString PathOf(const QString& Name) const { return Dir.filePath(Name); }
  TRun Run(const QStringList& Arguments) { return clitest::RunProgram(Arguments, Dir.path()); }
  std::vector<uint8_t> Headered(const std::vector<uint8_t>& Bytes) const {
    std::vector<uint8_t> file = Header;
    file.insert(file.end(), Bytes.begin(), Bytes.end());
    return file;
  }
};

TEST_F(ImageCheckTest, EachFileIsToldForWhatItIs) {
  const std::vector<uint8_t> demo = Image;
  // Sets one big-endian directory word in a fresh copy, so the cases don't add up. Word N is the
  // start of archive N, counted from DirectoryBase, and word 3, behind the three starts, is the
  // end of the last archive: 0x80000 there means 0x30000 + 0x80000 = 0xB0000.
  const auto withWord = [&](std::size_t Word, uint32_t Value) {
    std::vector<uint8_t> image = demo;
    PutBE32(image, DirectoryBase + 4 * Word, Value);
    return image;
  };
  std::vector<uint8_t> cut = demo;
  // Six bytes leave word 0 whole and word 1 cut in half. The message expected below still knows of
  // three archives, whose four words would end at 0x30010.
  cut.resize(DirectoryBase + 6);
  const struct {
    const char* Name;
    std::vector<uint8_t> File;
    const char* Reason;  // nullptr: an image of the game; "" any reason
    const char* HeaderLine;
  } cases[] = {
      {"the demo image", demo, nullptr, ""},
      {"behind a header of zeros", WithCopierHeader(demo), nullptr, "Header: 512 bytes\n"},
      {"behind a header of other bytes", WithCopierHeader(demo, 0x80, true), nullptr, "Header: 512 bytes\n"},
      {"an empty file", {}, nullptr, ""},
      {"a random file", RandomFile(300000), "", ""},
      {"a text file", Text("root:x:0:0:root:/root:/bin/sh\n"), "the file ends at 0x1E, before the directory at 0x30000",
       ""},
      {"cut inside the directory", cut, "the directory of 3 archives ends at 0x30010, past the end of the file (0x30006)",
       ""},
      {"offsets that go back", withWord(2, 0x12), "archive 2 starts at 0x30012, before archive 1 (0x30021)", ""},
      {"the end past the file", withWord(3, 0x80000), "the archives end at 0xB0000, past the end of the file (0x38000)",
       ""},
  };
  WriteFile(PathOf(QStringLiteral("edit.bin")), Text("edit"));
  QDir(Dir.path()).mkdir(QStringLiteral("folder"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The replace of a plausible case may leave an out.smc behind, which would fail the check of a
    // later case that nothing was written.
    QFile::remove(PathOf(QStringLiteral("out.smc")));
    WriteFile(PathOf(QStringLiteral("rom.smc")), c.File);
    const TRun list = Run(Args({"list", "rom.smc"}));
    const TRun info = Run(Args({"info", "rom.smc"}));
    const TRun find = Run(Args({"find", "rom.smc", "hero"}));
    // Only the messages of find are compared. Its exit status tells whether there were hits, which
    // differs from case to case, whereas list and info end with 0 even when they warn.
    EXPECT_EQ(find.Err, list.Err);
    EXPECT_EQ(list.Status, 0);
    EXPECT_EQ(info.Status, 0);
    // The size is that of the whole file, so a header's 512 bytes are counted in it.
    const QString size = QStringLiteral("Size: %1 bytes\n").arg(QString::number(c.File.size()));
    if (!c.Reason) {
      EXPECT_EQ(list.Err, QString());
      // The three pieces are looked for as one run of text: with an empty HeaderLine, "Archives: "
      // has to follow the size directly, which also proves that no header is reported.
      EXPECT_TRUE(info.Out.contains(size + QString::fromLatin1(c.HeaderLine) + QStringLiteral("Archives: ")))
          << info.Out.toStdString();
      // A writer goes on: the image is one it may change.
      const TRun replace = Run(Args({"replace", "rom.smc", "0", "edit.bin", "-o", "out.smc"}));
      // The status is left open, as the replace may fail for a reason of its own, for instance on
      // the empty file. It just must not be turned away as no image.
      EXPECT_FALSE(replace.Err.contains(QStringLiteral("does not look like"))) << replace.Err.toStdString();
      continue;
    }
    const QString prefix = QStringLiteral("rom.smc does not look like a Brimholt image: ");
    // This has to hold before the reason is cut out below: without the prefix, section() would
    // return an empty string, and chopped(1) needs at least one character.
    ASSERT_TRUE(list.Err.startsWith(QStringLiteral("brimholt-archive: warning: ") + prefix)) << list.Err.toStdString();
    // For the random file the reason is taken from what list printed, without its line break. From
    // there on info and the writers are held to that same text.
    const QString reason = *c.Reason ? QString::fromLatin1(c.Reason) : list.Err.section(prefix, 1).chopped(1);
    EXPECT_EQ(list.Err, QStringLiteral("brimholt-archive: warning: ") + prefix + reason + u'\n');
    EXPECT_EQ(info.Err, list.Err);
    // The directory line stands directly behind the size, so none of the refused files is reported
    // as having a header.
    EXPECT_TRUE(info.Out.contains(size + QStringLiteral("Directory: not plausible (%1)\nArchives: ").arg(reason)))
        << info.Out.toStdString();
    // Refused before the archive number is looked at, and nothing is written.
    const QString refusal = QStringLiteral("brimholt-archive: ") + prefix + reason + u'\n';
    // Archive 99999 and missing.png don't exist, yet the refusal is the same for all three
    // writers, so the image is judged before the other arguments. The pack works in place, which
    // is why rom.smc itself is compared afterwards.
    for (const QStringList& writer : {Args({"replace", "rom.smc", "99999", "edit.bin", "-o", "out.smc"}),
                                      Args({"pack", "rom.smc", "folder", "--in-place", "--patch", "out.bps"}),
                                      Args({"import", "rom.smc", "99999", "missing.png", "-o", "out.smc"})}) {
      const TRun run = Run(writer);
      EXPECT_EQ(run.Status, 1) << writer.join(u' ').toStdString();
      EXPECT_EQ(run.Err, refusal);
      EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("out.smc"))));
      EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("out.bps"))));
      EXPECT_EQ(ReadFile(PathOf(QStringLiteral("rom.smc"))), c.File);
    }
  }
}

TEST_F(ImageCheckTest, InfoAsJsonTellsTheHeaderAndThePlausibility) {
  const struct {
    std::vector<uint8_t> File;
    int Header;
    const char* Reason;
  } cases[] = {
      {Headered(Image), 512, nullptr},
      {Image, 0, nullptr},
      {Text("text"), 0, "the file ends at 0x4, before the directory at 0x30000"},
  };
  for (const auto& c : cases) {
    WriteFile(PathOf(QStringLiteral("rom.smc")), c.File);
    const TRun run = Run(Args({"info", "--json", "rom.smc"}));
    ASSERT_EQ(run.Status, 0);
    const QJsonObject root = QJsonDocument::fromJson(run.Out.toUtf8()).object();
    EXPECT_EQ(root[QStringLiteral("size")], QJsonValue(static_cast<qint64>(c.File.size())));
    // A file without a header has the key too, with the value 0.
    EXPECT_EQ(root[QStringLiteral("header")], QJsonValue(c.Header));
    EXPECT_EQ(root[QStringLiteral("plausible")], QJsonValue(!c.Reason));
    // A plausible image must have no "reason" key at all: a const QJsonObject gives Undefined for
    // a missing key, which is not equal to a null value.
    EXPECT_EQ(root[QStringLiteral("reason")],
              c.Reason ? QJsonValue(QString::fromLatin1(c.Reason)) : QJsonValue(QJsonValue::Undefined));
  }
}

// The same steps on the image and on the image behind a header: the same
// lists and files, and every image written has the header in front.
TEST_F(ImageCheckTest, AHeaderedImageWorksAsTheImageBehindIt) {
  // Two folders let both files be called game.smc, so the names made from the image's name are the
  // same on both sides and can be compared.
  QDir(Dir.path()).mkpath(QStringLiteral("plain"));
  QDir(Dir.path()).mkpath(QStringLiteral("headered"));
  WriteFile(PathOf(QStringLiteral("plain/game.smc")), Image);
  WriteFile(PathOf(QStringLiteral("headered/game.smc")), Headered(Image));
  WriteFile(PathOf(QStringLiteral("edit.bin")), Text("a longer edit of archive one, to move those behind it"));

  for (const char* command : {"list", "diff"}) {
    SCOPED_TRACE(command);
    // For diff the second file is the plain image both times. Equal output then means that the
    // header doesn't count as a difference.
    const QStringList tail = std::string(command) == "diff" ? Args({"plain/game.smc"}) : QStringList();
    const TRun plain = Run(QStringList{QString::fromLatin1(command), QStringLiteral("plain/game.smc")} + tail);
    const TRun headered = Run(QStringList{QString::fromLatin1(command), QStringLiteral("headered/game.smc")} + tail);
    EXPECT_EQ(headered.Status, 0);
    EXPECT_EQ(headered.Out, plain.Out);
    EXPECT_EQ(headered.Err, QString());
  }

  ASSERT_EQ(Run(Args({"extract", "plain/game.smc", "-o", "plain/out", "-q"})).Status, 0);
  ASSERT_EQ(Run(Args({"extract", "headered/game.smc", "-o", "headered/out", "-q"})).Status, 0);
  auto extracted = FilesIn(PathOf(QStringLiteral("plain/out")));
  auto extractedBehindHeader = FilesIn(PathOf(QStringLiteral("headered/out")));
  EXPECT_EQ(extracted.size(), 7u);  // three archives, their unpacked copies, the manifest
  // The manifests record the same files and the same image; the stamps of
  // the files written differ.
  EXPECT_EQ(qttest::ManifestIn(PathOf(QStringLiteral("headered/out")), QStringLiteral("game.smc")),
            qttest::ManifestIn(PathOf(QStringLiteral("plain/out")), QStringLiteral("game.smc")));
  const QString manifestName = QStringLiteral("game.smc.manifest.json");
  // Each erase returns 1 if the manifest was there, so the sum of 2 proves that both folders had
  // one. What is left must be equal without exception.
  EXPECT_EQ(extracted.erase(manifestName) + extractedBehindHeader.erase(manifestName), 2u);
  EXPECT_EQ(extractedBehindHeader, extracted);

  // The order matters: replace reads game.smc and writes beside it, then pack changes game.smc
  // itself. The other way round, the .out file and the patch would start from the packed image and
  // no longer from Image.
  for (const char* folder : {"plain", "headered"}) {
    const QString rom = QStringLiteral("%1/game.smc").arg(QLatin1String(folder));
    const TRun replace = Run({QStringLiteral("replace"), rom, QStringLiteral("1"), QStringLiteral("edit.bin"),
                              QStringLiteral("-o"), rom + QStringLiteral(".out"), QStringLiteral("--patch"),
                              rom + QStringLiteral(".bps")});
    ASSERT_EQ(replace.Status, 0) << replace.Err.toStdString();
    EXPECT_EQ(replace.Err, std::string(folder) == "headered"
                               ? QStringLiteral("brimholt-archive: note: the 512-byte header of %1 is not part of the patch\n").arg(rom)
                               : QString());
    // An edit of the unpacked copy, put back in place.
    WriteFile(PathOf(QStringLiteral("%1/out/game.0000.dec.smc").arg(QLatin1String(folder))), Text("an edited file"));
    // The folder is the part of the path before the slash: "headered/game.smc" gives
    // "headered/out", the files extracted from that same image.
    const TRun pack = Run({QStringLiteral("pack"), rom, rom.section(u'/', 0, 0) + QStringLiteral("/out"),
                           QStringLiteral("--in-place"), QStringLiteral("-q")});
    ASSERT_EQ(pack.Status, 0) << pack.Err.toStdString();
    EXPECT_EQ(pack.Err, QString());  // the manifest's CRC is the image's, header or not
  }
  const std::vector<uint8_t> replaced = ReadFile(PathOf(QStringLiteral("plain/game.smc.out")));
  // Without this, and the same check on the packed image, commands that changed nothing would pass
  // the comparisons.
  ASSERT_NE(replaced, Image);
  EXPECT_EQ(ReadFile(PathOf(QStringLiteral("headered/game.smc.out"))), Headered(replaced));
  const std::vector<uint8_t> packed = ReadFile(PathOf(QStringLiteral("plain/game.smc")));
  ASSERT_NE(packed, Image);
  EXPECT_EQ(ReadFile(PathOf(QStringLiteral("headered/game.smc"))), Headered(packed));

  // The patch of the headered file is one between the images without it.
  const std::vector<uint8_t> patch = ReadFile(PathOf(QStringLiteral("headered/game.smc.bps")));
  EXPECT_EQ(patch, ReadFile(PathOf(QStringLiteral("plain/game.smc.bps"))));
  // Image has no header, so a patch that counted offsets from the start of the headered file would
  // not give the replaced image here.
  EXPECT_EQ(ApplyBpsPatch(patch, Image).Bytes, replaced);
  // And such a patch applies behind the header of a file, which stays.
  WriteFile(PathOf(QStringLiteral("fresh.smc")), Headered(Image));
  // A fresh copy is needed because headered/game.smc was packed in place above and is no longer
  // what the patch was made from.
  const TRun apply = Run(Args({"apply", "fresh.smc", "plain/game.smc.bps", "-o", "applied.smc"}));
  ASSERT_EQ(apply.Status, 0) << apply.Err.toStdString();
  EXPECT_EQ(ReadFile(PathOf(QStringLiteral("applied.smc"))), Headered(replaced));
}

// A patch may be what makes a file an image: apply neither warns nor refuses.
TEST_F(ImageCheckTest, ApplyTakesAFileThatIsNoImageYet) {
  std::vector<uint8_t> broken = Image;
  // Byte 12 is word 3 of the directory. The commands list and info warn about an image with this
  // same end, so the empty error output below is particular to apply.
  PutBE32(broken, DirectoryBase + 12, 0x80000);  // the end far past the file
  WriteFile(PathOf(QStringLiteral("broken.smc")), broken);
  WriteFile(PathOf(QStringLiteral("mend.bps")), CreateBpsPatch(broken, Image));
  const TRun run = Run(Args({"apply", "broken.smc", "mend.bps", "-o", "mended.smc"}));
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, QString());
  EXPECT_EQ(ReadFile(PathOf(QStringLiteral("mended.smc"))), Image);
}

// The patch checked with the patcher most hackers use, when FLIPS names it
// (/work/shared/peers/build-flips.sh builds one).
TEST_F(ImageCheckTest, APatchOfAHeaderedImageAppliesWithFlipsToTheImage) {
  const char* flips = std::getenv("FLIPS");
  // An unset and an empty variable both skip the test; GTEST_SKIP returns from it at once.
  if (!flips || !*flips) GTEST_SKIP() << "FLIPS names no Flips command line; the project's BPS applier checks the patch";
  WriteFile(PathOf(QStringLiteral("game.smc")), Headered(Image));
  WriteFile(PathOf(QStringLiteral("plain.smc")), Image);
  WriteFile(PathOf(QStringLiteral("edit.bin")), Text("an edit"));
  ASSERT_EQ(Run(Args({"replace", "game.smc", "2", "edit.bin", "-o", "out.smc", "--patch", "game.bps"})).Status, 0);
  QProcess process;
  process.setWorkingDirectory(Dir.path());
  process.start(QString::fromLocal8Bit(flips), Args({"--apply", "game.bps", "plain.smc", "flipped.smc"}));
  // False also when the program could not be started or is still running after a minute; the exit
  // code means something only once it has finished.
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString();
  const std::vector<uint8_t> out = ReadFile(PathOf(QStringLiteral("out.smc")));
  // Flips was given the image without a header, so the 512 header bytes of out.smc are left out
  // before the two are compared.
  EXPECT_EQ(ReadFile(PathOf(QStringLiteral("flipped.smc"))), std::vector<uint8_t>(out.begin() + 512, out.end()));
}

TEST_F(ImageCheckTest, WithoutHeaderDetectionTheFileIsReadAsItIs) {
  // The same kind of file passes as an image when the header is detected. Read as it is,
  // everything lies 512 bytes further on, so the bytes at 0x30000 of the file are those at 0x2FE00
  // of the image, ahead of its directory.
  WriteFile(PathOf(QStringLiteral("game.smc")), WithCopierHeader(Image));
  const TRun info = Run(Args({"info", "game.smc", "--no-header-detection"}));
  EXPECT_EQ(info.Status, 0);
  EXPECT_FALSE(info.Out.contains(QStringLiteral("Header:"))) << info.Out.toStdString();
  EXPECT_TRUE(info.Out.contains(QStringLiteral("Directory: not plausible ("))) << info.Out.toStdString();
  EXPECT_TRUE(info.Err.startsWith(QStringLiteral("brimholt-archive: warning: game.smc does not look like a Brimholt image: ")));
  // The image serves as its own replacement data: some existing file is enough, as the command is
  // refused for the image.
  const TRun replace = Run(Args({"replace", "game.smc", "0", "game.smc", "-o", "out.smc", "--no-header-detection"}));
  EXPECT_EQ(replace.Status, 1);
  EXPECT_TRUE(replace.Err.startsWith(QStringLiteral("brimholt-archive: game.smc does not look like"))) << replace.Err.toStdString();
}

}  // namespace
