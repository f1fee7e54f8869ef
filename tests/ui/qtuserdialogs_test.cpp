// Qt's real dialogs and message boxes behind the window, answered as they open.
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "modaldriver.h"
#include "ui/qtuserdialogs.h"
#include "support/windowfixture.h"

namespace {

// Runs in a working folder of its own, so that a file landing there shows.
class QtDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir::setCurrent(Working.path()));
    ASSERT_TRUE(QDir().mkpath(Other.filePath("roms")));
  }
  void TearDown() override { QDir::setCurrent(FormerWorking); }

  QStringList WorkingFolderEntries() const {
    return QDir(Working.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  }

  const QString FormerWorking = QDir::currentPath();
  QTemporaryDir Working, Other;
  TModalDriver Driver;
  TQtUserDialogs Dialogs;
};

// Chooses Path in the file dialog, after noting the folder it started in.
TModalDriver::TStep Choose(const QString& Path, QString* StartedIn = nullptr) {
  return [Path, StartedIn](QWidget& Modal) {
    auto& dialog = dynamic_cast<QFileDialog&>(Modal);
    if (StartedIn) *StartedIn = dialog.directory().absolutePath();
    if (!Path.isEmpty()) dialog.selectFile(Path);
    static_cast<QDialog&>(dialog).accept();  // public there, protected in QFileDialog
  };
}

// Accepts the file dialog as it was proposed.
TModalDriver::TStep AcceptAsProposed(QString* StartedIn = nullptr) { return Choose(QString(), StartedIn); }

TEST_F(QtDialogsTest, EveryBoxShowsItsTextAsPlainText) {
  // Read as markup, the tag would vanish and the line break with it.
  const QString text = QStringLiteral("Extracted file was save as: \"<i>x.bin\".\r\nDecompressed file was save as: \"<i>x.dec.bin\".");
  std::vector<std::pair<Qt::TextFormat, QString>> shown;
  const auto note = [&](QWidget& Modal) {
    auto& box = dynamic_cast<QMessageBox&>(Modal);
    shown.emplace_back(box.textFormat(), box.text());
    box.buttons().constFirst()->click();
  };
  for (int box = 0; box < 3; ++box) Driver.Then(note);

  Dialogs.ShowMessage(text, QStringLiteral("Information"), TMessageIcon::Information, TMessageButtons::Ok);
  Dialogs.ShowMessage(text, QStringLiteral("Information"), TMessageIcon::Question, TMessageButtons::YesNo);
  Dialogs.ShowErrorEndsProgram(text);

  ASSERT_TRUE(Driver.Done());
  for (const auto& [format, shownText] : shown) {
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shownText, text);
  }
}

// A question whose Yes loses something offers No as its default: Enter keeps.
TEST_F(QtDialogsTest, AQuestionDefaultsToNoOnlyWhenAskedTo) {
  std::vector<bool> defaultIsNo;
  const auto note = [&](QWidget& Modal) {
    auto& box = dynamic_cast<QMessageBox&>(Modal);
    defaultIsNo.push_back(box.defaultButton() == box.button(QMessageBox::No));
    box.button(QMessageBox::Yes)->click();
  };
  Driver.Then(note);
  Driver.Then(note);
  EXPECT_EQ(Dialogs.ShowMessage(QStringLiteral("Discard them?"), QStringLiteral("Confirm"), TMessageIcon::Warning,
                                TMessageButtons::YesNoDefaultNo),
            TMessageAnswer::Yes);
  Dialogs.ShowMessage(QStringLiteral("Compress?"), QStringLiteral("Information"), TMessageIcon::Question,
                      TMessageButtons::YesNo);
  ASSERT_TRUE(Driver.Done());
  EXPECT_EQ(defaultIsNo, (std::vector<bool>{true, false}));
}

// A file chosen in the open or the save dialog sets the folder that the next
// dialog given a bare name starts in; the folder dialog leaves it alone.
TEST_F(QtDialogsTest, AChosenFileSetsTheFolderOfTheNextBareName) {
  const QString rom = Other.filePath("roms/game.smc");
  WriteFile(rom, {1, 2, 3});
  QString startedIn[3];
  Driver.Then(AcceptAsProposed(&startedIn[0]));
  Driver.Then(Choose(rom));
  Driver.Then(Choose(Other.path()));
  Driver.Then(AcceptAsProposed(&startedIn[1]));
  Driver.Then(AcceptAsProposed(&startedIn[2]));

  QString name = QStringLiteral("first.bin");
  ASSERT_TRUE(Dialogs.ExecuteSave(name));
  EXPECT_EQ(name, QDir(Working.path()).filePath("first.bin"));  // nothing chosen yet: the working folder
  QString open;
  ASSERT_TRUE(Dialogs.ExecuteOpen(open));
  EXPECT_EQ(open, rom);
  QString folder = Other.path();
  ASSERT_TRUE(Dialogs.ExecuteSelectDir(folder));
  QString save = QStringLiteral("game.0001.smc");
  ASSERT_TRUE(Dialogs.ExecuteSave(save));
  EXPECT_EQ(save, Other.filePath("roms/game.0001.smc"));
  QString insert = QStringLiteral("game.0001.dec.smc");
  ASSERT_TRUE(Dialogs.ExecuteOpen(insert));
  EXPECT_EQ(insert, Other.filePath("roms/game.0001.dec.smc"));

  ASSERT_TRUE(Driver.Done());
  EXPECT_EQ(startedIn[0], Working.path());
  EXPECT_EQ(startedIn[1], Other.filePath("roms"));
  EXPECT_EQ(startedIn[2], Other.filePath("roms"));
}

// Close ROM proposes the ROM's bare name. Accepted, it writes the ROM's own
// file, also after Extract & Decompress All chose a folder inside the
// working folder, and nothing lands in the working folder.
TEST_F(QtDialogsTest, CloseRomAcceptedAsProposedWritesTheOpenedFile) {
  const std::vector<uint8_t> image = ImageWithArchives({{Bytes({0, 0})}});
  const QString rom = Other.filePath("roms/game.smc");
  WriteFile(rom, image);
  const QString out = QDir(Working.path()).filePath("out");
  ASSERT_TRUE(QDir().mkpath(out));
  TfrmMain window(Dialogs);
  Dialogs.SetParent(&window);

  Driver.Then(Choose(rom));
  window.Form().miOpen->trigger();
  ASSERT_EQ(window.RomFileName(), rom);
  Driver.Then(Choose(out));
  Driver.Then([](QWidget& Modal) { dynamic_cast<QMessageBox&>(Modal).buttons().constFirst()->click(); });
  window.Form().miExtractDecompressAll->trigger();
  ASSERT_TRUE(FileExists(QDir(out).filePath("game.0000.smc")));

  ASSERT_TRUE(QFile::remove(rom));  // so that writing it shows
  Driver.Then(AcceptAsProposed());
  window.Form().miClose->trigger();

  ASSERT_TRUE(Driver.Done());
  EXPECT_EQ(ReadFile(rom), image);
  EXPECT_EQ(WorkingFolderEntries(), QStringList{"out"});
  EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList({"game.0000.smc", "game.smc.manifest.json"}));
}

}  // namespace
