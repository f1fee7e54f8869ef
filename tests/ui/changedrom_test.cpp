// Close ROM over a file that another program changed since Open ROM, or is
// writing right now.
#include "system/romfile.h"
#include "support/windowfixture.h"

namespace {

class ChangedRomTest : public WindowTest {
 protected:
  const std::vector<uint8_t> Image = ImageWithArchives({{.Bytes = Text("stored bytes"), .Raw = true}});
  const std::vector<uint8_t> Theirs = Text("another program's bytes, of another length");
  QString Rom;

  void SetUp() override { Rom = OpenRom(Image); }
  void CloseRomTo(const QString& Path) {
    Dialogs.SaveAnswers.push_back(Path);
    Form().miClose->trigger();
  }
  QString Question() const {
    return QStringLiteral("The file \"%1\" was changed by another program after it was opened. Overwrite it?").arg(Rom);
  }
};

TEST_F(ChangedRomTest, SavingOverAChangedFileAsksAndNoKeepsTheirBytes) {
  WriteFile(Rom, Theirs);
  Dialogs.MessageAnswers.push_back(TMessageAnswer::No);
  CloseRomTo(Rom);
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text, Question());
  EXPECT_EQ(Dialogs.Messages[0].Caption, QStringLiteral("Confirm"));
  EXPECT_EQ(Dialogs.Messages[0].Buttons, TMessageButtons::YesNoDefaultNo);
  EXPECT_EQ(ReadFile(Rom), Theirs);
  // Nothing was saved, so the ROM stays loaded for another name.
  EXPECT_TRUE(Form().miClose->isEnabled());
  EXPECT_EQ(LoadedImage(), Image);

  Dialogs.MessageAnswers.push_back(TMessageAnswer::Yes);
  CloseRomTo(Rom);
  EXPECT_EQ(Dialogs.Messages.size(), 2u);
  EXPECT_EQ(ReadFile(Rom), Image);
  EXPECT_EQ(MenuStates(), NoRomStates);
}

// A file replaced by a rename (as editors and this program save) counts as changed too.
TEST_F(ChangedRomTest, AFileRenamedOverTheRomCountsAsChanged) {
  WriteFile(PathOf("theirs.smc"), Image);  // the same bytes, but another file
  ASSERT_TRUE(QFile::remove(Rom));
  ASSERT_TRUE(QFile::rename(PathOf("theirs.smc"), Rom));
  CloseRomTo(Rom);  // no answer scripted: No
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text, Question());
}

TEST_F(ChangedRomTest, SavingOverTheUnchangedFileOrAnotherFileAsksNothing) {
  WriteFile(PathOf("other.smc"), Theirs);
  CloseRomTo(PathOf("other.smc"));
  EXPECT_TRUE(Dialogs.Messages.empty());
  EXPECT_EQ(ReadFile(PathOf("other.smc")), Image);

  OpenRom(Image);
  CloseRomTo(Rom);
  EXPECT_TRUE(Dialogs.Messages.empty());
  EXPECT_EQ(ReadFile(Rom), Image);
}

TEST_F(ChangedRomTest, AFileAnotherProgramIsWritingIsNotWritten) {
  {
    const TRomFileLock otherWriter(Rom);
    CloseRomTo(Rom);
  }
  ASSERT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_EQ(Dialogs.Errors[0],
            QStringLiteral("The file \"%1\" is being changed by another program; nothing was written.").arg(Rom));
  EXPECT_TRUE(Form().miClose->isEnabled());
  // Once the other program is done, Close ROM works.
  CloseRomTo(Rom);
  EXPECT_EQ(Dialogs.Errors.size(), 1u);
  EXPECT_EQ(MenuStates(), NoRomStates);
}

}  // namespace
