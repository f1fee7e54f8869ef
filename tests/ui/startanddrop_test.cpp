// A ROM named when the program starts, and files dropped on the window.
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "system/platformfiles.h"
#include "support/windowfixture.h"

namespace {

// Archive 1, the target of the row drop, is 4 bytes long and has a neighbour on either side. The
// raw archive 2 is the last row, below which the list is empty.
const std::vector<TStoredArchive> SampleArchives = {
    {.Bytes = Bytes({0x03, 0x00, 0x07, 0x61, 0x62, 0x63})},
    {.Bytes = Bytes({0x01, 0x00, 0x01, 0x7A})},
    {.Bytes = Text("zz raw"), .Raw = true},
};

class StartAndDropTest : public WindowTest {
 protected:
  // The drop positions come from visualRect and mapTo, which need the geometry that the widgets
  // get when the window is shown.
  void SetUp() override { Window->show(); }

  // Drops Path on the window at Position (window coordinates).
  void Drop(const QString& Path, const QPoint& Position) {
    // The events only keep a pointer to the data. A local object is enough because sendEvent
    // returns after the event has been handled.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Path)});
    // Enter, move and drop follow the order of a real drag. All three go straight to the main
    // window, whatever child lies under Position, so the window itself has to work out the row
    // from the coordinates.
    QDragEnterEvent enter(Position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Window.get(), &enter);
    QDragMoveEvent move(Position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Window.get(), &move);
    QDropEvent drop(QPointF(Position), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Window.get(), &drop);
  }

  QPoint RowCentre(int Row) {
    QTableView& list = *Form().lvArchives;
    const QRect cell = list.visualRect(Window->ArchiveList().index(Row, 1));
    // visualRect answers in viewport coordinates, while Drop expects window coordinates.
    return list.viewport()->mapTo(Window.get(), cell.center());
  }

  QPoint StatusBarCentre() { return Form().sbMain->mapTo(Window.get(), Form().sbMain->rect().center()); }

  std::vector<uint8_t> ImageNow() {
    // Returns a copy, so an image taken before a command can be compared with the one after it.
    return std::vector<uint8_t>(Window->Rom().Data(), Window->Rom().Data() + Window->Rom().Size());
  }
};

TEST_F(StartAndDropTest, ARomNamedAtStartIsLoadedAsOpenRomLoadsIt) {
  const QString path = PathOf("start.smc");
  WriteFile(path, ImageWithArchives(SampleArchives));
  Window->OpenNamedRom(path);

  TScriptedDialogs otherDialogs;
  // The second window has its own scripted dialogs. Its open dialog therefore leaves no trace in
  // Dialogs, and the check that the first window asked nothing stays meaningful.
  TfrmMain other(otherDialogs);
  otherDialogs.OpenAnswers.push_back(path);
  other.Form().miOpen->trigger();

  EXPECT_EQ(Window->RomFileName(), path);
  EXPECT_EQ(RowCount(), 3);
  EXPECT_EQ(StatusText(), other.Form().sbMain->currentMessage());
  EXPECT_EQ(MenuStates(), (TMenuStates{false, true, false, true, false}));
  EXPECT_TRUE(Dialogs.AskedNothing());
}

TEST_F(StartAndDropTest, AnUnreadableRomNamedAtStartShowsTheErrorAndLeavesTheWindowEmpty) {
  Window->OpenNamedRom(PathOf("missing.smc"));
  ASSERT_EQ(Dialogs.Errors.size(), 1u);
#ifdef Q_OS_WIN
  const QString reason = SystemErrorText(2);  // ERROR_FILE_NOT_FOUND
#else
  const QString reason = QStringLiteral("No such file or directory");
#endif
  EXPECT_EQ(Dialogs.Errors[0], QStringLiteral("Unable to open file \"%1\"\n").arg(PathOf("missing.smc")) + reason);
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(MenuStates(), NoRomStates);
}

TEST_F(StartAndDropTest, AFileDroppedOnTheEmptyWindowOpens) {
  const QString path = PathOf("dropped.smc");
  WriteFile(path, ImageWithArchives(SampleArchives));
  // With no ROM loaded the position does not matter: the same spot is ignored once a ROM is open,
  // as the last test shows.
  Drop(path, StatusBarCentre());
  EXPECT_EQ(Window->RomFileName(), path);
  EXPECT_EQ(RowCount(), 3);
}

TEST_F(StartAndDropTest, AFileDroppedOnARowReplacesThatArchive) {
  OpenRom(ImageWithArchives(SampleArchives));
  WriteFile(PathOf("edit.bin"), Text("edited"));
  // No to compression stores the file as it is, hence the raw record of 6 bytes below. The report
  // has the same wording as after a compressed insertion.
  Dialogs.MessageAnswers = {TMessageAnswer::No, TMessageAnswer::Ok};
  Drop(PathOf("edit.bin"), RowCentre(1));

  ASSERT_EQ(Dialogs.Messages.size(), 2u);
  EXPECT_EQ(Dialogs.Messages[0].Text, "Do you want to compress this file before insertion?");
  EXPECT_EQ(Dialogs.Messages[1].Text, "Data was successfully compressed and inserted!");
  // Looked up after the drop, because the replacement changes the record's size from 4 to 6.
  const TArchiveRecord& record = Window->Rom().Archives()[1];
  EXPECT_EQ(record.Size, 6);
  EXPECT_TRUE(record.IsRaw);
  EXPECT_EQ(std::vector<uint8_t>(Window->Rom().Data() + record.Offset, Window->Rom().Data() + record.Offset + 6),
            Text("edited"));
  EXPECT_TRUE(Window->RomModified());
  // One step, as Compress & Replace would be.
  EXPECT_EQ(Form().miUndo->text(), "&Undo Replace Archive 001");
}

TEST_F(StartAndDropTest, AFileDroppedOffTheRowsOfALoadedRomDoesNothing) {
  OpenRom(ImageWithArchives(SampleArchives));
  const std::vector<uint8_t> before = ImageNow();
  WriteFile(PathOf("edit.bin"), Text("edited"));
  // 200 pixels under the centre of the last row is past the rows but still level with the list's
  // columns, so only the height tells it from a hit.
  const QPoint belowLastRow = RowCentre(2) + QPoint(0, 200);
  // Both drops come before the checks, so one comparison covers them together.
  for (const QPoint& position : {StatusBarCentre(), belowLastRow}) Drop(PathOf("edit.bin"), position);
  EXPECT_TRUE(Dialogs.Messages.empty());
  EXPECT_TRUE(Dialogs.Errors.empty());
  EXPECT_EQ(ImageNow(), before);
  EXPECT_FALSE(Window->RomModified());
}

}  // namespace
