// The main window: the archive list of the loaded ROM, its status bar and the
// menu through which every command runs.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "document/folderpack.h"
#include "drawing/tileview.h"
#include "ui/archivelistmodel.h"
#include "ui/recentfiles.h"
#include "document/romdocument.h"
#include "rom/romimage.h"
#include "ui/userdialogs.h"

namespace Ui {
class TfrmMain;
}

class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QShowEvent;
class QItemSelection;
class TArchiveViewer;
class TFindDialog;

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  // Dialogs answers every question the window asks the user.
  explicit TfrmMain(IUserDialogs& Dialogs, QWidget* Parent = nullptr);
  ~TfrmMain() override;

  // The window's state, for reading.
  const TRomDocument& Document() const { return FDocument; }
  const TRomImage& Rom() const { return FDocument.Image(); }
  const QString& RomFileName() const { return FDocument.Path(); }
  bool RomModified() const { return FDocument.Modified(); }
  Ui::TfrmMain& Form() const { return *FUi; }
  TArchiveListModel& ArchiveList() { return FArchiveList; }
  // The viewer window, or null while it was not opened since the ROM was.
  TArchiveViewer* Viewer() const { return FViewer.get(); }
  // The Find in Archives dialog, or null while it was not opened since the ROM was.
  TFindDialog* FindDialog() const { return FFindDialog.get(); }

  // Opens FileName as Open ROM does once its dialog is confirmed, for a ROM
  // named when the program starts or dropped on the window; a failure shows
  // the error box.
  void OpenNamedRom(const QString& FileName);
  // Compress & Replace for a file dropped on the row of archive Index: the
  // command once its file is chosen; a failure shows the error box.
  void ReplaceWithDroppedFile(uint16_t Index, const QString& FileName);

 public slots:
  void miOpenClick();
  void miCloseClick();
  void miSaveClick();
  void miSaveAsClick();
  void miClearRecentClick();
  void miExitClick();
  void miAboutClick();
  void miExtractDecompressClick();
  void miExtractDecompressAllClick();
  void miCompressReplaceClick();
  void miReplaceAllFromFolderClick();
  void miCreatePatchClick();
  void miApplyPatchClick();
  void miUndoClick();
  void miRedoClick();
  void miViewClick();
  void miFindInArchivesClick();

 signals:
  // After every change of the image: a replacement, Replace All from Folder,
  // a dropped file, Undo and Redo.
  void ImageChanged();

 protected:
  void closeEvent(QCloseEvent* Event) override;
  // A file dropped without a ROM loaded is opened; with one loaded, a file
  // dropped on a row of the list replaces that archive.
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  bool event(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  void FormCreate();
  void FormDestroy();
  void lvArchivesData(TListItem& Item) const;
  void lvArchivesSelectItem();

  // Places the window's frame at the centre of the desktop.
  void CentreOnDesktop();

  // The menu enabling rules, one function per event that changes them.
  void EnableForNoRom();
  void EnableForRomLoaded();
  void EnableForSelectionChange();
  // Undo and Redo: enabled when there is a step to take, named after it;
  // Save: enabled while the image differs from the file as last saved.
  void EnableEditMenu();
  // Open Recent: an item for each recent file, then Clear Menu.
  void ShowRecentFiles();

  // After the image changed: the list, the room left and the Edit menu show
  // it, and ImageChanged tells whoever listens.
  void ShowImageChanged();
  // The status bar's second field: the room the archives have left.
  void ShowFreeSpace();

  // Runs one command: any failure is shown in the error box, never passed on.
  void RunCommand(const std::function<void()>& Command);

  // Open ROM once the file is chosen: reads it and shows its archives, then
  // tells when the file does not look like an image of the game.
  void OpenRomFile(const QString& FileName);
  // The refusal of a command that would write into a ROM that does not look
  // like an image of the game; false when it does and the command may go on.
  bool RefuseNotAnImage();
  // Compress & Replace once the file is chosen: replaces, reports, repaints.
  void ReplaceFromFile(uint16_t Index, const QString& FileName);
  // The archive number of the row under Position (window coordinates), or -1.
  int ArchiveAt(const QPoint& Position) const;
  // A hit chosen in Find in Archives: its row selected, the viewer on its byte.
  void ShowFoundHit(uint16_t Archive, std::size_t Offset);

  // The archive number of the selected row, or -1 when no row is selected.
  int SelectedArchive() const;
  // With unsaved changes: asks whether to discard them. True when the ROM may go.
  bool MayDiscardChanges();
  // The same when the program ends: Save, Discard or Cancel. True when the
  // program may end (saved, discarded, or nothing to lose).
  bool MayEndProgram();
  // Opens a file of Open Recent; one that no longer exists leaves the list.
  void OpenRecentFile(const QString& FileName);
  // Writes the image to FileName, under the lock that writers of a ROM take;
  // false when the user chose not to overwrite a file changed by another program.
  bool SaveRomFile(const QString& FileName);

  // Puts the file's bytes in place of archive Index, compressed when the user
  // wishes. Returns false when the replacement was refused (the user was
  // told why and nothing changed).
  bool PutFileInPlace(uint16_t Index, const QString& FileName);
  // When Outcome's greedy streams are refused and the smallest ones fit:
  // asks whether to use them (for one file or a folder's), and uses them on
  // Yes, Outcome becoming their outcome. False when the user said No.
  bool UseSmallestIfAsked(TChangeOutcome& Outcome, bool OneFile);
  // Replace from Image of the viewer once its file is chosen: the picture
  // FileName of archive Index, drawn as Settings say, put back.
  void ReplaceFromImage(uint16_t Index, const QString& FileName, TTileViewSettings Settings);

  std::unique_ptr<Ui::TfrmMain> FUi;
  IUserDialogs& FDialogs;
  TArchiveListModel FArchiveList;

  TRomDocument FDocument;    // the loaded ROM: its path, its bytes as opened, the image now, its history
  QLabel FFreeField;         // the status bar's permanent field at its right: the room left
  bool FPlaced = false;      // the window was centred on its first show

  // What each dialog starts with; a confirmed dialog leaves the path chosen.
  QString FOpenFileName;     // the open dialog's file name: Open ROM proposes the path chosen last
  QString FSaveFileName;     // the save dialog's file name, set by each command before it is shown
  QString FSaveDirName;      // the folder dialog's folder, set by Extract & Decompress All
  QString FPatchFileName;    // Apply Patch's open dialog: the patch chosen last

  TRecentFiles FRecentFiles;  // Open Recent's files, kept in the settings store

  std::unique_ptr<TArchiveViewer> FViewer;  // the viewer window, made by View and dropped by Close ROM
  std::unique_ptr<TFindDialog> FFindDialog;  // made by Find in Archives and dropped by Close ROM
};
