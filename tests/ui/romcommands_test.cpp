// Open ROM and Close ROM: reading the image, showing it, writing it back.
#include <QFile>

#include "support/windowfixture.h"

namespace {

// Each test scripts the dialogs' answers first, then triggers a menu action, which takes them
// while it runs, and afterwards checks the list, the status text, the menu states and the files on
// disk. A std::nullopt answer stands for a cancelled dialog. The archives below take 6, 6 and 2
// stored bytes, the pad byte of the second included, so their sizes and first words can be told
// apart in the list.
const std::vector<TStoredArchive> ThreeArchives = {
    {Bytes({0x34, 0x12, 1, 2, 3, 4})},
    {.Bytes = Bytes({0x00, 0x80, 5, 6, 7, 0}), .Padded = true, .Raw = true},
    {Bytes({0xCD, 0xAB})},
};

TEST_F(WindowTest, OpenRomListsTheArchivesAndShowsTheTotal) {
  const std::vector<uint8_t> image = ImageWithArchives(ThreeArchives);
  const QString path = OpenRom(image);

  EXPECT_EQ(Dialogs.OpenProposals, std::vector<QString>{QString()});  // no name proposed
  EXPECT_EQ(Window->RomFileName(), path);
  ASSERT_EQ(RowCount(), 3);
  // The directory has four words, three offsets and the end, so the first archive starts 16 bytes
  // in; the next ones follow at +6 and +6. The first word is little-endian: 34 12 shows as 0x1234.
  EXPECT_EQ(RowTexts(0), QStringList({"000", "0x030010", "0x0006", "0x1234"}));
  EXPECT_EQ(RowTexts(1), QStringList({"001", "0x030016", "0x0006", "0x8000"}));
  EXPECT_EQ(RowTexts(2), QStringList({"002", "0x03001C", "0x0002", "0xABCD"}));
  EXPECT_EQ(StatusText(), "Total archives size: 14 bytes");
  EXPECT_EQ(MenuStates(), (TMenuStates{false, true, false, true, false}));
  EXPECT_EQ(LoadedImage(), image);
}

TEST_F(WindowTest, OpenRomCancelledChangesNothing) {
  Dialogs.OpenAnswers.push_back(std::nullopt);
  Form().miOpen->trigger();
  EXPECT_EQ(MenuStates(), NoRomStates);
  EXPECT_EQ(RowCount(), 0);
  EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(WindowTest, OpenRomRefusesAFileTooLargeForSignedOffsets) {
  const QString path = PathOf("huge.smc");
  {
    // The inner block closes the file before the window opens it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 2147483648 is one more than a signed 32-bit offset can hold. The shift is done in qint64
    // because the result does not fit an int.
    ASSERT_TRUE(file.resize(qint64{1} << 31));  // sparse: nothing is written
  }
  Dialogs.OpenAnswers.push_back(path);
  Form().miOpen->trigger();
  ASSERT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_TRUE(Dialogs.Errors[0].contains(path));
  EXPECT_TRUE(Dialogs.Errors[0].contains("2147483648"));
  EXPECT_EQ(MenuStates(), NoRomStates);
  EXPECT_FALSE(Window->Rom().HasData());
}

TEST_F(WindowTest, EmptyFileLoadsWithNoArchivesAndClosesWithoutSaving) {
  OpenRom({});
  EXPECT_EQ(StatusText(), "Total archives size: 0 bytes");
  // The fourth state, true when archives are listed, stays false here.
  EXPECT_EQ(MenuStates(), (TMenuStates{false, true, false, false, false}));

  Form().miClose->trigger();
  EXPECT_TRUE(Dialogs.SaveProposals.empty());  // no save dialog for an empty image
  EXPECT_EQ(MenuStates(), NoRomStates);
}

TEST_F(WindowTest, CloseRomWritesTheSameBytesAndReturnsToNoRom) {
  const std::vector<uint8_t> image = ImageWithArchives(ThreeArchives);
  const QString path = OpenRom(image);
  // With a row selected, closing also has a selection to clear.
  SelectRow(0);
  const QString copy = PathOf("copy.smc");
  Dialogs.SaveAnswers.push_back(copy);
  Form().miClose->trigger();

  EXPECT_EQ(Dialogs.SaveProposals, std::vector<QString>{"game.smc"});
  EXPECT_EQ(ReadFile(copy), image);
  EXPECT_EQ(MenuStates(), NoRomStates);
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(StatusText(), QString());
  EXPECT_TRUE(Window->RomFileName().isEmpty());
  EXPECT_FALSE(Window->Rom().HasData());

  // Saving over the file that was opened rewrites it with the same bytes.
  OpenRom(image);
  // OpenRom used its default name again, so path still names the opened file.
  Dialogs.SaveAnswers.push_back(path);
  Form().miClose->trigger();
  EXPECT_EQ(ReadFile(path), image);
}

TEST_F(WindowTest, CloseRomCancelledDiscardsTheImageWithoutWriting) {
  const QString path = OpenRom(ImageWithArchives(ThreeArchives));
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Form().miClose->trigger();
  EXPECT_EQ(MenuStates(), NoRomStates);
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(StatusText(), QString());
  // The listing would show a file written under any name in this folder.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"game.smc"});
  EXPECT_TRUE(Dialogs.Messages.empty());  // nothing changed, so nothing to confirm
}

TEST_F(WindowTest, OpenDialogStartsWithTheLastPathChosenInIt) {
  const QString path = OpenRom(ImageWithArchives(ThreeArchives));
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Form().miClose->trigger();
  Dialogs.OpenAnswers.push_back(std::nullopt);
  Form().miOpen->trigger();
  // back() skips the empty proposal of the first Open ROM.
  EXPECT_EQ(Dialogs.OpenProposals.back(), path);
}

}  // namespace
