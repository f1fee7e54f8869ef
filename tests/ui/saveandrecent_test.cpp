// Save, Save As, Open Recent, Exit's Ctrl+Q and the question when the program
// ends with changes.
#include <QCloseEvent>
#include <QMenu>
#include <QTest>

#include "support/windowfixture.h"

namespace {

const std::vector<TStoredArchive> Archives = Generate({{.Size = 12}, {.Size = 6, .Raw = true}, {.Size = 30}});

class SaveTest : public WindowTest {
 protected:
  const std::vector<uint8_t> Image = ImageWithArchives(Archives);
  QString Rom;

  void SetUp() override { Rom = OpenRom(Image); }

  // Compress & Replace of archive 1 with Content, stored raw.
  void Replace(const std::vector<uint8_t>& Content) {
    const QString path = PathOf(QStringLiteral("insert.bin"));
    WriteFile(path, Content);
    SelectRow(1);
    Dialogs.OpenAnswers.push_back(path);
    Dialogs.MessageAnswers.push_back(TMessageAnswer::No);
    Form().miCompressReplace->trigger();
  }

  // The window's close box, as the window system sends it: whether the window may close.
  bool CloseBox() {
    QCloseEvent closing;
    QApplication::sendEvent(Window.get(), &closing);
    return closing.isAccepted();
  }

  bool Bold(int Row) {
    const TArchiveListModel& model = Window->ArchiveList();
    return model.data(model.index(Row, 0), Qt::FontRole).value<QFont>().bold();
  }
};

TEST_F(SaveTest, SaveWritesOverTheFileKeepsTheRomOpenAndLeavesNothingToDiscard) {
  EXPECT_FALSE(Form().miSave->isEnabled());  // nothing changed yet
  EXPECT_TRUE(Form().miSaveAs->isEnabled());
  EXPECT_EQ(Form().miSave->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
  EXPECT_EQ(Form().miSaveAs->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));

  Replace(Text("first"));
  const std::vector<uint8_t> first = LoadedImage();
  ASSERT_NE(first, Image);
  EXPECT_TRUE(Form().miSave->isEnabled());
  Dialogs.Messages.clear();
  Form().miSave->trigger();
  EXPECT_EQ(ReadFile(Rom), first);
  EXPECT_TRUE(Dialogs.Messages.empty() && Dialogs.Errors.empty());
  EXPECT_FALSE(Form().miSave->isEnabled());
  EXPECT_FALSE(Window->RomModified());
  EXPECT_EQ(Window->RomFileName(), Rom);
  // The marks and Create Patch still start from the file as opened; undo still works.
  EXPECT_TRUE(Bold(1));
  EXPECT_EQ(Window->Document().OpenedBytes().size(), Image.size());
  EXPECT_TRUE(std::equal(Image.begin(), Image.end(), Window->Document().OpenedBytes().begin()));
  EXPECT_TRUE(Form().miUndo->isEnabled());

  // Nothing to lose: no question on the close box, nor on a cancelled Close ROM.
  EXPECT_TRUE(CloseBox());
  EXPECT_TRUE(Dialogs.Messages.empty());

  // A second save over the file this program wrote asks nothing either: it
  // is not another program's change.
  Replace(Text("second, longer"));
  const std::size_t asked = Dialogs.Messages.size();
  Form().miSave->trigger();
  EXPECT_EQ(Dialogs.Messages.size(), asked);
  EXPECT_TRUE(Dialogs.Errors.empty());
  EXPECT_EQ(ReadFile(Rom), LoadedImage());

  // Undoing past the save is a change again.
  Form().miUndo->trigger();
  EXPECT_TRUE(Window->RomModified());
  EXPECT_TRUE(Form().miSave->isEnabled());
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Dialogs.MessageAnswers.push_back(TMessageAnswer::No);
  Form().miClose->trigger();
  EXPECT_EQ(Dialogs.Messages.back().Text, "The ROM image has changes that were not saved. Discard them?");
  EXPECT_EQ(LoadedImage(), first);
}

TEST_F(SaveTest, SaveOverAFileAnotherProgramChangedAsksFirst) {
  Replace(Text("mine"));
  const std::vector<uint8_t> theirs = Text("another program's bytes");
  WriteFile(Rom, theirs);
  Dialogs.Messages.clear();
  Dialogs.MessageAnswers.push_back(TMessageAnswer::No);
  Form().miSave->trigger();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text,
            QStringLiteral("The file \"%1\" was changed by another program after it was opened. Overwrite it?").arg(Rom));
  EXPECT_EQ(ReadFile(Rom), theirs);
  EXPECT_TRUE(Form().miSave->isEnabled());
}

TEST_F(SaveTest, SaveAsMakesTheChosenFileTheDocuments) {
  Replace(Text("edited"));
  const std::vector<uint8_t> edited = LoadedImage();
  const QString copy = PathOf(QStringLiteral("copy.smc"));
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Form().miSaveAs->trigger();
  EXPECT_EQ(Window->RomFileName(), Rom);  // cancelled: nothing changes
  EXPECT_TRUE(Window->RomModified());

  Dialogs.SaveAnswers.push_back(copy);
  Form().miSaveAs->trigger();
  EXPECT_EQ(Dialogs.SaveProposals.back(), "game.smc");  // Close ROM's proposal
  EXPECT_EQ(Dialogs.SaveFilters.back(), QStringList{AllFilesFilter});
  EXPECT_EQ(ReadFile(copy), edited);
  EXPECT_EQ(ReadFile(Rom), Image);
  EXPECT_EQ(Window->RomFileName(), copy);
  EXPECT_FALSE(Window->RomModified());

  // Save now writes the copy, and Close ROM proposes its name.
  Replace(Text("edited again"));
  Form().miSave->trigger();
  EXPECT_EQ(ReadFile(copy), LoadedImage());
  EXPECT_EQ(ReadFile(Rom), Image);
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Form().miClose->trigger();
  EXPECT_EQ(Dialogs.SaveProposals.back(), "copy.smc");
}

// Exit, Ctrl+Q and the close box with changes: Save (the default) writes over
// the file and ends, Discard ends without a write, Cancel keeps everything.
TEST_F(SaveTest, EndingTheProgramWithChangesAsksSaveDiscardOrCancel) {
  EXPECT_EQ(Form().miExit->shortcuts(),
            (QList<QKeySequence>{QKeySequence(QStringLiteral("Alt+F4")), QKeySequence(QStringLiteral("Ctrl+Q"))}));
  Replace(Text("edited"));
  const std::vector<uint8_t> edited = LoadedImage();
  Dialogs.Messages.clear();

  Dialogs.MessageAnswers.push_back(TMessageAnswer::Cancel);
  EXPECT_FALSE(CloseBox());
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text, "The ROM image has changes that were not saved. Save them to \"game.smc\"?");
  EXPECT_EQ(Dialogs.Messages[0].Buttons, TMessageButtons::SaveDiscardCancel);
  EXPECT_EQ(ReadFile(Rom), Image);
  EXPECT_EQ(LoadedImage(), edited);

  Dialogs.MessageAnswers.push_back(TMessageAnswer::Discard);
  EXPECT_TRUE(CloseBox());
  EXPECT_EQ(ReadFile(Rom), Image);

  Dialogs.MessageAnswers.push_back(TMessageAnswer::Save);
  EXPECT_TRUE(CloseBox());
  EXPECT_EQ(ReadFile(Rom), edited);
  EXPECT_EQ(Dialogs.Messages.size(), 3u);
  EXPECT_TRUE(CloseBox());  // saved: nothing to ask any more
  EXPECT_EQ(Dialogs.Messages.size(), 3u);

  // A save that another program's change stops keeps the window open.
  Replace(Text("edited again"));
  WriteFile(Rom, Text("theirs"));
  Dialogs.MessageAnswers = {TMessageAnswer::Save, TMessageAnswer::No};
  EXPECT_FALSE(CloseBox());
  EXPECT_EQ(ReadFile(Rom), Text("theirs"));

  // Ctrl+Q reaches the same question.
  Window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  QApplication::setActiveWindow(Window.get());
  const std::size_t asked = Dialogs.Messages.size();
  QTest::keyClick(Window.get(), Qt::Key_Q, Qt::ControlModifier);  // no answer scripted: Cancel
  ASSERT_EQ(Dialogs.Messages.size(), asked + 1);
  EXPECT_EQ(Dialogs.Messages.back().Buttons, TMessageButtons::SaveDiscardCancel);
  EXPECT_TRUE(Window->isVisible());
}

class RecentTest : public WindowTest {
 protected:
  // The paths Open Recent offers, in order, without their "&N " keys.
  QStringList Offered() {
    QStringList paths;
    for (const QAction* item : Form().miOpenRecent->actions()) {
      if (item == Form().miClearRecent || item->isSeparator()) continue;
      paths << item->text().section(u' ', 1).replace(QStringLiteral("&&"), QStringLiteral("&"));
    }
    return paths;
  }
  QAction* Item(int Number) {
    for (QAction* item : Form().miOpenRecent->actions()) {
      if (item->text().startsWith(QStringLiteral("&%1 ").arg(Number))) return item;
    }
    return nullptr;
  }
  void CloseWithoutSaving() {
    Dialogs.SaveAnswers.push_back(std::nullopt);
    Form().miClose->trigger();
  }
  void Restart() {
    Window.reset();
    Window = std::make_unique<TfrmMain>(Dialogs);
  }
  const std::vector<uint8_t> Image = ImageWithArchives(Archives);
};

TEST_F(RecentTest, RomsOpenedOrSavedAsAreOfferedMostRecentFirstAfterARestart) {
  EXPECT_TRUE(Offered().isEmpty());
  EXPECT_FALSE(Form().miClearRecent->isEnabled());
  const QString first = OpenRom(Image, QStringLiteral("first.smc"));
  EXPECT_FALSE(Form().miOpenRecent->menuAction()->isEnabled());  // as Open ROM, only while no ROM is open
  CloseWithoutSaving();
  EXPECT_TRUE(Form().miOpenRecent->menuAction()->isEnabled());
  const QString second = OpenRom(Image, QStringLiteral("second & more.smc"));
  const QString saved = PathOf(QStringLiteral("saved.smc"));
  Dialogs.SaveAnswers.push_back(saved);
  Form().miSaveAs->trigger();
  CloseWithoutSaving();
  OpenRom(Image, QStringLiteral("first.smc"));  // again: it moves to the top, once
  CloseWithoutSaving();
  EXPECT_EQ(Offered(), QStringList({first, saved, second}));
  ASSERT_NE(Item(3), nullptr);
  EXPECT_EQ(Item(3)->text(), QStringLiteral("&3 ") + QString(second).replace(u'&', QStringLiteral("&&")));

  Restart();
  EXPECT_EQ(Offered(), QStringList({first, saved, second}));
  Item(2)->trigger();
  EXPECT_EQ(Window->RomFileName(), saved);
  EXPECT_EQ(LoadedImage(), Image);
  EXPECT_EQ(Offered(), QStringList({saved, first, second}));
  EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(RecentTest, KeepsEightDropsAFileThatIsGoneAndClears) {
  QStringList opened;
  for (int i = 0; i < 10; ++i) {
    opened.prepend(OpenRom(Image, QStringLiteral("rom%1.smc").arg(i)));
    CloseWithoutSaving();
  }
  EXPECT_EQ(Offered(), opened.mid(0, 8));

  ASSERT_TRUE(QFile::remove(opened[1]));
  Item(2)->trigger();
  ASSERT_FALSE(Dialogs.Messages.empty());
  EXPECT_EQ(Dialogs.Messages.back().Text,
            QStringLiteral("The file \"%1\" no longer exists; it was removed from the list.").arg(opened[1]));
  EXPECT_FALSE(Window->Rom().HasData());
  EXPECT_EQ(Offered(), QStringList(opened.mid(0, 1)) + opened.mid(2, 6));

  EXPECT_TRUE(Form().miClearRecent->isEnabled());
  Form().miClearRecent->trigger();
  EXPECT_TRUE(Offered().isEmpty());
  EXPECT_FALSE(Form().miClearRecent->isEnabled());
  Restart();
  EXPECT_TRUE(Offered().isEmpty());
}

}  // namespace
