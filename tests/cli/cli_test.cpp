// The command line run as a process: its output, its exit statuses, and the
// files it writes compared with what the window writes for the same steps.
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <random>

#include "codec/smallestencoder.h"
#include "codec/ucompressor.h"
#include "patch/bpspatch.h"
#include "patch/patchformat.h"
#include "support/specialfiles.h"
#include "document/replacement.h"
#include "system/platformfiles.h"
#include "support/greedystream.h"
#include "support/manifestfiles.h"
#include "programlines.h"
#include "support/windowfixture.h"

using clitest::Args;
using clitest::Lines;
using clitest::RunProgram;
using clitest::TRun;

namespace {

// Brings an odd length to an even one with a zero byte: 3 bytes become 4, 4 stay 4.
std::vector<uint8_t> Padded(std::vector<uint8_t> Bytes) {
  if (Bytes.size() % 2) Bytes.push_back(0);
  return Bytes;
}

// An image with a compressed archive, a raw one, a padded compressed one and
// one whose first word is 0, with spare room behind them.
std::vector<uint8_t> SampleImage(std::size_t Tail = 4096) {
  // Whether this stream has an odd length depends on the encoder, so the Padded flag below is
  // worked out from the same length that decides whether Padded() adds a byte.
  const std::vector<uint8_t> odd = GreedyStream(Text("an odd stream, an odd stream, an odd stream!"));
  // Tests below count on these four entries: archive 1 holds 12 bytes, archives 0 and 2 have
  // unpacked copies, and archive 3 has none although it is not marked raw.
  return ImageWithArchives({{.Bytes = GreedyStream(Text("hello hello hello hello world"))},
                            {.Bytes = Text("zz raw bytes"), .Raw = true},
                            {.Bytes = Padded(odd), .Padded = odd.size() % 2 == 1},
                            {.Bytes = Bytes({0x00, 0x00, 0x01, 0x02})}},
                           Tail);
}

class CommandLineTest : public WindowTest {
 protected:
  // A derived fixture that wants another image assigns Image before it calls this SetUp, because
  // SetUp writes Image to RomPath. A test that changes Image later has to write the file again
  // itself.
  QString RomPath;
  std::vector<uint8_t> Image = SampleImage();

  void SetUp() override {
    RomPath = PathOf(QStringLiteral("game.smc"));
    WriteFile(RomPath, Image);
  }

  // The program runs in the test's own folder, so the tests can name files relatively, and
  // messages and printed paths hold the short names.
  TRun Run(const QStringList& Arguments) { return RunProgram(Arguments, Dir.path()); }
  QString MakeFolder(const QString& Name) {
    QDir(Dir.path()).mkpath(Name);
    return PathOf(Name);
  }
};

// The window serves as the reference: it opens the same bytes under another name, and its rows,
// joined with spaces, followed by its status text must be what the command printed.
TEST_F(CommandLineTest, ListShowsTheWindowsRowsAndTotal) {
  const TRun run = Run({QStringLiteral("list"), QStringLiteral("game.smc")});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();

  OpenRom(Image, QStringLiteral("copy.smc"));
  QStringList expected;
  for (int row = 0; row < RowCount(); ++row) expected << RowTexts(row).join(u' ');
  expected << StatusText();
  EXPECT_EQ(run.Out, expected.join(u'\n') + u'\n');
  // The first archive starts 0x14 = 20 bytes after the directory's start at 0x30000: four bytes
  // for each of the four archives and four more.
  EXPECT_TRUE(run.Out.startsWith(QStringLiteral("000 0x030014 0x")));
  EXPECT_TRUE(run.Err.isEmpty());
}

// The expected values come from a TRomImage loaded from the same bytes in this process, so the
// test checks the command's JSON and not the reading of the directory.
TEST_F(CommandLineTest, ListAsJsonDescribesEveryArchive) {
  const TRun run = Run({QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("game.smc")});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  const QJsonObject root = QJsonDocument::fromJson(run.Out.toUtf8()).object();
  EXPECT_EQ(root[QStringLiteral("file")].toString(), QStringLiteral("game.smc"));
  EXPECT_EQ(root[QStringLiteral("size")].toInteger(), static_cast<qint64>(Image.size()));

  TRomImage rom;
  rom.Assign(Image);
  const int32_t total = rom.LoadArchives();
  EXPECT_EQ(root[QStringLiteral("total")].toInteger(), total);
  const QJsonArray archives = root[QStringLiteral("archives")].toArray();
  ASSERT_EQ(archives.size(), 4);
  // Archive 1 is raw. Archive 3 is not marked raw, but its first word is 0, and it does not count
  // as compressed either; so this value is not just the opposite of raw.
  const bool compressed[] = {true, false, true, false};
  for (int i = 0; i < 4; ++i) {
    const QJsonObject archive = archives[i].toObject();
    const TArchiveRecord& record = rom.Archives()[static_cast<std::size_t>(i)];
    EXPECT_EQ(archive[QStringLiteral("index")].toInteger(), i);
    EXPECT_EQ(archive[QStringLiteral("address")].toInteger(), record.Offset);
    EXPECT_EQ(archive[QStringLiteral("size")].toInteger(), record.Size);
    EXPECT_EQ(archive[QStringLiteral("firstWord")].toInteger(), record.FirstWord);
    EXPECT_EQ(archive[QStringLiteral("raw")], QJsonValue(record.IsRaw));
    EXPECT_EQ(archive[QStringLiteral("padded")], QJsonValue(record.IsPadded));
    EXPECT_EQ(archive[QStringLiteral("compressed")], QJsonValue(compressed[i])) << i;
  }
  // The loop only compares flags with the loaded record; this line ties one of them to what
  // SampleImage asked for.
  EXPECT_EQ(archives[1].toObject()[QStringLiteral("raw")], QJsonValue(true));
}

// Extracts the same image once by the command and once by the window, then compares the two
// folders byte for byte. The command makes its output folder itself, while the window's folder has
// to exist before the dialog can return it.
TEST_F(CommandLineTest, ExtractWritesWhatExtractAllWrites) {
  const TRun run = Run({QStringLiteral("extract"), QStringLiteral("game.smc"), QStringLiteral("-o"),
                        QStringLiteral("cli")});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();

  OpenRom(Image);
  // The scripted dialogs answer from queues, so an answer is pushed before the action that asks
  // for it is triggered.
  Dialogs.DirAnswers.push_back(MakeFolder(QStringLiteral("window")));
  Form().miExtractDecompressAll->trigger();

  auto written = FilesIn(PathOf(QStringLiteral("cli")));
  auto inWindow = FilesIn(PathOf(QStringLiteral("window")));
  // The manifests record the same files; the stamps of the files written differ.
  const QString manifestName = QStringLiteral("game.smc.manifest.json");
  EXPECT_EQ(qttest::ManifestIn(PathOf(QStringLiteral("cli")), QStringLiteral("game.smc")),
            qttest::ManifestIn(PathOf(QStringLiteral("window")), QStringLiteral("game.smc")));
  // erase returns how many entries it removed, so the sum of 2 proves that both folders had a
  // manifest, and takes the manifests out of the comparison that follows.
  EXPECT_EQ(written.erase(manifestName) + inWindow.erase(manifestName), 2u);
  EXPECT_EQ(written, inWindow);
  EXPECT_EQ(written.size(), 6u);  // four archives, two of them with unpacked copies
  EXPECT_EQ(written.at(QStringLiteral("game.0000.dec.smc")), Text("hello hello hello hello world"));
  // The folder gets the system's path delimiter.
#ifdef Q_OS_WIN
  const QString folder = QStringLiteral("cli\\");
#else
  const QString folder = QStringLiteral("cli/");
#endif
  // written no longer holds the manifest, which was erased above, so its line is added by hand.
  QStringList printed;
  for (const auto& [name, bytes] : written) printed << folder + name;
  printed << folder + manifestName;
  QStringList lines = run.Out.split(u'\n', Qt::SkipEmptyParts);
  // The manifest has to be the last line printed. This is checked before the sort, which loses the
  // order; the other lines are compared as a set.
  EXPECT_EQ(lines.constLast(), folder + manifestName);
  lines.sort();
  printed.sort();
  EXPECT_EQ(lines, printed);
}

TEST_F(CommandLineTest, ExtractOfNamedArchivesWritesOnlyThoseIntoTheWorkingFolder) {
  // An archive can be named with or without leading zeros. Archive 2 brings its unpacked copy
  // along; archive 1 is raw and yields one file here.
  const TRun run = Run({QStringLiteral("extract"), QStringLiteral("game.smc"), QStringLiteral("001"),
                        QStringLiteral("2")});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(run.Out, QStringLiteral("game.0001.smc\ngame.0002.smc\ngame.0002.dec.smc\ngame.smc.manifest.json\n"));
  EXPECT_EQ(FilesIn(Dir.path()).size(), 5u);  // the ROM, the three files and the manifest
  EXPECT_EQ(ManifestIn(Dir.path(), RomPath).Files,
            EntriesOf(Dir.path(), {"game.0001.smc", "game.0002.smc", "game.0002.dec.smc"}));
}

// A file that cannot be written ends the run; the files before it and the
// manifest listing exactly them are printed and stay.
TEST_F(CommandLineTest, AnExtractionThatFailsStillWritesItsManifest) {
  // A folder takes the name of the third archive's file, so opening that file for writing fails
  // after archives 0 and 1 were written.
  ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("out/game.0002.smc"))));
  const TRun run = Run(Args({"extract", "game.smc", "-o", "out"}));
  EXPECT_EQ(run.Status, 1);
#ifdef Q_OS_WIN
  const QString in = QStringLiteral("out\\");  // the system's delimiter appended
#else
  const QString in = QStringLiteral("out/");
#endif
  // Archive 0 gives two files and archive 1 one; the run stops at archive 2, and archive 3 is not
  // tried. The manifest is still printed last.
  EXPECT_EQ(run.Out, in + QStringLiteral("game.0000.smc\n") + in + QStringLiteral("game.0000.dec.smc\n") + in +
                         QStringLiteral("game.0001.smc\n") + in + QStringLiteral("game.smc.manifest.json\n"));
  EXPECT_TRUE(run.Err.startsWith(QStringLiteral("brimholt-archive: Unable to open file \"") + in + QStringLiteral("game.0002.smc\"")))
      << run.Err.toStdString();
  const QString out = PathOf(QStringLiteral("out"));
  // The manifest must hold entries for the three files that were written and none for the one that
  // failed.
  EXPECT_EQ(ManifestIn(out, RomPath).Files, EntriesOf(out, {"game.0000.smc", "game.0000.dec.smc", "game.0001.smc"}));
}

TEST_F(CommandLineTest, ExtractWarnsOfAStreamRunningPastTheImage) {
  // A compressed archive cut by the image end: the directory says 40 bytes,
  // the image holds 20, and the stream needs more than that.
  std::vector<uint8_t> image = ImageWithArchives({{.Bytes = GreedyStream(Text("0123456789abcdefghijklmnopqrstuvwxyz"))}}, 0);
  // The image was built with no spare room behind the archive, so the 10 bytes cut here are the
  // archive's own, while the directory still states the full length.
  image.resize(image.size() - 10);
  WriteFile(RomPath, image);
  const TRun run = Run({QStringLiteral("extract"), QStringLiteral("game.smc")});
  EXPECT_EQ(run.Status, 0);
  // The archive is written as it is stored, without an unpacked copy, and the run still succeeds.
  EXPECT_EQ(run.Out, QStringLiteral("game.0000.smc\ngame.smc.manifest.json\n"));
  // The directory's end lies past the file: said first, as for any such file.
  EXPECT_TRUE(run.Err.startsWith(QStringLiteral("brimholt-archive: warning: game.smc does not look like a Brimholt "
                                                "image: the archives end at ")))
      << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains(QStringLiteral("\nbrimholt-archive: warning: archive 000 runs past"))) << run.Err.toStdString();
  EXPECT_EQ(run.Err.count(u'\n'), 3);
  // Quiet keeps the warnings.
  const TRun quiet = Run({QStringLiteral("extract"), QStringLiteral("-q"), QStringLiteral("game.smc")});
  EXPECT_EQ(quiet.Status, 0);
  EXPECT_TRUE(quiet.Out.isEmpty());
  EXPECT_EQ(quiet.Err, run.Err);
}

TEST_F(CommandLineTest, ListAsJsonCallsAStreamRunningPastTheImageNotCompressed) {
  // As above: extract writes no decompressed file for it, so it is not one.
  std::vector<uint8_t> image = ImageWithArchives({{.Bytes = GreedyStream(Text("0123456789abcdefghijklmnopqrstuvwxyz"))}}, 0);
  image.resize(image.size() - 10);
  WriteFile(RomPath, image);
  // The archive is not marked raw; what makes it count as not compressed is that its stream cannot
  // be decoded within the image.
  const TRun run = Run({QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("game.smc")});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  const QJsonArray archives = QJsonDocument::fromJson(run.Out.toUtf8()).object()[QStringLiteral("archives")].toArray();
  ASSERT_EQ(archives.size(), 1);
  EXPECT_EQ(archives[0].toObject()[QStringLiteral("compressed")], QJsonValue(false));
}

// The parameter is true for a compressed replacement and false for one stored with --raw, so both
// encodings are compared with the window.
class ReplaceTest : public CommandLineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReplaceTest, ReplaceWritesWhatCompressAndReplaceThenCloseWrite) {
  const bool compress = GetParam();
  // The text repeats itself and is longer than archive 0, so the compressed and the raw variant
  // store different bytes and the archives behind it have to move.
  const std::vector<uint8_t> edit = Text("a longer replacement, a longer replacement, a longer replacement");
  WriteFile(PathOf(QStringLiteral("edit.bin")), edit);
  QStringList arguments{QStringLiteral("replace"), QStringLiteral("game.smc"), QStringLiteral("0"),
                        QStringLiteral("edit.bin"), QStringLiteral("-o"), QStringLiteral("cli.smc")};
  if (!compress) arguments << QStringLiteral("--raw");
  const TRun run = Run(arguments);
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Out.isEmpty());

  OpenRom(Image, QStringLiteral("window.smc"));
  SelectRow(0);
  Dialogs.OpenAnswers.push_back(PathOf(QStringLiteral("edit.bin")));
  // The first answer says whether to compress, the second closes the report of the replacement.
  Dialogs.MessageAnswers = {compress ? TMessageAnswer::Yes : TMessageAnswer::No, TMessageAnswer::Ok};
  Form().miCompressReplace->trigger();
  Dialogs.SaveAnswers.push_back(PathOf(QStringLiteral("window-out.smc")));
  // Closing a ROM shows the save dialog, and confirming it writes the edited image; the scripted
  // name makes that file the one to compare with.
  Form().miClose->trigger();
  ASSERT_TRUE(Dialogs.Errors.empty());

  const std::vector<uint8_t> written = ReadFile(PathOf(QStringLiteral("cli.smc")));
  EXPECT_EQ(written, ReadFile(PathOf(QStringLiteral("window-out.smc"))));
  // Without this check, two runs that both changed nothing would pass the comparison above.
  EXPECT_NE(written, Image);
  EXPECT_EQ(ReadFile(RomPath), Image);  // ROM is written only in place
}

INSTANTIATE_TEST_SUITE_P(CompressedAndRaw, ReplaceTest, ::testing::Bool(),
                         [](const auto& Info) { return Info.param ? "Compressed" : "Raw"; });

// One run with three targets: the ROM itself and two outputs, one given as a separate argument and
// one with an equals sign. All three files must hold the same new image.
TEST_F(CommandLineTest, ReplaceInPlaceWritesOverTheRomAndEveryOutput) {
  WriteFile(PathOf(QStringLiteral("edit.bin")), Text("new"));
  const TRun run = Run({QStringLiteral("replace"), QStringLiteral("--in-place"), QStringLiteral("game.smc"),
                        QStringLiteral("1"), QStringLiteral("edit.bin"), QStringLiteral("--raw"),
                        QStringLiteral("-o"), QStringLiteral("a.smc"), QStringLiteral("--output=b.smc")});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  const std::vector<uint8_t> written = ReadFile(RomPath);
  EXPECT_NE(written, Image);
  EXPECT_EQ(ReadFile(PathOf(QStringLiteral("a.smc"))), written);
  EXPECT_EQ(ReadFile(PathOf(QStringLiteral("b.smc"))), written);
}

// Two kinds of edit go in at once: the unpacked copy of compressed archive 0, which has to be
// compressed again, and the archive file of raw archive 1, which goes in as it is.
TEST_F(CommandLineTest, PackWritesWhatReplaceAllFromFolderWritesAndAPatchForIt) {
  ASSERT_EQ(Run({QStringLiteral("extract"), QStringLiteral("game.smc"), QStringLiteral("-o"), QStringLiteral("files")}).Status, 0);
  const QDir files(PathOf(QStringLiteral("files")));
  WriteFile(files.filePath(QStringLiteral("game.0000.dec.smc")), Text("hello again, a longer hello, hello"));
  WriteFile(files.filePath(QStringLiteral("game.0001.smc")), Text("zz RAW"));
  const TRun run = Run({QStringLiteral("pack"), QStringLiteral("game.smc"), QStringLiteral("files"), QStringLiteral("-o"),
                        QStringLiteral("cli.smc"), QStringLiteral("--patch"), QStringLiteral("cli.bps")});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  const QStringList lines = run.Out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  // 17 is the stored size of archive 0 in the sample image. The new size is left open here, while
  // the byte comparison with the window's result below covers it.
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("replaced 000: 17 -> "))) << lines[0].toStdString();
  // The old text "zz raw bytes" has 12 bytes, the new "zz RAW" has 6.
  EXPECT_EQ(lines[1], QStringLiteral("replaced 001: 12 -> 6 bytes"));

  MakeFolder(QStringLiteral("window"));
  OpenRom(Image, QStringLiteral("window/game.smc"));  // the files are named after the ROM
  Dialogs.DirAnswers.push_back(files.path());
  Form().miReplaceAllFromFolder->trigger();
  Dialogs.SaveAnswers.push_back(PathOf(QStringLiteral("window-out.smc")));
  Form().miClose->trigger();
  ASSERT_TRUE(Dialogs.Errors.empty());

  const std::vector<uint8_t> written = ReadFile(PathOf(QStringLiteral("cli.smc")));
  EXPECT_EQ(written, ReadFile(PathOf(QStringLiteral("window-out.smc"))));
  // The patch leads from the original image to the packed one, so applying it to Image has to give
  // the very bytes written to cli.smc.
  const TPatchApplied applied = ApplyPatch(ReadFile(PathOf(QStringLiteral("cli.bps"))), Image);
  ASSERT_TRUE(applied.Applied());
  EXPECT_EQ(applied.Bytes, written);
  EXPECT_EQ(ReadFile(RomPath), Image);
}

// With nothing to replace, pack still succeeds and still writes the requested output, which then
// equals the ROM.
TEST_F(CommandLineTest, PackOfAnUnchangedFolderSaysSoAndCopiesTheImage) {
  ASSERT_EQ(Run({QStringLiteral("extract"), QStringLiteral("game.smc"), QStringLiteral("-o"), QStringLiteral("files")}).Status, 0);
  const TRun run = Run({QStringLiteral("pack"), QStringLiteral("game.smc"), QStringLiteral("files"), QStringLiteral("-o"),
                        QStringLiteral("copy.smc")});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, QStringLiteral("No archive changed: every file matches its archive.\n"));
  EXPECT_EQ(ReadFile(PathOf(QStringLiteral("copy.smc"))), Image);
}

// The folder workflow as the README gives it: extract once, then edit and
// pack in place again and again.
class PackAgainTest : public CommandLineTest {
 protected:
  // 0 and 2 compressed; 1 raw, its first word that of a stream of 24
  // literals of which it holds 4, so that its unpacked copy decodes the
  // archives behind it; 3 compressed.
  void SetUp() override {
    Image = ImageWithArchives({{.Bytes = GreedyStream(Text("alpha alpha alpha alpha"))},
                               {.Bytes = Bytes({0x18, 0x00, 0xFF, 'r', 'a', 'w'}), .Raw = true},
                               {.Bytes = GreedyStream(Text("beta beta beta beta beta"))},
                               {.Bytes = GreedyStream(Text("gamma gamma gamma"))}},
                              256);
    // Image is replaced first because this call writes it to RomPath; the extraction after it then
    // fills the files folder and makes the manifest that the tests build on.
    CommandLineTest::SetUp();
    ASSERT_EQ(Run(Args({"extract", "game.smc", "-o", "files"})).Status, 0);
  }

  // The full path of a file in the extracted folder, named as extract names it.
  QString File(const char* Name) const { return QDir(PathOf(QStringLiteral("files"))).filePath(QString::fromLatin1(Name)); }
  TRun PackInPlace() { return Run(Args({"pack", "game.smc", "files", "--in-place"})); }

  // A run that replaced archive Number alone and printed Err on stderr.
  static void ExpectReplacedOnly(const TRun& Done, const char* Number, const QString& Err = {}) {
    // An ASSERT macro returns from the function it stands in, so this helper must return void; a
    // failure here ends the helper and not the calling test.
    ASSERT_EQ(Done.Status, 0) << Done.Err.toStdString();
    EXPECT_EQ(Done.Err, Err);
    EXPECT_TRUE(Done.Out.startsWith(QStringLiteral("replaced %1: ").arg(QLatin1String(Number)))) << Done.Out.toStdString();
    // One line of output, beginning with the expected number, means that no other archive was
    // replaced.
    EXPECT_EQ(Done.Out.count(u'\n'), 1);
  }

  // The image after replacing archive Index with Data compressed.
  static std::vector<uint8_t> Replaced(const std::vector<uint8_t>& From, uint16_t Index, const std::vector<uint8_t>& Data) {
    // Works out the expected image with the library in this process. LoadArchives has to run
    // before the replacement, since ReplaceArchiveData needs the archive list, and the greedy
    // encoding is the one pack uses without --smallest.
    TRomImage rom;
    rom.Assign(From);
    rom.LoadArchives();
    EXPECT_TRUE(ReplaceArchiveData(rom, Index, Data, TEncoding::Greedy).Done());
    return ImageOf(rom);
  }
};

// Three packs in a row on one folder: an edit of archive 0, an edit of archive 2, then none. The
// expected images are chained, the second built on the first, so an edit that was lost or put in
// at the wrong place shows as a byte difference.
TEST_F(PackAgainTest, EachPackTakesOnlyTheEditsSinceTheLast) {
  const std::vector<uint8_t> first = Text("alpha, edited and longer, so that every archive behind it moves");
  WriteFile(File("game.0000.dec.smc"), first);
  TRun run = PackInPlace();
  ExpectReplacedOnly(run, "000");
  const std::vector<uint8_t> afterFirst = Replaced(Image, 0, first);
  ASSERT_EQ(ReadFile(RomPath), afterFirst);

  const std::vector<uint8_t> second = Text("beta, edited");
  WriteFile(File("game.0002.dec.smc"), second);
  run = PackInPlace();
  // The edited copy of archive 0 is still in the folder. It must not be reported again, because
  // the first pack recorded it.
  ExpectReplacedOnly(run, "002");
  const std::vector<uint8_t> afterSecond = Replaced(afterFirst, 2, second);
  EXPECT_EQ(ReadFile(RomPath), afterSecond);

  // The unpacked copy of archive 1 was decoded from bytes that include those behind it, and the
  // second pack changed archive 2. The copy in the folder therefore no longer matches the image,
  // yet nobody edited it, so it must neither be put back nor warned of.
  run = PackInPlace();
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, QStringLiteral("No archive changed: every file matches its archive.\n"));
  EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
  EXPECT_EQ(ReadFile(RomPath), afterSecond);

  TRomImage saved;
  saved.Assign(afterSecond);
  // The manifest has to carry the checksum of the image as last written; the next pack uses it to
  // tell whether its entries still speak of this ROM.
  EXPECT_EQ(ManifestIn(PathOf(QStringLiteral("files")), RomPath).Crc32, ImageCrc32(saved));
}

// -o writes another image, so the manifest stays as extraction left it.
TEST_F(PackAgainTest, OnlyAPackInPlaceRecordsTheFilesPutBack) {
  // The manifest is read before the edit and compared as a whole afterwards, so one changed entry
  // or checksum would fail the test.
  const TManifest extracted = ManifestIn(PathOf(QStringLiteral("files")), RomPath);
  WriteFile(File("game.0003.dec.smc"), Text("gamma!"));
  ASSERT_EQ(Run(Args({"pack", "game.smc", "files", "-o", "out.smc", "--patch", "out.bps"})).Status, 0);
  EXPECT_EQ(ManifestIn(PathOf(QStringLiteral("files")), RomPath), extracted);
}

// With a manifest, the changed file is known to be the user's edit, and an archive stored raw
// cannot take it, so the whole pack is refused. Without a manifest the same file only leads to a
// warning, as the next test shows.
TEST_F(PackAgainTest, AnEditedUnpackedCopyOfARawArchiveIsRefused) {
  WriteFile(File("game.0001.dec.smc"), Text("an edit of bytes that were never a stream"));
  const TRun run = PackInPlace();
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, QStringLiteral("brimholt-archive: archive 001 is stored as it is: put back its archive file, not "
                                    "its unpacked copy\nbrimholt-archive: nothing was written\n"));
  EXPECT_TRUE(run.Out.isEmpty());
  EXPECT_EQ(ReadFile(RomPath), Image);
}

// A folder from before manifests: every file is compared with the image, as
// then, and a raw archive's unpacked copy that differs is left out.
TEST_F(PackAgainTest, WithoutAManifestEveryFileIsComparedWithTheImage) {
  // From here on pack cannot tell edited files from untouched ones by a record and has to compare
  // each with the image.
  ASSERT_TRUE(QFile::remove(File("game.smc.manifest.json")));
  WriteFile(File("game.0000.dec.smc"), Text("alpha, edited and longer, so that every archive behind it moves"));
  WriteFile(File("game.0001.dec.smc"), Text("an edit"));
  // Two warnings are expected, in this order: first that there is no manifest, then that the copy
  // of archive 1 was ignored. The edit of archive 0 goes in all the same.
  ExpectReplacedOnly(PackInPlace(), "000",
                     QStringLiteral("brimholt-archive: warning: files has no manifest: every file was compared with "
                                    "game.smc\nbrimholt-archive: warning: archive 001 is stored as it is: its unpacked "
                                    "copy was ignored\n"));
  EXPECT_FALSE(QFileInfo::exists(File("game.smc.manifest.json")));  // none is made
}

// A manifest that an in-place pack rewrote, and the ROM restored from a
// backup: the manifest's entries say nothing of this image, so every file is
// compared with it and the edit goes in again.
TEST_F(PackAgainTest, ARestoredRomTakesTheEditsAgainWithAWarning) {
  // The backup is read before the first pack, because that pack overwrites the ROM and records the
  // new image in the manifest.
  const std::vector<uint8_t> backup = ReadFile(RomPath);
  const std::vector<uint8_t> edit = Text("alpha, edited");
  WriteFile(File("game.0000.dec.smc"), edit);
  ExpectReplacedOnly(PackInPlace(), "000");
  WriteFile(RomPath, backup);
  // Had the ROM not been restored, this pack would find nothing to do. Since the image no longer
  // matches the manifest, archive 0 is replaced a second time, with a warning.
  ExpectReplacedOnly(PackInPlace(), "000",
                     QStringLiteral("brimholt-archive: warning: game.smc changed since files was extracted: every file "
                                    "was compared with game.smc\n"));
  EXPECT_EQ(ReadFile(RomPath), Replaced(backup, 0, edit));
  // The manifest recorded the image written: the next pack finds nothing.
  const TRun again = PackInPlace();
  EXPECT_EQ(again.Out, QStringLiteral("No archive changed: every file matches its archive.\n"));
  EXPECT_TRUE(again.Err.isEmpty()) << again.Err.toStdString();
}

// --patch alone is enough of an output: neither -o nor --in-place is given, and the patch's format
// follows from its extension.
TEST_F(CommandLineTest, AReplacementPatchAloneAppliesToTheRom) {
  WriteFile(PathOf(QStringLiteral("edit.bin")), Text("a new first archive"));
  const TRun run = Run({QStringLiteral("replace"), QStringLiteral("game.smc"), QStringLiteral("0"),
                        QStringLiteral("edit.bin"), QStringLiteral("--patch"), QStringLiteral("hack.ips")});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  // Three files mean that no image was written beside the patch; the contents of the ROM are not
  // compared here.
  EXPECT_EQ(FilesIn(Dir.path()).size(), 3u);  // the ROM, the file, the patch
  const TPatchApplied applied = ApplyPatch(ReadFile(PathOf(QStringLiteral("hack.ips"))), Image);
  ASSERT_TRUE(applied.Applied());

  // Builds the expected image in this process from the same replacement, so the patch is checked
  // against the library and not against another run of the program.
  TRomImage rom;
  rom.Assign(Image);
  rom.LoadArchives();
  const std::vector<uint8_t> edit = Text("a new first archive");
  ASSERT_TRUE(ReplaceArchiveData(rom, 0, edit, TEncoding::Greedy).Done());
  EXPECT_EQ(applied.Bytes, ImageOf(rom));
}

// Builds an archive for which the greedy stream is just too long and the smallest one fits, then
// follows both programs: the command refuses with a hint and succeeds with --smallest, and the
// window offers the same way out as a question.
TEST_F(CommandLineTest, ReplaceHintsAtSmallestWhichFitsAsTheWindowsTighterCompression) {
  // A fixed seed gives the same data on every run, and the standard fixes this generator's
  // sequence, so the lengths below do not vary between platforms.
  std::mt19937 random(1);
  std::vector<uint8_t> data(1000);
  for (uint8_t& byte : data) byte = "ab"[random() % 2];
  // An odd stream gets a pad byte, so its length is rounded up to an even one: 201 would count as
  // 202.
  const std::size_t greedy = GreedyStreamLength(data) + GreedyStreamLength(data) % 2;
  const std::vector<uint8_t> old = Bytes({0x02, 0x00, 0x03, 0x41, 0x42, 0x00});
  // The new stream may use the 6 bytes of the old archive and the room at the end, together greedy
  // - 3 bytes. The raw archive behind it only moves and takes no further room.
  const std::size_t room = greedy - old.size() - 3;  // greedy misses by 3
  Image = ImageWithArchives({{.Bytes = old}, {.Bytes = Text("zz"), .Raw = true}}, room);
  WriteFile(RomPath, Image);
  WriteFile(PathOf(QStringLiteral("data.bin")), data);

  const TRun refused = Run(Args({"replace", "game.smc", "0", "data.bin", "-o", "greedy.smc"}));
  EXPECT_EQ(refused.Status, 1);
  // The same sum for the smallest stream: the 6 old bytes plus the room, less its length rounded
  // up to an even number.
  const std::size_t spare = room + old.size() - CompressSmallest(data).size() - CompressSmallest(data).size() % 2;
  EXPECT_EQ(refused.Err, QStringLiteral("brimholt-archive: archive 000: the archives would end 3 bytes beyond the end of "
                                        "the ROM image; --smallest would fit it with %1 bytes to spare; "
                                        "nothing was written\n")
                             .arg(spare));
  EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("greedy.smc"))));

  const TRun run = Run(Args({"replace", "game.smc", "0", "data.bin", "--smallest", "-o", "cli.smc"}));
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  OpenRom(Image, QStringLiteral("window.smc"));
  SelectRow(0);
  Dialogs.OpenAnswers.push_back(PathOf(QStringLiteral("data.bin")));
  // The answers in order: compress the file, use the tighter compression once the greedy stream is
  // refused, and close the report.
  Dialogs.MessageAnswers = {TMessageAnswer::Yes, TMessageAnswer::Yes, TMessageAnswer::Ok};
  Form().miCompressReplace->trigger();
  Dialogs.SaveAnswers.push_back(PathOf(QStringLiteral("window-out.smc")));
  Form().miClose->trigger();
  EXPECT_EQ(ReadFile(PathOf(QStringLiteral("cli.smc"))), ReadFile(PathOf(QStringLiteral("window-out.smc"))));
}

TEST_F(CommandLineTest, PackHintsAtSmallestWhenOnlyTheSmallestStreamsFit) {
  // Two-symbol data: its greedy stream is several bytes longer than the smallest.
  std::mt19937 random(1);
  // The same data as in the test above, since seed and loop are the same.
  std::vector<uint8_t> data(1000);
  for (uint8_t& byte : data) byte = "ab"[random() % 2];
  const std::vector<uint8_t> old = Bytes({0x02, 0x00, 0x03, 0x41, 0x42, 0x00});
  const std::size_t greedy = Padded(GreedyStream(data)).size();
  // The image below is 2 bytes short of the greedy stream. As the two padded lengths differ by at
  // least 5, the smallest stream fits with 3 bytes or more to spare.
  ASSERT_GT(greedy, Padded(CompressSmallest(data)).size() + 4);
  WriteFile(RomPath, ImageWithArchives({{.Bytes = old}}, greedy - old.size() - 2));
  const QString folder = MakeFolder(QStringLiteral("files"));
  // This folder was not made by extract and has no manifest, so a warning comes before the
  // refusal; that is why only the end of stderr is compared below.
  WriteFile(folder + QStringLiteral("/game.0000.dec.smc"), data);

  const TRun refused = Run(Args({"pack", "game.smc", "files", "-o", "out.smc"}));
  EXPECT_EQ(refused.Status, 1);
  EXPECT_TRUE(refused.Err.endsWith(QStringLiteral("brimholt-archive: --smallest would fit every change\n"
                                                  "brimholt-archive: nothing was written\n")))
      << refused.Err.toStdString();
  const TRun packed = Run(Args({"pack", "game.smc", "files", "--smallest", "-o", "out.smc"}));
  EXPECT_EQ(packed.Status, 0) << packed.Err.toStdString();
}

// One refused command line: the exit status and the beginning of stderr, so that a text from the
// operating system may follow without being compared.
struct TBadRun {
  const char* Name;
  QStringList Arguments;
  int Status;
  const char* ErrStart;  // how stderr begins
};

// GoogleTest finds this overload by the parameter's type and prints the name in place of the
// structure's raw bytes.
void PrintTo(const TBadRun& Run, std::ostream* Out) { *Out << Run.Name; }

class BadInputTest : public CommandLineTest, public ::testing::WithParamInterface<TBadRun> {};

// Covers refusals by every command line of the table below: nothing on stdout, and the folder's
// files the same before and after, in name and content.
TEST_P(BadInputTest, GivesItsStatusAndMessageAndWritesNothing) {
  WriteFile(PathOf(QStringLiteral("edit.bin")), Text("edit"));
  // Replacing the 12 bytes of archive 1 with these 60000 lengthens the archives by 59988. The
  // sample image has 4096 spare bytes, so they would end 59988 - 4096 = 55892 bytes too far, the
  // number the table expects.
  WriteFile(PathOf(QStringLiteral("huge.bin")), std::vector<uint8_t>(60000, 0x5A));
  const auto before = FilesIn(Dir.path());

  const TRun run = Run(GetParam().Arguments);
  EXPECT_EQ(run.Status, GetParam().Status) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.startsWith(QString::fromUtf8(GetParam().ErrStart))) << run.Err.toStdString();
  EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
  EXPECT_EQ(FilesIn(Dir.path()), before);
  // No output named out may be left behind, be it a file or a folder made before the refusal.
  EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("out"))));
}


// Status 2 stands for a command line that cannot be right, status 1 for files that cannot be used.
// The case with --raw and --smallest names a missing file too and still expects 2, so the options
// are checked before the file is opened. Archive 4 is out of range because four archives are
// numbered 0 to 3, and "./game.smc" must be recognised as the ROM despite its other spelling.
// edit.bin holds 4 bytes, hence "ends at 0x4".
INSTANTIATE_TEST_SUITE_P(
    Table, BadInputTest,
    ::testing::Values(
        TBadRun{"MissingRom", Args({"list", "nosuch.smc"}), 1, "brimholt-archive: Unable to open file \"nosuch.smc\""},
        TBadRun{"ArchiveOutOfRange", Args({"extract", "game.smc", "4", "-o", "out"}), 2,
                "brimholt-archive: no archive 4 in \"game.smc\": it has 4 archives"},
        TBadRun{"ArchiveNotANumber", Args({"extract", "game.smc", "0x1", "-o", "out"}), 2, "brimholt-archive: no archive 0x1"},
        TBadRun{"NoOutputOption", Args({"replace", "game.smc", "0", "edit.bin"}), 2,
                "brimholt-archive: no output: give -o OUT, --in-place or --patch PATCH"},
        TBadRun{"OutputIsTheRom", Args({"replace", "game.smc", "0", "edit.bin", "-o", "./game.smc"}), 2,
                "brimholt-archive: -o \"./game.smc\" is the ROM itself"},
        TBadRun{"MissingFile", Args({"replace", "game.smc", "0", "nosuch.bin", "-o", "out"}), 1,
                "brimholt-archive: Unable to open file \"nosuch.bin\""},
        TBadRun{"ExclusiveOptionsBeforeAMissingFile",
                Args({"replace", "game.smc", "1", "nosuch.bin", "--raw", "--smallest", "-o", "out"}), 2,
                "brimholt-archive: --raw and --smallest exclude each other"},
        TBadRun{"ReplacementDoesNotFit", Args({"replace", "game.smc", "1", "huge.bin", "--raw", "--in-place", "-o", "out"}), 1,
                "brimholt-archive: archive 001: the archives would end 55892 bytes beyond the end of the ROM image; nothing was written"},
        TBadRun{"PatchOfAnotherKind", Args({"replace", "game.smc", "0", "edit.bin", "--patch", "out.zip"}), 2,
                "brimholt-archive: --patch \"out.zip\": a patch file name ends in .bps or .ips"},
        TBadRun{"DiffOfImagesWithOtherArchives", Args({"diff", "game.smc", "edit.bin"}), 1,
                "brimholt-archive: warning: edit.bin does not look like a Brimholt image: the file ends at 0x4, "
                "before the directory at 0x30000\n"
                "brimholt-archive: \"game.smc\" has 4 archives and \"edit.bin\" has 0: only images with the same "
                "number of archives can be compared\n"},
        TBadRun{"PackIntoAMissingFolder", Args({"pack", "game.smc", "nosuch", "-o", "out", "--patch", "out.bps"}), 1,
                "brimholt-archive: \"nosuch\" is not a folder\nbrimholt-archive: nothing was written\n"},
        TBadRun{"PackAFolderWithNoFileOfTheRom", Args({"pack", "game.smc", ".", "--in-place", "-o", "out"}), 1,
                "brimholt-archive: no file in . belongs to game.smc\nbrimholt-archive: nothing was written\n"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Command lines with everything they print, byte for byte: a usage error is
// its problem and where the help is, never the help itself; extract's list of
// paths, quoted, NUL-ended or silent.
struct TExactRun {
  const char* Name;
  QStringList Arguments;
  int Status;
  // std::string and not a C string, because one expected output contains NUL bytes, at which a C
  // string would end.
  std::string Out, Err;
};

void PrintTo(const TExactRun& Run, std::ostream* Out) { *Out << Run.Name; }

// The delimiter appended to a folder the command line was given, as JSON writes it.
#ifdef Q_OS_WIN
const std::string JsonDelimiter = "\\\\";
#else
const std::string JsonDelimiter = "/";
#endif

class ExactOutputTest : public CommandLineTest, public ::testing::WithParamInterface<TExactRun> {};

// Unlike the table above, this one compares both streams in full, so an extra line or a missing
// line end fails.
TEST_P(ExactOutputTest, PrintsExactlyThis) {
#ifdef Q_OS_WIN
  for (const QString& argument : GetParam().Arguments) {
    if (std::any_of(argument.begin(), argument.end(), [](QChar c) { return c.unicode() < 0x20 || c == u'"'; }))
      GTEST_SKIP() << "Windows allows no control character and no double quote in a file name";
  }
#endif
  const TRun run = Run(GetParam().Arguments);
  EXPECT_EQ(run.Status, GetParam().Status);
  EXPECT_EQ(run.Out.toStdString(), GetParam().Out);
  EXPECT_EQ(run.Err.toStdString(), GetParam().Err);
}

// Without a command there must be no second blank: "" gives "Try 'brimholt-archive --help'." and
// "list" gives "Try 'brimholt-archive list --help'.".
std::string TryHelp(const char* Command) {
  return std::string("Try 'brimholt-archive ") + (*Command ? Command + std::string(" ") : "") + "--help'.\n";
}

using namespace std::string_literals;

// A path with a control character is printed in double quotes with escapes such as \n, \t or the
// octal \001; a quote or a backslash alone does not cause that. With -z paths are printed
// unchanged, each ended by a NUL, and the s suffix keeps those NULs in the expected string. -q
// silences -z, but --json wins over both. An archive named several times, as in 1 001 2 002 1, is
// written once, in the order of first mention.
INSTANTIATE_TEST_SUITE_P(
    Table, ExactOutputTest,
    ::testing::Values(
        TExactRun{"NoCommand", {}, 2, "", "brimholt-archive: missing command\n" + TryHelp("")},
        TExactRun{"UnknownCommand", Args({"unpack", "game.smc"}), 2,
                  "", "brimholt-archive: unknown command \"unpack\"\n" + TryHelp("")},
        TExactRun{"OptionBeforeTheCommand", Args({"-q", "extract", "game.smc"}), 2,
                  "", "brimholt-archive: unknown option \"-q\"\n" + TryHelp("")},
        TExactRun{"UnknownOption", Args({"list", "--bogus", "game.smc"}), 2,
                  "", "brimholt-archive: unknown option \"--bogus\"\n" + TryHelp("list")},
        TExactRun{"UnknownShortOption", Args({"extract", "-x", "game.smc"}), 2,
                  "", "brimholt-archive: unknown option \"-x\"\n" + TryHelp("extract")},
        TExactRun{"QuietIsNotReplaces", Args({"replace", "-q", "game.smc", "0", "game.smc", "-o", "out"}), 2,
                  "", "brimholt-archive: unknown option \"-q\"\n" + TryHelp("replace")},
        TExactRun{"ExtraArgument", Args({"list", "game.smc", "more"}), 2,
                  "", "brimholt-archive: unexpected argument \"more\"\n" + TryHelp("list")},
        TExactRun{"MissingArgument", Args({"diff", "game.smc"}), 2,
                  "", "brimholt-archive: missing argument\n" + TryHelp("diff")},
        TExactRun{"MissingValue", Args({"extract", "game.smc", "-o"}), 2,
                  "", "brimholt-archive: option \"-o\" needs a value\n" + TryHelp("extract")},
        TExactRun{"ValueOfAFlag", Args({"list", "--json=yes", "game.smc"}), 2,
                  "", "brimholt-archive: option \"--json\" takes no value\n" + TryHelp("list")},
        TExactRun{"HelpOfAnUnknownCommand", Args({"help", "unpack"}), 2,
                  "", "brimholt-archive: unknown command \"unpack\"\n" + TryHelp("")},
        TExactRun{"HelpOfTwoCommands", Args({"help", "list", "pack"}), 2,
                  "", "brimholt-archive: unexpected argument \"pack\"\n" + TryHelp("help")},
        TExactRun{"ShortVersion", Args({"-v"}), 0, "brimholt-archive " PROJECT_VERSION_TEXT "\n", ""},
        TExactRun{"RepeatedArchive", Args({"extract", "game.smc", "1", "001", "2", "002", "1"}), 0,
                  "game.0001.smc\ngame.0002.smc\ngame.0002.dec.smc\ngame.smc.manifest.json\n", ""},
        TExactRun{"Quiet", Args({"extract", "-q", "game.smc", "-o", "out"}), 0, "", ""},
        TExactRun{"QuietOverNull", Args({"extract", "--quiet", "--null", "game.smc", "2"}), 0, "", ""},
        TExactRun{"NewlineQuoted", Args({"extract", "game.smc", "1", "-o", "new\nline"}), 0,
                  "\"new\\nline/game.0001.smc\"\n\"new\\nline/game.smc.manifest.json\"\n", ""},
        TExactRun{"ControlCharactersEscaped", Args({"extract", "game.smc", "1", "-o", "a\tb\x01\x7f\"\\"}), 0,
                  "\"a\\tb\\001\\177\\\"\\\\/game.0001.smc\"\n\"a\\tb\\001\\177\\\"\\\\/game.smc.manifest.json\"\n", ""},
        TExactRun{"QuoteAndBackslashAsTheyAre", Args({"extract", "game.smc", "1", "-o", "q\"b\\ c"}), 0,
                  "q\"b\\ c/game.0001.smc\nq\"b\\ c/game.smc.manifest.json\n", ""},
        TExactRun{"ExtractAsJson", Args({"extract", "game.smc", "1", "2", "-o", "j", "-q", "-z", "--json"}), 0,
                  "[{\"archive\":1,\"path\":\"j" + JsonDelimiter + "game.0001.smc\"},{\"archive\":2,\"path\":\"j" +
                      JsonDelimiter + "game.0002.smc\"},{\"archive\":2,\"path\":\"j" + JsonDelimiter +
                      "game.0002.dec.smc\"},{\"archive\":null,\"path\":\"j" + JsonDelimiter + "game.smc.manifest.json\"}]\n",
                  ""},
        TExactRun{"RenderToAnotherFormat", Args({"render", "game.smc", "0", "-o", "x.bmp"}), 2, "",
                  "brimholt-archive: -o \"x.bmp\": the picture is written as PNG, so its name ends in .png\n" +
                      TryHelp("render")},
        TExactRun{"NulEndedUnquoted", Args({"extract", "game.smc", "1", "2", "-z", "-o", "new\nline"}), 0,
                  "new\nline/game.0001.smc\0new\nline/game.0002.smc\0new\nline/game.0002.dec.smc\0new\nline/game.smc.manifest.json\0"s, ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(CommandLineTest, HelpCommandPrintsTheHelpOfTheProgramOrACommand) {
  for (const QStringList& arguments : {Args({"help"}), Args({"help", "pack"}), Args({"help", "help"})}) {
    // Dropping the leading "help" and adding "--help" gives the other spelling of the same
    // request: "help pack" becomes "pack --help", and "help" alone becomes "--help".
    QStringList asOption = arguments.mid(1);
    asOption << QStringLiteral("--help");
    const TRun help = Run(arguments);
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(help.Err.isEmpty());
    EXPECT_TRUE(help.Out.startsWith(QStringLiteral("Usage: brimholt-archive "))) << help.Out.toStdString();
    EXPECT_EQ(help.Out, Run(asOption).Out) << arguments.join(u' ').toStdString();
  }
}

// -n prints the lines the pack would and writes nothing, not even with
// --in-place; -q packs in silence.
TEST_F(CommandLineTest, PackDryRunWritesNothingAndQuietPrintsNothing) {
  ASSERT_EQ(Run(Args({"extract", "game.smc", "-o", "files"})).Status, 0);
  const QString files = PathOf(QStringLiteral("files"));
  WriteFile(QDir(files).filePath(QStringLiteral("game.0001.smc")), Text("zz RAW"));
  const auto before = FilesIn(Dir.path());
  // The extracted folder gets its own snapshot, contents included, so a manifest rewritten by the
  // dry run would be noticed as well.
  const auto filesBefore = FilesIn(files);

  // All three kinds of output are asked for at once, and the dry run must hold back every one of
  // them.
  const TRun dryRun = Run(Args({"pack", "game.smc", "files", "-n", "--in-place", "-o", "out.smc", "--patch", "out.bps"}));
  ASSERT_EQ(dryRun.Status, 0) << dryRun.Err.toStdString();
  EXPECT_EQ(dryRun.Out, QStringLiteral("would replace 001: 12 -> 6 bytes\n"));
  EXPECT_TRUE(dryRun.Err.isEmpty());
  EXPECT_EQ(FilesIn(Dir.path()), before);
  EXPECT_EQ(FilesIn(files), filesBefore);
  // Quiet silences the dry run's lines too.
  EXPECT_EQ(Run(Args({"pack", "game.smc", "files", "--dry-run", "--quiet", "-o", "out.smc"})).Out, QString());
  // A dry run needs no output; --json wins over -q.
  const TRun bare = Run(Args({"pack", "game.smc", "files", "-n"}));
  EXPECT_EQ(bare.Status, 0) << bare.Err.toStdString();
  EXPECT_EQ(bare.Out, dryRun.Out);
  const TRun json = Run(Args({"pack", "game.smc", "files", "-n", "-q", "--json"}));
  EXPECT_EQ(json.Status, 0) << json.Err.toStdString();
  // The object's keys come out in alphabetical order, which is why newSize stands before oldSize.
  EXPECT_EQ(json.Out, QStringLiteral("[{\"index\":1,\"newSize\":6,\"oldSize\":12}]\n"));
  EXPECT_EQ(FilesIn(Dir.path()), before);

  // The rest repeats the pack for real. The plain run, the one with --json and the quiet one may
  // differ only in what they print, so their images are compared with one another.
  const TRun pack = Run(Args({"pack", "game.smc", "files", "-o", "out.smc"}));
  ASSERT_EQ(pack.Status, 0) << pack.Err.toStdString();
  EXPECT_EQ(pack.Out, QStringLiteral("replaced 001: 12 -> 6 bytes\n"));
  // The JSON of a real pack equals that of the dry run; only the text form tells "replaced" from
  // "would replace".
  EXPECT_EQ(Run(Args({"pack", "game.smc", "files", "--json", "-o", "json.smc"})).Out, json.Out);
  EXPECT_EQ(ReadFile(PathOf(QStringLiteral("json.smc"))), ReadFile(PathOf(QStringLiteral("out.smc"))));
  const TRun quiet = Run(Args({"pack", "-q", "game.smc", "files", "-o", "quiet.smc"}));
  ASSERT_EQ(quiet.Status, 0) << quiet.Err.toStdString();
  EXPECT_TRUE(quiet.Out.isEmpty() && quiet.Err.isEmpty()) << quiet.Out.toStdString();
  EXPECT_EQ(ReadFile(PathOf(QStringLiteral("quiet.smc"))), ReadFile(PathOf(QStringLiteral("out.smc"))));
  // Proves that the packs did put the edit in, so that the equal images above are not merely three
  // copies of the ROM.
  EXPECT_NE(ReadFile(PathOf(QStringLiteral("out.smc"))), Image);
}

// A pipe, a folder, a socket or a device as ROM or FILE: refused at once.
TEST_F(CommandLineTest, OnlyRegularFilesAreRead) {
  // Where the platform cannot make such files, the test is skipped and does not pass unseen.
  if (!HasSpecialFiles) GTEST_SKIP() << NoSpecialFiles;
  const TSpecialFiles special(MakeFolder(QStringLiteral("special")));
  // Taken after the special files were made, so that they do not count as a change.
  const auto before = FilesIn(Dir.path());
  for (const QString& path : special.Paths()) {
    // Each path is tried in both roles, as the ROM of list and as the replacement file of replace.
    // --in-place makes the second one sharp: had the program read anything from the path, game.smc
    // would differ in the comparison at the end.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("list"), path},
          QStringList{QStringLiteral("replace"), QStringLiteral("game.smc"), QStringLiteral("0"), path,
                      QStringLiteral("--in-place")}}) {
      const TRun run = Run(arguments);
      EXPECT_EQ(run.Status, 1) << path.toStdString();
      EXPECT_TRUE(run.Err.startsWith(QStringLiteral("brimholt-archive: Unable to open file \"%1\": ").arg(path)))
          << run.Err.toStdString();
    }
  }
  EXPECT_EQ(FilesIn(Dir.path()), before);
}

namespace {

// Whether Text names one of Names as a word: "-q" in "[-q | --json]".
bool NamesOption(const QString& Text, const QStringList& Names) {
  // The look-arounds refuse a word character or a hyphen on either side, so "-o" is not found
  // inside "--output", nor "--json" inside a longer option that begins with it. The name is
  // escaped because it becomes part of a pattern.
  return std::any_of(Names.begin(), Names.end(), [&](const QString& Name) {
    return QRegularExpression(QStringLiteral("(?<![\\w-])") + QRegularExpression::escape(Name) + QStringLiteral("(?![\\w-])"))
        .match(Text)
        .hasMatch();
  });
}

}  // namespace

// The program's help names every option of every command in that command's
// entry of its list, and so does the command's own usage line: each option
// the command's help describes (either name of one that has two).
TEST_F(CommandLineTest, ProgramHelpNamesEveryOptionOfEveryCommand) {
  const TRun program = Run(Args({"--help"}));
  ASSERT_EQ(program.Status, 0) << program.Err.toStdString();
  const QString& help = program.Out;
  // Each command's entry: its line at two spaces and the deeper ones after it.
  std::map<QString, QString> entries;
  QString command;
  // Takes the text after the "Commands:" heading up to the next empty line, which ends the list.
  for (const QString& line : help.section(QStringLiteral("\nCommands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0).split(u'\n')) {
    // A line whose third character is not a blank starts a new command, and its first word is the
    // name. Deeper lines leave command as it is and so are added to the entry above them.
    if (line.size() > 2 && line[2] != u' ') command = line.mid(2).section(u' ', 0, 0);
    entries[command] += line + u'\n';
  }
  // Should the layout of the help change so that nothing is found, the loop below would have
  // nothing to check; the lower bound turns that into a failure.
  ASSERT_GE(entries.size(), 10u) << help.toStdString();
  // Matches the two forms in which a command's help describes an option: "  -q, --quiet" fills
  // captures 1 and 2, "  --json" fills capture 3.
  static const QRegularExpression item(QStringLiteral("^  (-[a-z]), (--[a-z-]+)|^  (--[a-z-]+)"));
  for (const auto& [name, entry] : entries) {
    const TRun own = Run({name, QStringLiteral("--help")});
    ASSERT_EQ(own.Status, 0) << name.toStdString();
    const QStringList lines = own.Out.split(u'\n');
    QString usage = lines[0];
    // Usage lines that wrap go on under the first one, indented by seven blanks, the width of
    // "Usage: ". The loop stops at the first line without that indent.
    for (qsizetype i = 1; i < lines.size() && lines[i].startsWith(QStringLiteral("       ")); ++i) usage += u' ' + lines[i];
    for (const QString& line : lines) {
      const QRegularExpressionMatch match = item.match(line);
      if (!match.hasMatch()) continue;
      // An empty third capture means that the option has a short and a long name; finding either
      // of them is enough.
      const QStringList names = match.captured(3).isEmpty() ? QStringList{match.captured(1), match.captured(2)}
                                                            : QStringList{match.captured(3)};
      EXPECT_TRUE(NamesOption(entry, names)) << name.toStdString() << " " << line.toStdString() << ": not in the program's help";
      EXPECT_TRUE(NamesOption(usage, names)) << name.toStdString() << " " << line.toStdString() << ": not in its usage";
    }
  }
}

TEST_F(CommandLineTest, HelpAndVersionGoToStdout) {
  // Help that was asked for is a result and not an error: it goes to stdout with status 0, for the
  // program, for single commands and for the short form -h.
  for (const QStringList& arguments :
       {Args({"--help"}), Args({"list", "--help"}), Args({"extract", "-h"}), Args({"replace", "--help"}),
        Args({"info", "--help"}), Args({"diff", "--help"})}) {
    const TRun run = Run(arguments);
    EXPECT_EQ(run.Status, 0);
    EXPECT_TRUE(run.Out.startsWith(QStringLiteral("Usage: brimholt-archive "))) << run.Out.toStdString();
    EXPECT_TRUE(run.Err.isEmpty());
  }
  // Both programs tell the project's version as the build set it.
  const TRun run = Run(Args({"--version"}));
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, QStringLiteral("brimholt-archive " PROJECT_VERSION_TEXT "\n"));
#ifndef Q_OS_WIN  // there the window program, having no console, shows its version in a message box
  // RunProgram starts the command line tool, so the window program gets a process of its own here.
  QProcess window;
  window.start(QStringLiteral(BRIMHOLT_ARCHIVE_MANAGER), {QStringLiteral("--version")});
  ASSERT_TRUE(window.waitForFinished(60000));
  EXPECT_EQ(window.exitCode(), 0);
  // Only the end is compared, since the window program puts its own name before the version.
  EXPECT_TRUE(window.readAllStandardOutput().endsWith(" " PROJECT_VERSION_TEXT "\n"));
#endif
}

// info against three layouts: room up to the image end, room up to the last
// offset a 24-bit directory can name (in an image longer than that), and a
// directory whose archives do not follow one another.
TEST_F(CommandLineTest, InfoTellsWhereTheArchivesEndAndTheRoomLeft) {
  const std::vector<TStoredArchive> archives = Generate({{.Size = 30}, {.Size = 6, .Raw = true}, {.Size = 100}});
  // The directory of three archives takes 16 bytes, so archive 0 runs from 0x10 to 0x2E, archive 1
  // to 0x34 and archive 2, 100 bytes long, to 0x98.
  const std::size_t end = DirectoryBase + LaidOutEnd(archives);  // 0x030098
  // Archive 1 said to start 2 bytes into archive 2: sizes 38, 65534 (the
  // distance back, cut to 16 bits) and 100.
  std::vector<uint8_t> unordered = ImageWithArchives(archives, 500);
  // Rewrites the second directory entry: archive 1 now starts at 0x36 and keeps its raw flag.
  // Archive 0 reaches up to it, 0x36 - 0x10 = 38 bytes, and archive 1 up to archive 2 at 0x34,
  // which is -2, or 65534 in 16 bits.
  PutBE32(unordered, DirectoryBase + 4, (0x34 + 2) | EntryRawFlag);
  struct {
    const char* Name;
    std::vector<uint8_t> Image;
    // In the first two cases Total is 30 + 6 + 100 = 136. In the second, the room ends at the
    // directory's limit and not at the image's: 0xFFFFFF - 0x98 = 16777063, less than the 16777216
    // spare bytes. Archives out of order have no free room, although 500 bytes lie behind them.
    qint64 Total, Free;
    bool Contiguous;
    const char* Reason;  // why the directory is not plausible, or nothing
  } const cases[] = {
      {"room to the image end", ImageWithArchives(archives, 500), 136, 500, true, nullptr},
      {"room to the last directory offset", ImageWithArchives(archives, 0x1000000), 136,
       static_cast<qint64>(0xFFFFFF - (end - DirectoryBase)), true, nullptr},
      {"not contiguous", unordered, 38 + 65534 + 100, 0, false, "archive 2 starts at 0x30034, before archive 1 (0x30036)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(PathOf(QStringLiteral("info.smc")), c.Image);
    const TRun text = Run(Args({"info", "info.smc"}));
    ASSERT_EQ(text.Status, 0) << text.Err.toStdString();
    const QString reason = c.Reason ? QString::fromLatin1(c.Reason) : QString();
    // The five values are given in one call, so %5, the line about the directory, can stand before
    // %2; it is empty for a plausible directory. The end is the same in all cases because only the
    // entry of archive 1 was changed.
    EXPECT_EQ(text.Out, QStringLiteral("File: info.smc\nSize: %1 bytes\n%5Archives: 3\nTotal archives size: %2 bytes\n"
                                       "End: 0x030098\nFree: %3 bytes\nContiguous: %4\n")
                            .arg(QString::number(c.Image.size()), QString::number(c.Total), QString::number(c.Free),
                                 c.Contiguous ? QStringLiteral("yes") : QStringLiteral("no"),
                                 c.Reason ? QStringLiteral("Directory: not plausible (%1)\n").arg(reason) : QString()));
    EXPECT_EQ(text.Err, c.Reason ? QStringLiteral("brimholt-archive: warning: info.smc does not look like a Brimholt "
                                                  "image: %1\n").arg(reason)
                                 : QString());

    const TRun json = Run(Args({"info", "--json", "info.smc"}));
    ASSERT_EQ(json.Status, 0) << json.Err.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(json.Out.toUtf8()).object();
    QStringList keys{"archives", "contiguous", "end", "file", "free", "header", "plausible", "size", "total"};
    // QJsonObject returns its keys sorted, so "reason" belongs between "plausible" at index 6 and
    // "size".
    if (c.Reason) keys.insert(7, QStringLiteral("reason"));
    EXPECT_EQ(root.keys(), keys);
    EXPECT_EQ(root[QStringLiteral("header")], QJsonValue(0));
    EXPECT_EQ(root[QStringLiteral("plausible")], QJsonValue(!c.Reason));
    // The reason is looked up only where one is expected; the comparison of the keys has already
    // shown that it is absent otherwise.
    if (c.Reason) {
      EXPECT_EQ(root[QStringLiteral("reason")], QJsonValue(reason));
    }
    EXPECT_EQ(root[QStringLiteral("file")], QJsonValue(QStringLiteral("info.smc")));
    EXPECT_EQ(root[QStringLiteral("size")], QJsonValue(static_cast<qint64>(c.Image.size())));
    EXPECT_EQ(root[QStringLiteral("archives")], QJsonValue(3));
    EXPECT_EQ(root[QStringLiteral("total")], QJsonValue(c.Total));
    EXPECT_EQ(root[QStringLiteral("end")], QJsonValue(static_cast<qint64>(end)));
    EXPECT_EQ(root[QStringLiteral("free")], QJsonValue(c.Free));
    EXPECT_EQ(root[QStringLiteral("contiguous")], QJsonValue(c.Contiguous));
  }
}

// Archive 0 grows (and moves every archive behind it), 1 keeps its bytes but
// is stored as a stream now, 2 differs in its pad byte alone, 3 in its bytes.
TEST_F(CommandLineTest, DiffNamesTheArchivesThatDifferByWhatTheyHold) {
  std::vector<TStoredArchive> archives = Generate(
      {{.Size = 30}, {.Size = 6, .Raw = true}, {.Size = 10, .Padded = true}, {.Size = 40}, {.Size = 8}});
  WriteFile(PathOf(QStringLiteral("old.smc")), ImageWithArchives(archives));
  // Four bytes are added to archive 0, so it grows from 30 to 34 and every later offset changes.
  archives[0].Bytes.resize(34, 0x77);
  archives[1].Raw = false;
  // The last byte of a padded archive is its pad byte and not part of what it holds, so archive 2
  // must not be reported.
  archives[2].Bytes.back() = 0;
  archives[3].Bytes[17] ^= 0x80;
  WriteFile(PathOf(QStringLiteral("new.smc")), ImageWithArchives(archives));

  const TRun text = Run(Args({"diff", "old.smc", "new.smc"}));
  ASSERT_EQ(text.Status, 0) << text.Err.toStdString();
  // Archive 4 has only moved and is missing here as well: the comparison goes by content and
  // flags, not by offset.
  EXPECT_EQ(text.Out, "000: 30 -> 34 bytes\n001: flags differ (raw -> compressed)\n003: stored bytes differ\n");
  EXPECT_TRUE(text.Err.isEmpty());

  const TRun json = Run(Args({"diff", "--json", "old.smc", "new.smc"}));
  ASSERT_EQ(json.Status, 0) << json.Err.toStdString();
  const QJsonArray list = QJsonDocument::fromJson(json.Out.toUtf8()).object()[QStringLiteral("archives")].toArray();
  // Builds an expected JSON entry. A change of size counts as differing bytes too, and a change of
  // the flag alone leaves bytesDiffer false, as the entries for archives 0 and 1 show.
  const auto entry = [](int Index, int OldSize, int NewSize, bool BytesDiffer, bool FlagsDiffer) {
    return QJsonObject{{"index", Index}, {"oldSize", OldSize}, {"newSize", NewSize},
                       {"bytesDiffer", BytesDiffer}, {"flagsDiffer", FlagsDiffer}};
  };
  EXPECT_EQ(list, (QJsonArray{entry(0, 30, 34, true, false), entry(1, 6, 6, false, true), entry(3, 40, 40, true, false)}));

  // An image against itself, or against its copy: nothing, and success.
  for (const QStringList& arguments : {Args({"diff", "old.smc", "old.smc"}), Args({"diff", "game.smc", "./game.smc"})}) {
    const TRun same = Run(arguments);
    EXPECT_EQ(same.Status, 0);
    EXPECT_TRUE(same.Out.isEmpty()) << same.Out.toStdString();
    EXPECT_TRUE(same.Err.isEmpty());
  }
  EXPECT_EQ(Run(Args({"diff", "--json", "game.smc", "game.smc"})).Out, "{\"archives\":[]}\n");
}

// diff's status for scripts: --exit-code says by 1 that the images differ,
// -q says it by the status alone; an error is still printed.
TEST_F(CommandLineTest, DiffExitCodeAndQuietTellTheAnswerByTheStatus) {
  std::vector<uint8_t> changed = Image;
  // Changes the last byte of the spare room, so the files differ while no archive does.
  changed.back() ^= 1;  // outside every archive: the images are alike archive by archive
  WriteFile(PathOf(QStringLiteral("tail.smc")), changed);
  WriteFile(PathOf(QStringLiteral("edit.bin")), Text("raw edit"));
  ASSERT_EQ(Run(Args({"replace", "game.smc", "1", "edit.bin", "--raw", "-o", "other.smc"})).Status, 0);
  WriteFile(PathOf(QStringLiteral("none.smc")), Text("no archives"));
  // The plain diff's text is stored and then expected from the other runs, so the table checks how
  // the options change the output and not the wording.
  const std::string differs = Run(Args({"diff", "game.smc", "other.smc"})).Out.toStdString();
  ASSERT_FALSE(differs.empty());
  // A file that is no image is warned of, -q or not: warnings go to stderr.
  const std::string noImage =
      "brimholt-archive: warning: none.smc does not look like a Brimholt image: the file ends at 0xB, before the "
      "directory at 0x30000\n";
  const std::string counts = noImage +
      "brimholt-archive: \"game.smc\" has 4 archives and \"none.smc\" has 0: only images with the same number of "
      "archives can be compared\n";

  // Without --exit-code a difference still gives status 0, as the last case shows. -q implies the
  // status and drops the listing, even with --json, and also the line about the differing number
  // of archives; the warning about a file that is no image and the failure to open one stay on
  // stderr. none.smc holds 11 bytes, hence 0xB.
  const struct {
    QStringList Arguments;
    int Status;
    std::string Out, Err;
  } cases[] = {
      {Args({"diff", "--exit-code", "game.smc", "tail.smc"}), 0, "", ""},
      {Args({"diff", "--exit-code", "game.smc", "other.smc"}), 1, differs, ""},
      {Args({"diff", "--exit-code", "--json", "game.smc", "game.smc"}), 0, "{\"archives\":[]}\n", ""},
      {Args({"diff", "--exit-code", "game.smc", "none.smc"}), 1, "", counts},
      {Args({"diff", "-q", "game.smc", "tail.smc"}), 0, "", ""},
      {Args({"diff", "-q", "game.smc", "other.smc"}), 1, "", ""},
      {Args({"diff", "--quiet", "--json", "game.smc", "other.smc"}), 1, "", ""},
      {Args({"diff", "-q", "game.smc", "none.smc"}), 1, "", noImage},
      {Args({"diff", "-q", "game.smc", "nosuch.smc"}), 1, "",
       "brimholt-archive: Unable to open file \"nosuch.smc\": No such file or directory\n"},
      {Args({"diff", "game.smc", "other.smc"}), 0, differs, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments.join(u' ').toStdString());
    const TRun run = Run(c.Arguments);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_EQ(run.Out.toStdString(), c.Out);
    QString err = QString::fromStdString(c.Err);
#ifdef Q_OS_WIN
    // The texts for a missing file come from the system, so the Unix wording in the table is
    // exchanged for the one Windows gives.
    err.replace(QStringLiteral("No such file or directory"), SystemErrorText(2));  // ERROR_FILE_NOT_FOUND
#endif
    EXPECT_EQ(run.Err, err);
  }
}

TEST_F(CommandLineTest, RenderWritesPngUnderAPngNameANameWithoutExtensionOrStandardOutput) {
  const QStringList render = Args({"render", "game.smc", "0", "-o"});
  // The extension is accepted in capitals too.
  ASSERT_EQ(Run(render + QStringList{QStringLiteral("tiles.PNG")}).Status, 0);
  const std::vector<uint8_t> png = ReadFile(PathOf(QStringLiteral("tiles.PNG")));
  // The comparisons below use these bytes as the reference, so they are first shown to be a
  // readable PNG with some width.
  ASSERT_TRUE(QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG").width() > 0);
  // A name without an extension is used as given; nothing is appended to it.
  ASSERT_EQ(Run(render + QStringList{QStringLiteral("tiles")}).Status, 0);
  EXPECT_EQ(ReadFile(PathOf(QStringLiteral("tiles"))), png);

  // The picture is binary, and the helper's Out is a text string, so the process is run directly
  // and its raw bytes are read.
  QProcess process;
  process.setWorkingDirectory(Dir.path());
  process.start(QStringLiteral(BRIMHOLT_ARCHIVE), render + QStringList{QStringLiteral("-")});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0);
  const QByteArray out = process.readAllStandardOutput();
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), png);  // byte for byte: no LF turned into CR LF
  // "-" stands for standard output, so no file of that name may appear.
  EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("-"))));
}

// apply gives the target of a patch made by replace --patch (BPS and IPS),
// by Flips, and by the window's Apply Patch; the window's undo of it is exact.
class ApplyTest : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    WriteFile(PathOf(QStringLiteral("edit.bin")), Text("a new first archive, longer than the old one"));
    // Each run makes target.smc anew from the same ROM and the same edit, so both patches lead to
    // the same target; the extension chooses the patch format.
    for (const char* patch : {"hack.bps", "hack.ips"}) {
      const TRun made = Run(Args({"replace", "game.smc", "0", "edit.bin", "-o", "target.smc", "--patch", patch}));
      ASSERT_EQ(made.Status, 0) << made.Err.toStdString();
    }
    Target = ReadFile(PathOf(QStringLiteral("target.smc")));
    // A target equal to the ROM would let an apply that does nothing pass the tests below.
    ASSERT_NE(Target, Image);
  }
  // The Flips command line, when it was built.
  static QString Flips() {
    // The environment variable FLIPS can name the tool. An empty result means that there is no
    // executable at the path, and the test that needs it is skipped.
    const QString flips = qEnvironmentVariable("FLIPS", QStringLiteral("/tmp/flips/flips"));
    return QFileInfo(flips).isExecutable() ? flips : QString();
  }
  std::vector<uint8_t> Target;
};

TEST_F(ApplyTest, GivesTheTargetOfPatchesMadeByReplace) {
  for (const char* patch : {"hack.bps", "hack.ips"}) {
    SCOPED_TRACE(patch);
    const TRun run = Run(Args({"apply", "game.smc", patch, "-o", "applied.smc"}));
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.isEmpty() && run.Err.isEmpty());
    EXPECT_EQ(ReadFile(PathOf(QStringLiteral("applied.smc"))), Target);
  }
  // In place: over the ROM itself.
  ASSERT_EQ(Run(Args({"apply", "game.smc", "hack.bps", "--in-place"})).Status, 0);
  EXPECT_EQ(ReadFile(RomPath), Target);
}

TEST_F(ApplyTest, GivesTheTargetOfPatchesMadeByFlips) {
  const QString flips = Flips();
  if (flips.isEmpty()) GTEST_SKIP() << "Flips is not built (FLIPS, or /tmp/flips/flips: /work/shared/peers/build-flips.sh)";
  for (const char* format : {"--bps", "--ips"}) {
    SCOPED_TRACE(format);
    // format is a C string; building a std::string makes this a comparison of text and not of
    // pointers.
    const QString patch = PathOf(format == std::string("--bps") ? QStringLiteral("flips.bps") : QStringLiteral("flips.ips"));
    QProcess process;
    process.start(flips, {QStringLiteral("--create"), QString::fromLatin1(format), RomPath, PathOf(QStringLiteral("target.smc")), patch});
    ASSERT_TRUE(process.waitForFinished(60000));
    // Success is judged by the patch file being there, and the tool's output is shown when it is
    // not.
    ASSERT_TRUE(QFileInfo::exists(patch)) << process.readAll().toStdString();
    const TRun run = Run({QStringLiteral("apply"), QStringLiteral("game.smc"), patch, QStringLiteral("-o"), QStringLiteral("flips.smc")});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_EQ(ReadFile(PathOf(QStringLiteral("flips.smc"))), Target);
  }
}

TEST_F(ApplyTest, TheWindowsApplyPatchGivesTheSameBytesAndUndoesExactly) {
  ASSERT_EQ(Run(Args({"apply", "game.smc", "hack.bps", "-o", "applied.smc"})).Status, 0);
  // The window opens its own copy of the original image, so the result can be compared with the
  // file the command wrote and then with Image after the undo.
  OpenRom(Image, QStringLiteral("window.smc"));
  Dialogs.OpenAnswers.push_back(PathOf(QStringLiteral("hack.bps")));
  Form().miApplyPatch->trigger();
  ASSERT_TRUE(Dialogs.Errors.empty());
  // Compares the image in memory: nothing is saved from the window in this test.
  EXPECT_EQ(LoadedImage(), ReadFile(PathOf(QStringLiteral("applied.smc"))));
  EXPECT_EQ(Form().miUndo->text(), QStringLiteral("&Undo Apply Patch hack.bps"));
  Form().miUndo->trigger();
  EXPECT_EQ(LoadedImage(), Image);
}

TEST_F(ApplyTest, RefusesAPatchForAnotherImageOrLengthAndWritesNothing) {
  std::vector<uint8_t> longer = Image;
  // One byte more than the ROM is enough to break the rule that an image keeps its length.
  longer.push_back(0);
  WriteFile(PathOf(QStringLiteral("longer.bps")), MakePatch(TPatchFormat::Bps, Image, longer).Bytes);
  // One record of 4 bytes from 2 bytes before the end.
  const uint32_t from = static_cast<uint32_t>(Image.size()) - 2;
  std::vector<uint8_t> past = Text("PATCH");
  for (const uint8_t byte : {uint8_t(from >> 16), uint8_t(from >> 8), uint8_t(from), uint8_t{0}, uint8_t{4}})
    past.push_back(byte);
  for (const uint8_t byte : Text("abcdEOF")) past.push_back(byte);
  WriteFile(PathOf(QStringLiteral("past.ips")), past);
  // Writes a checksum as the messages do, in 8 hexadecimal capitals with leading zeros: 0x1A2B
  // becomes 00001A2B.
  const auto crc = [](const std::vector<uint8_t>& Bytes) {
    return QStringLiteral("%1").arg(bps::Crc32(Bytes), 8, 16, QLatin1Char('0')).toUpper().toStdString();
  };
  // Taken once, after all input files exist; the loop compares with it after each run, so a
  // refused patch that left a file or touched the ROM is tied to its own case.
  const auto before = FilesIn(Dir.path());

  // The first four patches cannot be used on the given image and give status 1: a wrong source, a
  // longer result, a write past the end, and a file that is no patch. The last two are mistakes in
  // the command line and give 2; apply has no --patch option, unlike replace.
  const struct {
    QStringList Arguments;
    int Status;
    std::string Err;
  } cases[] = {
      {Args({"apply", "target.smc", "hack.bps", "-o", "out.smc"}), 1,
       "brimholt-archive: hack.bps was made for an image with CRC-32 " + crc(Image) + "; target.smc has CRC-32 " +
           crc(Target) + "\n"},
      {Args({"apply", "game.smc", "longer.bps", "--in-place"}), 1,
       "brimholt-archive: \"longer.bps\" makes an image of " + std::to_string(longer.size()) +
           " bytes, and \"game.smc\" is " + std::to_string(Image.size()) + " bytes long: the image keeps its length\n"},
      {Args({"apply", "game.smc", "past.ips", "-o", "out.smc"}), 1,
       "brimholt-archive: \"past.ips\" writes past the end of \"game.smc\" (" + std::to_string(Image.size()) +
           " bytes): the image keeps its length\n"},
      {Args({"apply", "game.smc", "edit.bin", "-o", "out.smc"}), 1,
       "brimholt-archive: \"edit.bin\" cannot be applied: it starts with neither \"BPS1\" nor \"PATCH\"\n"},
      {Args({"apply", "game.smc", "hack.bps"}), 2, "brimholt-archive: no output: give -o OUT or --in-place\n" + TryHelp("apply")},
      {Args({"apply", "game.smc", "hack.bps", "--patch", "x.bps", "-o", "out.smc"}), 2,
       "brimholt-archive: unknown option \"--patch\"\n" + TryHelp("apply")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments.join(u' ').toStdString());
    const TRun run = Run(c.Arguments);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_TRUE(run.Out.isEmpty());
    EXPECT_EQ(run.Err.toStdString(), c.Err);
    EXPECT_EQ(FilesIn(Dir.path()), before);
  }
}

#ifndef Q_OS_WIN  // there the window program has no console to print to
// The window program without any display: --help and --version answer, and a
// usage error says what is wrong and exits 2, before the window system is
// reached (which would end the program).
TEST_F(CommandLineTest, TheWindowProgramAnswersWithoutADisplay) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Removes the variables that would choose a platform plugin or lead to a running display, so the
  // outcome does not depend on the session the tests run in.
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) environment.remove(QString::fromLatin1(name));
  const struct {
    QStringList Arguments;
    int Status;
    const char* OutStart;
    const char* Err;
  } cases[] = {
      {Args({"--help"}), 0, "Usage: ", ""},
      {Args({"--version"}), 0, "Brimholt Archive Manager " PROJECT_VERSION_TEXT "\n", ""},
      {Args({"--bogus"}), 2, "",
       "brimholt-archive-manager: Unknown option 'bogus'.\nTry 'brimholt-archive-manager --help'.\n"},
      {Args({"one.smc", "two.smc"}), 2, "",
       "brimholt-archive-manager: unexpected argument \"two.smc\": one ROM is opened at a time\n"
       "Try 'brimholt-archive-manager --help'.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments.join(u' ').toStdString());
    // Started directly and not through RunProgram, since it is another program and needs the
    // trimmed environment.
    QProcess window;
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(BRIMHOLT_ARCHIVE_MANAGER), c.Arguments);
    ASSERT_TRUE(window.waitForFinished(60000));
    // The exit code means something only after a normal exit. Reaching the window system without a
    // display would abort the process, and this line tells that apart from status 2.
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), c.Status);
    EXPECT_TRUE(window.readAllStandardOutput().startsWith(c.OutStart));
    EXPECT_EQ(window.readAllStandardError().toStdString(), c.Err);
  }
}
#endif

}  // namespace
