// Extract & Decompress and Extract & Decompress All.
#include <QDir>

#include "codec/ucompressor.h"
#include "document/manifest.h"
#include "support/greedystream.h"
#include "support/manifestfiles.h"
#include "support/windowfixture.h"

namespace {

// A stream stored with its pad byte when its length is odd.
std::vector<uint8_t> StreamOf(const std::vector<uint8_t>& Data) {
  std::vector<uint8_t> stream = GreedyStream(Data);
  if (stream.size() % 2) stream.push_back(0);
  return stream;
}

std::vector<uint8_t> Repeat(std::vector<uint8_t> Head, std::size_t Count, uint8_t Value) {
  Head.insert(Head.end(), Count, Value);
  return Head;
}

const std::vector<uint8_t> LongText(28671, 'x');

// One archive of each kind the extraction tells apart.
struct TExtractCase {
  const char* Name;
  TStoredArchive Archive;
  std::optional<std::vector<uint8_t>> Decompressed;  // none: no second file
};

const std::vector<TExtractCase>& Cases() {
  static const std::vector<TExtractCase> cases = {
      {"FirstWordZero", {Bytes({0x00, 0x00, 0x01, 0x02})}, std::nullopt},
      {"FirstWordOne", {Bytes({0x01, 0x00, 0x01, 0x61})}, Text("a")},
      {"FirstWord6FFF", {StreamOf(LongText)}, LongText},
      {"FirstWord7000", {Bytes({0x00, 0x70, 0x01, 0x61})}, std::nullopt},
      {"FirstWordFFFF", {Bytes({0xFF, 0xFF, 0x01, 0x61})}, std::nullopt},
      // Raw or not, a plausible first word gets decoded: sixteen literals here.
      {"RawWithFirstWord16",
       {.Bytes = Bytes({0x10, 0x00, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xFF, 'i', 'j', 'k', 'l', 'm', 'n',
                        'o', 'p'}),
        .Raw = true},
       Text("abcdefghijklmnop")},
      {"PaddedSize22", {.Bytes = Repeat(Repeat(Bytes({0x00, 0x00}), 31, 0x5A), 1, 0x00), .Padded = true, .Raw = true}, std::nullopt},
      // No bytes of its own: its first word, 0x0009, and the stream it decodes belong to the next archive.
      {"SizeZero", {{}}, Text("abcabcabc")},
      {"Abcabcabc", {Bytes({0x09, 0x00, 0x07, 0x61, 0x62, 0x63, 0x00, 0x30})}, Text("abcabcabc")},
      {"OverrunningReference", {Bytes({0x05, 0x00, 0x01, 0x61, 0x00, 0xF0})}, Text("aaaaa")},
  };
  return cases;
}

std::vector<TStoredArchive> CaseArchives() {
  std::vector<TStoredArchive> archives;
  for (const TExtractCase& c : Cases()) archives.push_back(c.Archive);
  return archives;
}

class ExtractTest : public WindowTest {
 protected:
  void SetUp() override {
    Image = ImageWithArchives(CaseArchives());
    RomPath = OpenRom(Image);
  }
  std::vector<uint8_t> Image;
  QString RomPath;
};

TEST_F(ExtractTest, EachArchiveKindGivesItsFilesAndMessage) {
  for (std::size_t i = 0; i < Cases().size(); ++i) {
    const TExtractCase& c = Cases()[i];
    SCOPED_TRACE(c.Name);
    Dialogs.Messages.clear();
    const QString out = PathOf(QString::fromLatin1(c.Name) + ".bin");
    const QString decompressed = PathOf(QString::fromLatin1(c.Name) + ".dec.bin");
    SelectRow(static_cast<int>(i));
    Dialogs.SaveAnswers.push_back(out);
    Form().miExtractDecompress->trigger();

    EXPECT_EQ(Dialogs.SaveProposals.back(), QString::asprintf("game.%.4zu.smc", i));
    EXPECT_EQ(ReadFile(out), c.Archive.Bytes);
    EXPECT_EQ(FileExists(out), true);
    QString message = QStringLiteral("Extracted file was save as: \"%1.bin\".").arg(c.Name);
    if (c.Decompressed) {
      EXPECT_EQ(ReadFile(decompressed), *c.Decompressed);
      message += QStringLiteral("\r\nDecompressed file was save as: \"%1.dec.bin\".").arg(c.Name);
    } else {
      EXPECT_FALSE(FileExists(decompressed));
    }
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0].Text, message);
    EXPECT_EQ(Dialogs.Messages[0].Caption, "Information");
    EXPECT_EQ(Dialogs.Messages[0].Icon, TMessageIcon::Information);
  }
  EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(ExtractTest, TheDecompressedNameFollowsTheChosenName) {
  const int abc = 8;
  for (const char* name : {"part7.bin", "part7"}) {
    SelectRow(abc);
    Dialogs.SaveAnswers.push_back(PathOf(name));
    Form().miExtractDecompress->trigger();
  }
  EXPECT_EQ(ReadFile(PathOf("part7.dec.bin")), Text("abcabcabc"));
  EXPECT_EQ(ReadFile(PathOf("part7.dec")), Text("abcabcabc"));
  EXPECT_EQ(Dialogs.Messages[0].Text,
            "Extracted file was save as: \"part7.bin\".\r\nDecompressed file was save as: \"part7.dec.bin\".");
}

TEST_F(ExtractTest, CancellingWritesNothing) {
  SelectRow(1);
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Form().miExtractDecompress->trigger();
  Dialogs.DirAnswers.push_back(std::nullopt);
  Form().miExtractDecompressAll->trigger();
  EXPECT_TRUE(Dialogs.Messages.empty());
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"game.smc"});
}

TEST_F(ExtractTest, ExtractAllWritesEveryArchiveInTheChosenFolder) {
  const std::vector<uint8_t> imageBefore = Image;
  for (const char* folderName : {"all", "all-with-separator/"}) {
    const QString folder = PathOf(QString::fromLatin1(folderName));
    ASSERT_TRUE(QDir().mkpath(folder));
    Dialogs.Messages.clear();
    Dialogs.DirAnswers.push_back(folder);
    Form().miExtractDecompressAll->trigger();

    EXPECT_EQ(Dialogs.DirProposals.back(), Dir.path() + "/");
    QStringList expected;
    for (std::size_t i = 0; i < Cases().size(); ++i) {
      const QString name = QString::asprintf("game.%.4zu.smc", i);
      expected << name;
      EXPECT_EQ(ReadFile(QDir(folder).filePath(name)), Cases()[i].Archive.Bytes) << name.toStdString();
      if (Cases()[i].Decompressed) {
        const QString decName = QString::asprintf("game.%.4zu.dec.smc", i);
        expected << decName;
        EXPECT_EQ(ReadFile(QDir(folder).filePath(decName)), *Cases()[i].Decompressed);
      }
    }
    // The manifest lists every file written, with the image's CRC-32.
    const TManifest manifest = ManifestIn(folder, Window->RomFileName());
    EXPECT_EQ(manifest.Rom, "game.smc");
    EXPECT_EQ(manifest.Crc32, ImageCrc32(Window->Rom()));
    EXPECT_EQ(manifest.Files, EntriesOf(folder, expected));
    expected << "game.smc.manifest.json";
    expected.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0].Text, "All files were extracted successfully!");
    EXPECT_EQ(Dialogs.Messages[0].Icon, TMessageIcon::Information);
  }
  // Extraction leaves the window as it was.
  EXPECT_EQ(LoadedImage(), imageBefore);
  EXPECT_EQ(MenuStates(), (TMenuStates{false, true, false, true, false}));
  EXPECT_EQ(StatusText(), QStringLiteral("Total archives size: %1 bytes").arg(imageBefore.size() - DirectoryBase - 4 * 11 - 64));
  EXPECT_FALSE(Window->RomModified());
}

TEST_F(ExtractTest, ExtractAllStopsAtAFileThatCannotBeCreated) {
  const QString folder = PathOf("out");
  ASSERT_TRUE(QDir().mkpath(folder + "/game.0003.smc"));  // a folder where archive 3 goes
  Dialogs.DirAnswers.push_back(folder);
  Form().miExtractDecompressAll->trigger();

  ASSERT_EQ(Dialogs.Errors.size(), 1u);  // its text: see unopenable_test.cpp
  const QStringList written = {"game.0000.smc", "game.0001.dec.smc", "game.0001.smc", "game.0002.dec.smc",
                               "game.0002.smc"};
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), written + QStringList{"game.smc.manifest.json"});
  // Written all the same, listing the files written before the failure.
  EXPECT_EQ(ManifestIn(folder, Window->RomFileName()).Files, EntriesOf(folder, written));
}

// A second extraction into the folder replaces the entries of the files it
// writes and the CRC, and keeps the others; one archive extracted to a name
// of the user's choice leaves no manifest.
TEST_F(ExtractTest, ALaterExtractionUpdatesTheManifestAndASingleOneWritesNone) {
  const QString folder = PathOf("all");
  ASSERT_TRUE(QDir().mkpath(folder));
  Dialogs.DirAnswers.push_back(folder);
  Form().miExtractDecompressAll->trigger();
  const TManifest first = ManifestIn(folder, Window->RomFileName());
  WriteFile(QDir(folder).filePath("game.0001.dec.smc"), Text("an edit"));

  // Another image of one archive under the same name: only the entries of
  // its files change.
  Image = ImageWithArchives({{Bytes({0x02, 0x00, 0x03, 0x41, 0x42, 0x00})}}, 16);
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Form().miClose->trigger();
  OpenRom(Image);
  Dialogs.DirAnswers.push_back(folder);
  Form().miExtractDecompressAll->trigger();
  TManifest expected = first;
  expected.Crc32 = ImageCrc32(Window->Rom());
  for (const auto& [name, entry] : EntriesOf(folder, {"game.0000.smc", "game.0000.dec.smc"})) expected.Files[name] = entry;
  EXPECT_NE(expected.Files, first.Files);
  EXPECT_EQ(ManifestIn(folder, Window->RomFileName()), expected);
  EXPECT_EQ(ReadFile(QDir(folder).filePath("game.0001.dec.smc")), Text("an edit"));

  const QString single = PathOf("single");
  ASSERT_TRUE(QDir().mkpath(single));
  SelectRow(0);
  Dialogs.SaveAnswers.push_back(QDir(single).filePath("part0.bin"));
  Form().miExtractDecompress->trigger();
  EXPECT_EQ(QDir(single).entryList(QDir::Files, QDir::Name), QStringList({"part0.bin", "part0.dec.bin"}));
}

TEST_F(WindowTest, ArchivesRunningPastTheImageAreCutShortAndSaidSo) {
  // Archive 1 claims 0x40 bytes, but the image ends 6 bytes into it; its
  // stream announces 9 bytes that need more than those 6.
  std::vector<uint8_t> image = ImageWithArchives({{Bytes({0x01, 0x00, 0x01, 0x61})},
                                         {Repeat(Bytes({0x09, 0x00, 0x07, 0x61, 0x62, 0x63}), 0x3A, 0)}},
                                        0);
  image.resize(image.size() - 0x3A);
  OpenRom(image);
  ASSERT_EQ(RowCount(), 2);
  ASSERT_EQ(Dialogs.Messages.size(), 1u);  // the file does not look like an image of the game
  EXPECT_EQ(Dialogs.Messages[0].Caption, "Open ROM");
  Dialogs.Messages.clear();

  SelectRow(1);
  Dialogs.SaveAnswers.push_back(PathOf("cut.bin"));
  Form().miExtractDecompress->trigger();
  EXPECT_EQ(ReadFile(PathOf("cut.bin")), Bytes({0x09, 0x00, 0x07, 0x61, 0x62, 0x63}));
  EXPECT_FALSE(FileExists(PathOf("cut.dec.bin")));
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_TRUE(Dialogs.Messages[0].Text.startsWith("Extracted file was save as: \"cut.bin\".\r\nArchive 001 runs past"));
  EXPECT_EQ(Dialogs.Messages[0].Icon, TMessageIcon::Warning);

  Dialogs.DirAnswers.push_back(Dir.path());
  Form().miExtractDecompressAll->trigger();
  EXPECT_EQ(Dialogs.Messages.back().Text,
            "All files were extracted successfully!\r\nThese archives run past the end of the ROM image and "
            "were cut short: 001.");
  EXPECT_EQ(ReadFile(PathOf("game.0000.dec.smc")), Text("a"));
}

// Archive 0 is empty and shares its offset with archive 1, so its first word
// is archive 1's. Replacing archive 1 rereads only archive 1's first word:
// archive 0's is then stale, and its stream must be decoded by the size word
// that lies in the image, not by the record's.
TEST_F(WindowTest, AStaleFirstWordStillUnpacksTheWholeStream) {
  const std::vector<uint8_t> unpacked100(100, 'n');
  OpenRom(ImageWithArchives({{}, {.Bytes = StreamOf(std::vector<uint8_t>(80, 'o'))}}, 256));
  ASSERT_EQ(Window->Rom().Archives()[0].FirstWord, 80);
  WriteFile(PathOf("new.bin"), unpacked100);
  SelectRow(1);
  Dialogs.OpenAnswers.push_back(PathOf("new.bin"));
  Dialogs.MessageAnswers = {TMessageAnswer::Yes, TMessageAnswer::Ok};
  Form().miCompressReplace->trigger();
  ASSERT_EQ(Window->Rom().Archives()[0].FirstWord, 80);  // stale, as the record rule leaves it
  Dialogs.Messages.clear();

  SelectRow(0);
  Dialogs.SaveAnswers.push_back(PathOf("zero.bin"));
  Form().miExtractDecompress->trigger();
  EXPECT_EQ(ReadFile(PathOf("zero.bin")), std::vector<uint8_t>{});
  EXPECT_EQ(ReadFile(PathOf("zero.dec.bin")), unpacked100);
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Icon, TMessageIcon::Information);
  EXPECT_EQ(Dialogs.Messages[0].Text,
            "Extracted file was save as: \"zero.bin\".\r\nDecompressed file was save as: \"zero.dec.bin\".");
}

}  // namespace
