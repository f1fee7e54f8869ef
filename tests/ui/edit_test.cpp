// The Edit menu, the rows marked as changed and the room left, as the window
// words them. What undo and redo do to the image is the document's, tested
// with it; here only the menus and the texts.
#include <QCloseEvent>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>

#include "support/windowfixture.h"

namespace {

// 0: padded, 1: raw, 2: 300 bytes; 64 bytes of room behind them.
const std::vector<TStoredArchive> Archives =
    Generate({{.Size = 12, .Padded = true}, {.Size = 6, .Raw = true}, {.Size = 300}});

class EditTest : public WindowTest {
 protected:
  void SetUp() override { RomPath = OpenRom(Image); }

  // Compress & Replace of archive Row with Content, stored as it is.
  void Replace(int Row, const std::vector<uint8_t>& Content) {
    const QString path = PathOf(QStringLiteral("insert%1.bin").arg(Row));
    WriteFile(path, Content);
    SelectRow(Row);
    Dialogs.OpenAnswers.push_back(path);
    Dialogs.MessageAnswers.push_back(TMessageAnswer::No);
    Form().miCompressReplace->trigger();
  }

  // Replace All from Folder with archive 2's file edited.
  void ReplaceAllFromFolder() {
    const QString folder = PathOf("files");
    QDir().mkpath(folder);
    WriteFile(QDir(folder).filePath("game.0002.smc"), Text("archive 2, edited"));
    Dialogs.DirAnswers.push_back(folder);
    Form().miReplaceAllFromFolder->trigger();
  }

  QString UndoText() const { return Window->Form().miUndo->text(); }
  QString RedoText() const { return Window->Form().miRedo->text(); }
  bool UndoEnabled() const { return Window->Form().miUndo->isEnabled(); }
  bool RedoEnabled() const { return Window->Form().miRedo->isEnabled(); }

  // Per row: whether every cell of it is bold and carries the tooltip.
  std::vector<bool> Marked() {
    std::vector<bool> marks;
    const TArchiveListModel& model = Window->ArchiveList();
    for (int row = 0; row < RowCount(); ++row) {
      bool bold = true, tip = true;
      for (int column = 0; column < model.columnCount(); ++column) {
        const QModelIndex index = model.index(row, column);
        bold = bold && model.data(index, Qt::FontRole).value<QFont>().bold();
        tip = tip && model.data(index, Qt::ToolTipRole).toString() == "Changed since the ROM was opened";
      }
      EXPECT_EQ(bold, tip) << "row " << row;
      marks.push_back(bold);
    }
    return marks;
  }

  QString FreeText() const { return Window->findChild<QLabel*>(QStringLiteral("lbFree"))->text(); }

  const std::vector<uint8_t> Image = ImageWithArchives(Archives);
  QString RomPath;
};

TEST_F(WindowTest, AnEditMenuBetweenRomAndArchivesWithUndoAndRedo) {
  QStringList titles;
  for (const QAction* menu : Form().mmMain->actions()) titles << menu->text();
  EXPECT_EQ(titles, QStringList({"&Rom", "&Edit", "&Archives", "&Help"}));
  EXPECT_EQ(Form().miEdit->actions(), (QList<QAction*>{Form().miUndo, Form().miRedo}));

  EXPECT_EQ(Form().miUndo->text(), "&Undo");
  EXPECT_EQ(Form().miUndo->shortcuts(), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Z"))});
  EXPECT_EQ(Form().miRedo->text(), "&Redo");
  EXPECT_EQ(Form().miRedo->shortcuts(),
            (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))}));
  EXPECT_FALSE(Form().miUndo->isEnabled());
  EXPECT_FALSE(Form().miRedo->isEnabled());
}

TEST_F(EditTest, UndoAndRedoNameTheirStepAndAreEnabledOnlyWhenThereIsOne) {
  EXPECT_FALSE(UndoEnabled());
  Replace(1, std::vector<uint8_t>(16, 0x42));
  const std::vector<uint8_t> replaced = LoadedImage();
  EXPECT_TRUE(UndoEnabled());
  EXPECT_EQ(UndoText(), "&Undo Replace Archive 001");
  EXPECT_FALSE(RedoEnabled());
  EXPECT_EQ(RedoText(), "&Redo");

  Form().miUndo->trigger();
  EXPECT_EQ(LoadedImage(), Image);
  EXPECT_FALSE(UndoEnabled());
  EXPECT_EQ(UndoText(), "&Undo");
  EXPECT_TRUE(RedoEnabled());
  EXPECT_EQ(RedoText(), "&Redo Replace Archive 001");
  Form().miRedo->trigger();
  EXPECT_EQ(LoadedImage(), replaced);

  ReplaceAllFromFolder();
  // A folder made by hand has no manifest: the files were compared with the image.
  EXPECT_TRUE(Dialogs.Messages.back().Text.startsWith("1 archive was replaced: 002.\r\n"));
  EXPECT_EQ(UndoText(), "&Undo Replace All from Folder");
  Form().miUndo->trigger();
  EXPECT_EQ(LoadedImage(), replaced);
  EXPECT_EQ(RedoText(), "&Redo Replace All from Folder");
  EXPECT_EQ(UndoText(), "&Undo Replace Archive 001");

  // A new change drops what could have been redone.
  Replace(0, Text("new"));
  EXPECT_EQ(UndoText(), "&Undo Replace Archive 000");
  EXPECT_FALSE(RedoEnabled());

  // Close ROM and Open ROM start a new history.
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Dialogs.MessageAnswers.push_back(TMessageAnswer::Yes);
  Form().miClose->trigger();
  EXPECT_FALSE(UndoEnabled());
  EXPECT_EQ(UndoText(), "&Undo");
  OpenRom(Image);
  EXPECT_FALSE(UndoEnabled());
  EXPECT_FALSE(RedoEnabled());
}

TEST_F(EditTest, ChangedRowsAreBoldAndTheFreeFieldFollowsEveryChange) {
  EXPECT_EQ(FreeText(), "Free: 64 bytes");
  EXPECT_EQ(Marked(), (std::vector<bool>{false, false, false}));

  // Archive 0's pad byte is zeroed and archive 2 moves: neither is marked.
  const QStringList before = RowTexts(1);
  Replace(1, std::vector<uint8_t>(16, 0x42));
  EXPECT_EQ(Marked(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(RowTexts(1), QStringList({"001", before[1], "0x0010", "0x4242"}));
  EXPECT_EQ(FreeText(), "Free: 54 bytes");
  EXPECT_EQ(StatusText(), "Total archives size: 318 bytes");  // the total as opened

  Form().miUndo->trigger();
  EXPECT_EQ(Marked(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(FreeText(), "Free: 64 bytes");
  Form().miRedo->trigger();
  EXPECT_EQ(Marked(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(FreeText(), "Free: 54 bytes");

  Dialogs.SaveAnswers.push_back(std::nullopt);
  Dialogs.MessageAnswers.push_back(TMessageAnswer::Yes);
  Form().miClose->trigger();
  EXPECT_EQ(FreeText(), "");
}

TEST_F(EditTest, NothingIsAskedOnceUndoReturnedToTheFileAsOpened) {
  Replace(1, Text("changed"));
  Form().miUndo->trigger();
  Dialogs.Messages.clear();

  QCloseEvent closing;
  QApplication::sendEvent(Window.get(), &closing);
  EXPECT_TRUE(closing.isAccepted());
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Form().miClose->trigger();
  EXPECT_TRUE(Dialogs.Messages.empty());
  EXPECT_EQ(MenuStates(), NoRomStates);
}

TEST_F(EditTest, ImageChangedFollowsEveryChangeOfTheImageAndNothingElse) {
  QSignalSpy changes(Window.get(), &TfrmMain::ImageChanged);
  Replace(1, Text("changed"));
  EXPECT_EQ(changes.count(), 1);
  Form().miUndo->trigger();
  Form().miRedo->trigger();
  EXPECT_EQ(changes.count(), 3);
  ReplaceAllFromFolder();
  EXPECT_EQ(changes.count(), 4);

  // A cancelled or refused replacement changes nothing and says nothing.
  SelectRow(2);
  Dialogs.OpenAnswers.push_back(std::nullopt);
  Form().miCompressReplace->trigger();
  Replace(2, std::vector<uint8_t>(2000, 1));
  EXPECT_EQ(Dialogs.Messages.back().Icon, TMessageIcon::Warning);
  EXPECT_EQ(changes.count(), 4);
}

}  // namespace
