/*
 * Sets up the main window and turns menu clicks, drops and list events into operations on
 * FDocument. Menu actions reach their handlers through RunCommand, which catches what they throw
 * and shows it in the error box. The list stores no texts: FArchiveList gets a row count, and
 * lvArchivesData reads the texts from the document. Opening therefore loads the document first,
 * then sets the row count, then enables the menu; closing drops the viewer and the find dialog
 * before the document. Whether miOpen is enabled doubles as the sign that no ROM is loaded, and
 * the drop handlers rely on it.
 */
#include "ui/umain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QHeaderView>
#include <QScreen>
#include <QStatusBar>
#include <exception>
#include <new>

#include "document/archivelisting.h"
#include "system/filenaming.h"
#include "system/operationerror.h"
#include "ui/archiveviewer.h"
#include "ui/finddialog.h"
#include "system/romfile.h"
#include "ui/busycursor.h"
#include "ui/filefilters.h"
#include "ui/fixedfont.h"
#include "ui/messages.h"
#include "ui_umain.h"

namespace {

// The window's client area below the menu bar: the list above a status bar.
constexpr int ClientWidth = 352;
constexpr int ClientHeight = 499;
constexpr int StatusBarHeight = 23;
// 499 - 23 leaves 476 pixels for the list.
constexpr int ListHeight = ClientHeight - StatusBarHeight;

}  // namespace

// The callback given to FArchiveList reads FDocument, which the class declares later and so
// constructs later; the callback must not run before the constructor's body.
TfrmMain::TfrmMain(IUserDialogs& Dialogs, QWidget* Parent)
    : QMainWindow(Parent),
      FUi(std::make_unique<Ui::TfrmMain>()),
      FDialogs(Dialogs),
      FArchiveList([this](TListItem& Item) { lvArchivesData(Item); }) {
  FUi->setupUi(this);
  // A fixed single border: a close box and the system menu, no minimize or maximize.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  QTableView& list = *FUi->lvArchives;
  // setModel also creates the list's selection model, so the connection to selectionModel()
  // further down has to come after it.
  list.setModel(&FArchiveList);
  list.setFont(FixedPitchFont());
  list.setFixedSize(ClientWidth, ListHeight);
  QHeaderView& header = *list.horizontalHeader();
  header.setSectionsClickable(false);
  header.setSectionResizeMode(QHeaderView::Fixed);
  header.setStretchLastSection(false);
  for (int column = 0; column < TArchiveListModel::ColumnCount; ++column)
    list.setColumnWidth(column, TArchiveListModel::ColumnWidth(column));
  // Uniform row heights keep 65535 rows cheap.
  list.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The row height follows the font set above, with 4 pixels added; setting the font later would
  // leave the rows at the old height.
  list.verticalHeader()->setDefaultSectionSize(list.fontMetrics().height() + 4);
  connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { lvArchivesSelectItem(); });

  FUi->sbMain->setFixedHeight(StatusBarHeight);
  FFreeField.setObjectName(QStringLiteral("lbFree"));
  // A little room at the right, where a resizable window would have its grip.
  FFreeField.setContentsMargins(0, 0, 6, 0);
  // The status bar becomes the label's parent, but the label is a member: it is destroyed before
  // the base class deletes its child widgets and detaches itself then, so it is not deleted twice.
  // A permanent widget also stays visible while showMessage shows its text.
  FUi->sbMain->addPermanentWidget(&FFreeField);
  FUi->miRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  setFixedSize(ClientWidth, FUi->mmMain->sizeHint().height() + ClientHeight);

  // Connects a menu item to its handler by way of RunCommand, so an exception the handler throws
  // ends in the error box and does not travel through Qt's event loop.
  const auto route = [this](QAction* Item, void (TfrmMain::*Handler)()) {
    connect(Item, &QAction::triggered, this, [this, Handler] { RunCommand([this, Handler] { (this->*Handler)(); }); });
  };
  route(FUi->miOpen, &TfrmMain::miOpenClick);
  route(FUi->miClose, &TfrmMain::miCloseClick);
  route(FUi->miSave, &TfrmMain::miSaveClick);
  route(FUi->miSaveAs, &TfrmMain::miSaveAsClick);
  route(FUi->miClearRecent, &TfrmMain::miClearRecentClick);
  route(FUi->miApplyPatch, &TfrmMain::miApplyPatchClick);
  FUi->miExit->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_Q)});
  route(FUi->miExit, &TfrmMain::miExitClick);
  route(FUi->miAbout, &TfrmMain::miAboutClick);
  route(FUi->miExtractDecompress, &TfrmMain::miExtractDecompressClick);
  route(FUi->miExtractDecompressAll, &TfrmMain::miExtractDecompressAllClick);
  route(FUi->miCompressReplace, &TfrmMain::miCompressReplaceClick);
  route(FUi->miReplaceAllFromFolder, &TfrmMain::miReplaceAllFromFolderClick);
  route(FUi->miCreatePatch, &TfrmMain::miCreatePatchClick);
  route(FUi->miUndo, &TfrmMain::miUndoClick);
  route(FUi->miRedo, &TfrmMain::miRedoClick);
  route(FUi->miView, &TfrmMain::miViewClick);
  route(FUi->miFindInArchives, &TfrmMain::miFindInArchivesClick);
  FUi->miView->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  // A double click triggers the menu action, not the handler: it passes through RunCommand as the
  // menu does, and does nothing while miView is disabled.
  connect(&list, &QAbstractItemView::doubleClicked, FUi->miView, &QAction::trigger);

  list.setFocus();
  setAcceptDrops(true);
  // Comes last because it sets the enabled state of menu items that setupUi made.
  FormCreate();
}

// Defined here, where Ui::TfrmMain, TArchiveViewer and TFindDialog are complete types; the
// unique_ptr members need that to delete them.
TfrmMain::~TfrmMain() { FormDestroy(); }

// The frame (the title bar and the borders) is known only once the window is
// on screen, so the window is centred once the event that shows it first has
// been handled.
void TfrmMain::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // Later shows leave the window where the user has put it.
  if (FPlaced) return;
  FPlaced = true;
  QMetaObject::invokeMethod(this, [this] { CentreOnDesktop(); }, Qt::QueuedConnection);
}

void TfrmMain::CentreOnDesktop() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  // move() takes the position of the frame's corner, not of the client area, which is why the
  // frame's rectangle was centred.
  move(frame.topLeft());
}

void TfrmMain::FormCreate() {
  FDocument.Close();
  ShowRecentFiles();
  EnableForNoRom();
}

void TfrmMain::FormDestroy() { FDocument.Close(); }

// The handlers only store a message; the box is shown after the try block, when the command's
// stack is unwound and its busy cursor and progress objects are gone. std::bad_alloc derives from
// std::exception, so its handler has to stand before the general one.
void TfrmMain::RunCommand(const std::function<void()>& Command) {
  QString message;
  try {
    Command();
    return;
  } catch (const TOperationError& error) {
    message = error.WithReason(QStringLiteral("\n"));  // the system's reason on a line of its own
  } catch (const std::bad_alloc&) {
    message = QStringLiteral("Out of memory.");
  } catch (const std::exception& error) {
    message = QString::fromLocal8Bit(error.what());
  }
  // exit() only tells the event loop to return; the code after this call still runs and the window
  // is destroyed in the usual way.
  if (FDialogs.ShowErrorEndsProgram(message)) QCoreApplication::exit(EXIT_FAILURE);
}

// ---- The list ----

void TfrmMain::lvArchivesData(TListItem& Item) const {
  const auto& archives = FDocument.Image().Archives();
  // The row count is set apart from the document, so the two can differ for a moment: miCloseClick
  // closes the document before it sets the count to 0. Such a row leaves Item as it was. The sign
  // is tested before the cast, which would turn -1 into a huge index.
  if (Item.Index < 0 || static_cast<std::size_t>(Item.Index) >= archives.size()) return;
  QStringList texts = ArchiveRowTexts(Item.Index, archives[static_cast<std::size_t>(Item.Index)]);
  // takeFirst removes the caption from the list, so what remains is the texts of the other
  // columns.
  Item.Caption = texts.takeFirst();
  Item.SubItems = texts;
  Item.Changed = FDocument.ArchiveChanged(static_cast<uint16_t>(Item.Index));
}

// Every selection change enables the row commands, also when the selection
// was cleared; they then find no row and do nothing. The viewer follows it.
void TfrmMain::lvArchivesSelectItem() {
  EnableForSelectionChange();
  // With the selection cleared this passes -1.
  if (FViewer) FViewer->ShowArchive(SelectedArchive());
}

int TfrmMain::SelectedArchive() const {
  const QModelIndexList rows = FUi->lvArchives->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.constFirst().row();
}

// ---- Menu enabling ----

void TfrmMain::EnableForNoRom() {
  FUi->miOpen->setEnabled(true);
  FUi->miOpenRecent->menuAction()->setEnabled(true);
  FUi->miClose->setEnabled(false);
  FUi->miSaveAs->setEnabled(false);
  FUi->miApplyPatch->setEnabled(false);
  FUi->miExtractDecompress->setEnabled(false);
  FUi->miExtractDecompressAll->setEnabled(false);
  FUi->miCompressReplace->setEnabled(false);
  FUi->miReplaceAllFromFolder->setEnabled(false);
  FUi->miCreatePatch->setEnabled(false);
  // Save, Undo and Redo are set here from the document's state, so the document has to be closed
  // before EnableForNoRom runs.
  EnableEditMenu();
  FUi->miView->setEnabled(false);
  FUi->miFindInArchives->setEnabled(false);
}

// Reads the row count, so SetRowCount comes first. An image with 0 archives can still be closed,
// saved and patched, but the commands that work on all archives stay disabled. The commands for
// one row wait for a selection.
void TfrmMain::EnableForRomLoaded() {
  FUi->miExtractDecompressAll->setEnabled(FArchiveList.rowCount() > 0);
  FUi->miReplaceAllFromFolder->setEnabled(FArchiveList.rowCount() > 0);
  FUi->miFindInArchives->setEnabled(FArchiveList.rowCount() > 0);
  FUi->miClose->setEnabled(true);
  FUi->miCreatePatch->setEnabled(true);
  FUi->miSaveAs->setEnabled(true);
  FUi->miApplyPatch->setEnabled(true);
  FUi->miOpen->setEnabled(false);
  FUi->miOpenRecent->menuAction()->setEnabled(false);
  EnableEditMenu();
}

void TfrmMain::EnableForSelectionChange() {
  FUi->miExtractDecompress->setEnabled(true);
  FUi->miCompressReplace->setEnabled(true);
  FUi->miView->setEnabled(true);
}

// ---- Rom menu ----

void TfrmMain::miOpenClick() {
  if (!FDialogs.ExecuteOpen(FOpenFileName, RomFileFilters)) return;
  // FOpenFileName keeps the chosen path even when opening fails, so the next dialog proposes it
  // again.
  OpenRomFile(FOpenFileName);
}

void TfrmMain::OpenRomFile(const QString& FileName) {
  TBusyCursor busy;
  // The lambda's scope ends the progress object as soon as Open returns, before a message box
  // below can appear.
  const std::optional<int32_t> total = [&] {
    const std::unique_ptr<IProgress> progress = FDialogs.StartProgress(QStringLiteral("Opening the ROM image..."));
    return FDocument.Open(FileName, *progress);
  }();
  if (!total) return;  // the user stopped it: no ROM was opened
  // Reached only when Open neither threw nor was stopped, so a file that failed to open does not
  // enter the recent list.
  FRecentFiles.Add(FileName);
  ShowRecentFiles();
  FArchiveList.SetRowCount(static_cast<int>(FDocument.Image().Archives().size()));
  FUi->sbMain->showMessage(TotalSizeText(*total));
  ShowFreeSpace();
  EnableForRomLoaded();
  if (const std::optional<QString> reason = FDocument.NotAnImageReason()) {
    FDialogs.ShowMessage(NotAnImageText(FileName, *reason) + QStringLiteral(" It is shown as it is."),
                         QStringLiteral("Open ROM"), TMessageIcon::Information, TMessageButtons::Ok);
  }
}

bool TfrmMain::RefuseNotAnImage() {
  const std::optional<QString> reason = FDocument.NotAnImageReason();
  if (!reason) return false;
  Refuse(FDialogs, NotAnImageText(FDocument.Path(), *reason));
  return true;
}

void TfrmMain::OpenNamedRom(const QString& FileName) {
  // A dropped or start-up file does not come through a menu action, so it needs its own
  // RunCommand.
  RunCommand([this, FileName] {
    FOpenFileName = FileName;
    OpenRomFile(FileName);
  });
}

// The save dialog is part of closing: confirming it writes the image and then closes, cancelling
// it closes without writing, after a question when there are unsaved edits. A declined overwrite
// or an exception from SaveRomFile leaves the ROM open, since nothing has been torn down by then.
void TfrmMain::miCloseClick() {
  FSaveFileName = NamePart(FDocument.Path());
  if (FDocument.Image().HasData()) {
    if (FDialogs.ExecuteSave(FSaveFileName)) {
      if (!SaveRomFile(FSaveFileName)) return;
    } else if (!MayDiscardChanges()) {
      return;
    }
  }
  // The viewer was built on FDocument's image and path, so it goes before the document is closed.
  FViewer.reset();
  FFindDialog.reset();
  FDocument.Close();
  FArchiveList.SetRowCount(0);
  FUi->sbMain->clearMessage();
  FFreeField.clear();
  EnableForNoRom();
}

// Tries to save without overwriting another program's change; if that wrote nothing, asks, and
// only a Yes leads to the second call, which overwrites.
bool TfrmMain::SaveRomFile(const QString& FileName) {
  TWriteOutcome outcome;
  try {
    // The inner scope restores the cursor before the question below is shown.
    TBusyCursor busy;
    outcome = FDocument.Save(FileName, TChangedOnDisk::Keep);
  } catch (const TFileBeingChanged&) {
    throw TOperationError(
        QStringLiteral("The file \"%1\" is being changed by another program; nothing was written.").arg(FileName));
  }
  if (!outcome.Written) {
    if (!Confirm(FDialogs,
                 QStringLiteral("The file \"%1\" was changed by another program after it was opened. Overwrite it?")
                     .arg(FileName),
                 TMessageIcon::Warning, TMessageButtons::YesNoDefaultNo))
      return false;
    TBusyCursor busy;
    outcome = FDocument.Save(FileName, TChangedOnDisk::Overwrite);
  }
  // The image is already on disk at this point, so manifest failures are a warning and the save
  // still counts as done.
  if (!outcome.ManifestFailures.isEmpty())
    Report(FDialogs, outcome.ManifestFailures.join(QStringLiteral("\r\n")), TMessageIcon::Warning);
  return true;
}

void TfrmMain::miExitClick() { close(); }

bool TfrmMain::MayDiscardChanges() {
  if (!FDocument.Modified()) return true;
  // No is the default: Enter keeps the edits.
  return Confirm(FDialogs, QStringLiteral("The ROM image has changes that were not saved. Discard them?"),
                 TMessageIcon::Warning, TMessageButtons::YesNoDefaultNo);
}

bool TfrmMain::MayEndProgram() {
  if (!FDocument.Modified()) return true;
  // Save is the default: Enter keeps the edits, on disk.
  const TMessageAnswer answer = FDialogs.ShowMessage(
      QStringLiteral("The ROM image has changes that were not saved. Save them to \"%1\"?")
          .arg(NamePart(FDocument.Path())),
      ConfirmCaption, TMessageIcon::Warning, TMessageButtons::SaveDiscardCancel);
  if (answer == TMessageAnswer::Discard) return true;
  if (answer != TMessageAnswer::Save) return false;
  bool saved = false;  // a failure is shown in the error box, and the program goes on
  // The close event can come from the title bar, outside any RunCommand. A declined overwrite also
  // leaves saved false, and the window stays open.
  RunCommand([this, &saved] { saved = SaveRomFile(FDocument.Path()); });
  return saved;
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
  if (MayEndProgram()) {
    Event->accept();
  } else {
    Event->ignore();
  }
}

// The status bar shows the total alone: a menu item under the mouse must not
// replace it with its (empty) status tip.
bool TfrmMain::event(QEvent* Event) {
  if (Event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(Event);
}

// ---- Drag and drop ----

namespace {

// The one local file a drag carries, or an empty string.
QString DroppedFile(const QMimeData* Data) {
  if (Data == nullptr || !Data->hasUrls() || Data->urls().size() != 1) return {};
  const QUrl url = Data->urls().constFirst();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

int TfrmMain::ArchiveAt(const QPoint& Position) const {
  const QTableView& list = *FUi->lvArchives;
  const QPoint inViewport = list.viewport()->mapFrom(this, Position);
  // A point over the header or the status bar lies outside the viewport and belongs to no row.
  if (!list.viewport()->rect().contains(inViewport)) return -1;
  // Below the last row indexAt gives an invalid index, whose row is -1.
  return list.indexAt(inViewport).row();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* Event) {
  // The position is not tested yet: Qt sends move events only to a widget that accepted the enter
  // event, and dragMoveEvent then judges each position.
  if (!DroppedFile(Event->mimeData()).isEmpty()) Event->acceptProposedAction();
}

void TfrmMain::dragMoveEvent(QDragMoveEvent* Event) {
  // Without a ROM the whole window takes the file; with one, only a row does.
  const bool wanted = FUi->miOpen->isEnabled() || ArchiveAt(Event->position().toPoint()) >= 0;
  if (wanted && !DroppedFile(Event->mimeData()).isEmpty()) {
    Event->acceptProposedAction();
  } else {
    Event->ignore();
  }
}

void TfrmMain::dropEvent(QDropEvent* Event) {
  const QString fileName = DroppedFile(Event->mimeData());
  if (fileName.isEmpty()) return;
  if (FUi->miOpen->isEnabled()) {
    Event->acceptProposedAction();
    OpenNamedRom(fileName);
    return;
  }
  const int archive = ArchiveAt(Event->position().toPoint());
  if (archive < 0) return;
  Event->acceptProposedAction();
  ReplaceWithDroppedFile(static_cast<uint16_t>(archive), fileName);
}

// ---- Help menu ----

void TfrmMain::miAboutClick() {
  FDialogs.ShowMessage(QString::asprintf("Developer: Quennick;%sDate: 03/26/2015.", "\n"),
                       QStringLiteral("About"), TMessageIcon::Information, TMessageButtons::Ok);
}
