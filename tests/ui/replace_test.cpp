// Compress & Replace, and keeping unsaved replacements from being lost.
#include <QCloseEvent>
#include <random>

#include "support/windowfixture.h"
#include "ui/archiveviewer.h"

namespace {

const std::vector<TStoredArchive> ThreeArchives = {
    {Bytes({0x34, 0x12, 1, 2, 3, 4, 5, 6, 7, 8})},
    {Bytes({0x03, 0x00, 0x07, 0x61, 0x62, 0x63})},
    {.Bytes = Bytes({0xCD, 0xAB, 9, 10, 11, 0}), .Padded = true, .Raw = true},
};

std::vector<uint8_t> ImageOf(const TfrmMain& Window) {
  return {Window.Rom().Data(), Window.Rom().Data() + Window.Rom().Size()};
}

std::vector<uint8_t> StoredBytes(const TfrmMain& Window, uint16_t Index) {
  const auto bytes = Window.Rom().StoredBytes(Index);
  return {bytes.begin(), bytes.end()};
}

class ReplaceTest : public WindowTest {
 protected:
  void SetUp() override {
    Image = ImageWithArchives(ThreeArchives);
    RomPath = OpenRom(Image);
  }

  // Replaces archive Index by a file holding Content, answering Compress.
  void Replace(int Index, const std::vector<uint8_t>& Content, TMessageAnswer Compress,
               const QString& Name = QStringLiteral("insert.bin")) {
    const QString path = PathOf(Name);
    WriteFile(path, Content);
    SelectRow(Index);
    Dialogs.OpenAnswers.push_back(path);
    Dialogs.MessageAnswers.push_back(Compress);
    Form().miCompressReplace->trigger();
  }

  std::vector<uint8_t> Image;
  QString RomPath;
};

TEST_F(ReplaceTest, WorkedExamplesCompressedAndRaw) {
  struct {
    TMessageAnswer Answer;
    std::vector<uint8_t> Content;
    std::vector<uint8_t> Stored;
    QString Size, FirstWord;
    bool Raw;
  } const cases[] = {
      // abcde compressed: five literals under flag byte 1F.
      {TMessageAnswer::Yes, Text("abcde"), Bytes({0x05, 0x00, 0x1F, 0x61, 0x62, 0x63, 0x64, 0x65}), "0x0008", "0x0005", false},
      // abcde stored raw: the data and a zero pad byte.
      {TMessageAnswer::No, Text("abcde"), Bytes({0x61, 0x62, 0x63, 0x64, 0x65, 0x00}), "0x0006", "0x6261", true},
      // abcd compressed: a 7-byte stream and its pad byte.
      {TMessageAnswer::Yes, Text("abcd"), Bytes({0x04, 0x00, 0x0F, 0x61, 0x62, 0x63, 0x64, 0x00}), "0x0008", "0x0004", false},
  };
  for (const auto& c : cases) {
    Dialogs.Messages.clear();
    Replace(1, c.Content, c.Answer);

    ASSERT_EQ(Dialogs.Messages.size(), 2u);
    EXPECT_EQ(Dialogs.Messages[0].Text, "Do you want to compress this file before insertion?");
    EXPECT_EQ(Dialogs.Messages[0].Caption, "Information");
    EXPECT_EQ(Dialogs.Messages[0].Icon, TMessageIcon::Question);
    EXPECT_EQ(Dialogs.Messages[0].Buttons, TMessageButtons::YesNo);
    EXPECT_EQ(Dialogs.Messages[1].Text, "Data was successfully compressed and inserted!");
    EXPECT_EQ(Dialogs.Messages[1].Icon, TMessageIcon::Information);

    EXPECT_EQ(StoredBytes(*Window, 1), c.Stored);
    EXPECT_EQ(RowTexts(1).mid(2), QStringList({c.Size, c.FirstWord}));
    EXPECT_EQ(Window->Rom().Archives()[1].IsRaw, c.Raw);
    // The archive behind it moved and kept its bytes.
    EXPECT_EQ(RowTexts(2)[1], QString::asprintf("0x%.6X", DirectoryBase + 16 + 10 + static_cast<unsigned>(c.Stored.size())));
    EXPECT_EQ(StoredBytes(*Window, 2), ThreeArchives[2].Bytes);
  }
  EXPECT_EQ(StatusText(), "Total archives size: 22 bytes");  // the total shown at Open ROM
  EXPECT_TRUE(Window->RomModified());
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// An empty file compressed is the size word alone, 00 00, and reads back as
// those two bytes (first word 0: nothing to unpack); stored raw it has no bytes.
TEST_F(ReplaceTest, EmptyFileCompressedIsTheSizeWordAndRawIsNothing) {
  for (TMessageAnswer answer : {TMessageAnswer::Yes, TMessageAnswer::No}) {
    const bool raw = answer == TMessageAnswer::No;
    SCOPED_TRACE(raw);
    Replace(1, {}, answer);
    const TArchiveRecord& record = Window->Rom().Archives()[1];
    EXPECT_EQ(record.Size, raw ? 0 : 2);
    EXPECT_EQ(record.IsRaw, raw);
    if (raw) {
      EXPECT_EQ(record.Offset, Window->Rom().Archives()[2].Offset);
      EXPECT_EQ(RowTexts(1)[3], "0xABCD");  // the next archive's first word
    } else {
      const std::span<const uint8_t> stored = Window->Rom().StoredBytes(1);
      EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), (std::vector<uint8_t>{0x00, 0x00}));
      EXPECT_EQ(RowTexts(1)[3], "0x0000");
    }
    EXPECT_EQ(Dialogs.Messages.back().Text, "Data was successfully compressed and inserted!");
  }
}

TEST_F(ReplaceTest, CancelChangesNothing) {
  SelectRow(1);
  const TSnapshot before = Snapshot();
  Dialogs.OpenAnswers.push_back(std::nullopt);
  Form().miCompressReplace->trigger();
  EXPECT_TRUE(Dialogs.Messages.empty());
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(Window->RomModified());
}

std::vector<uint8_t> RandomBytes(std::size_t Count) {
  std::mt19937 generator(7);
  std::vector<uint8_t> bytes(Count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(generator());
  return bytes;
}

TEST_F(ReplaceTest, RefusalsWarnAndLeaveTheImageAsItWas) {
  SelectRow(1);
  const TSnapshot before = Snapshot();
  struct {
    const char* Name;
    std::vector<uint8_t> Content;
    TMessageAnswer Answer;
    bool Asked;           // whether the compression question came first
    const char* Says;     // what the warning must tell
  } const cases[] = {
      {"longer than any archive", std::vector<uint8_t>(65536, 1), TMessageAnswer::Yes, false, "65536 bytes long"},
      {"too long to store raw", std::vector<uint8_t>(65535, 1), TMessageAnswer::No, true, "1 bytes fewer"},
      {"stream too long", RandomBytes(65535), TMessageAnswer::Yes, true, "longer than 65535 bytes"},
      {"past the image end", std::vector<uint8_t>(200, 1), TMessageAnswer::No, true, "beyond the end of the ROM image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Dialogs.Messages.clear();
    Replace(1, c.Content, c.Answer);
    ASSERT_EQ(Dialogs.Messages.size(), c.Asked ? 2u : 1u);
    const TMessageCall& warning = Dialogs.Messages.back();
    EXPECT_EQ(warning.Icon, TMessageIcon::Warning);
    EXPECT_TRUE(warning.Text.contains(QString::fromLatin1(c.Says))) << warning.Text.toStdString();
    EXPECT_TRUE(warning.Text.endsWith("Nothing was changed."));
    EXPECT_EQ(Snapshot(), before);
  }
  EXPECT_FALSE(Window->RomModified());
  // 64 spare bytes behind the archives: exactly that much growth fits.
  Replace(1, std::vector<uint8_t>(6 + 64, 1), TMessageAnswer::No);
  EXPECT_EQ(Dialogs.Messages.back().Text, "Data was successfully compressed and inserted!");
}

// A name is inserted once: a place marker inside it is not filled in again.
TEST_F(ReplaceTest, AFileNameIsNotReadAsAFormat) {
  Replace(1, std::vector<uint8_t>(70000, 1), TMessageAnswer::Yes, QStringLiteral("v%1.bin"));
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text,
            "The file \"v%1.bin\" is 70000 bytes long; at most 65535 bytes can be inserted, 4465 bytes fewer. "
            "Nothing was changed.");
}

TEST_F(WindowTest, ADirectoryThatGoesBackIsRefusedBeforeAFileIsChosen) {
  std::vector<uint8_t> image = ImageWithArchives(ThreeArchives);
  image[DirectoryBase + 11] = 0x40;  // archive 2 now starts behind the end of the archives
  const QString path = OpenRom(image);
  const std::vector<uint8_t> before = ImageOf(*Window);
  const QString sentence = QStringLiteral("The file \"%1\" does not look like a Brimholt ROM image: the archives end "
                                          "at 0x30026, before archive 2 (0x30040).")
                               .arg(path);
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text, sentence + " It is shown as it is.");
  SelectRow(0);
  Dialogs.OpenAnswers.push_back(PathOf("x.bin"));
  Form().miCompressReplace->trigger();
  Dialogs.DirAnswers.push_back(Dir.path());
  Form().miReplaceAllFromFolder->trigger();
  WriteFile(PathOf("x.bin"), Text("abcde"));
  Window->ReplaceWithDroppedFile(0, PathOf("x.bin"));
  Form().miView->trigger();
  Window->Viewer()->ReplaceFromImageButton().click();
  ASSERT_EQ(Dialogs.Messages.size(), 5u);
  for (std::size_t box : {1u, 2u, 3u, 4u}) {
    EXPECT_EQ(Dialogs.Messages[box].Text, sentence + " Nothing was changed.");
    EXPECT_EQ(Dialogs.Messages[box].Icon, TMessageIcon::Warning);
  }
  EXPECT_EQ(Dialogs.OpenAnswers.size(), 1u);  // no file was asked for
  EXPECT_EQ(Dialogs.DirAnswers.size(), 1u);
  EXPECT_EQ(ImageOf(*Window), before);
}

TEST_F(ReplaceTest, ExtractEditReplaceAndSaveKeepsTheRomLength) {
  SelectRow(1);
  Dialogs.SaveAnswers.push_back(PathOf("game.0001.smc"));
  Form().miExtractDecompress->trigger();
  EXPECT_EQ(ReadFile(PathOf("game.0001.dec.smc")), Text("abc"));

  // Edit the decompressed file and put it back under the proposed name.
  WriteFile(PathOf("game.0001.dec.smc"), Text("abcabcabcXYZ"));
  Dialogs.OpenAnswers.push_back(PathOf("game.0001.dec.smc"));
  Dialogs.MessageAnswers.push_back(TMessageAnswer::Yes);
  Form().miCompressReplace->trigger();
  EXPECT_EQ(Dialogs.OpenProposals.back(), "game.0001.dec.smc");

  const QString saved = PathOf("edited.smc");
  Dialogs.SaveAnswers.push_back(saved);
  Form().miClose->trigger();
  EXPECT_EQ(ReadFile(saved).size(), Image.size());
  EXPECT_TRUE(Dialogs.Messages.back().Text.startsWith("Data was"));  // no discard question after a save

  // The saved ROM gives the edited file back, and the open dialog starts
  // with the path of the file inserted last.
  Dialogs.OpenAnswers.push_back(saved);
  Form().miOpen->trigger();
  EXPECT_EQ(Dialogs.OpenProposals.back(), PathOf("game.0001.dec.smc"));
  SelectRow(1);
  Dialogs.SaveAnswers.push_back(PathOf("again.bin"));
  Form().miExtractDecompress->trigger();
  EXPECT_EQ(ReadFile(PathOf("again.dec.bin")), Text("abcabcabcXYZ"));
}

TEST_F(ReplaceTest, UnsavedChangesAreNotDiscardedWithoutAsking) {
  Replace(1, Text("abcde"), TMessageAnswer::No);
  const std::vector<uint8_t> changed = ImageOf(*Window);
  Dialogs.Messages.clear();

  // Close ROM, save dialog cancelled, "discard?" answered No: still loaded.
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Dialogs.MessageAnswers.push_back(TMessageAnswer::No);
  Form().miClose->trigger();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Buttons, TMessageButtons::YesNoDefaultNo);
  EXPECT_EQ(MenuStates(), (TMenuStates{false, true, true, true, true}));
  EXPECT_EQ(ImageOf(*Window), changed);

  // Closing the window asks Save, Discard or Cancel: Cancel keeps it open,
  // Discard lets it close.
  QCloseEvent refused;
  Dialogs.MessageAnswers.push_back(TMessageAnswer::Cancel);
  QApplication::sendEvent(Window.get(), &refused);
  EXPECT_FALSE(refused.isAccepted());

  QCloseEvent accepted;
  Dialogs.MessageAnswers.push_back(TMessageAnswer::Discard);
  QApplication::sendEvent(Window.get(), &accepted);
  EXPECT_TRUE(accepted.isAccepted());

  // Yes discards.
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Dialogs.MessageAnswers.push_back(TMessageAnswer::Yes);
  Form().miClose->trigger();
  EXPECT_EQ(MenuStates(), NoRomStates);
  EXPECT_EQ(Dialogs.Messages.size(), 4u);  // one question for each way of letting go
}

}  // namespace
