// The main window: the archive list of the loaded ROM, its status bar and the
// menu through which every command runs.
#pragma once

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/archivelistmodel.h"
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

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  // Dialogs answers every question the window asks the user.
  explicit TfrmMain(IUserDialogs& Dialogs, QWidget* Parent = nullptr);
  ~TfrmMain() override;

  // The window's state, for reading.
  const TRomImage& Rom() const { return FRom; }
  const QString& RomFileName() const { return FRomFileName; }
  bool RomModified() const { return FRomModified; }
  Ui::TfrmMain& Form() const { return *FUi; }
  TArchiveListModel& ArchiveList() { return FArchiveList; }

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
  void miExitClick();
  void miAboutClick();
  void miExtractDecompressClick();
  void miExtractDecompressAllClick();
  void miCompressReplaceClick();
  void miReplaceAllFromFolderClick();
  void miCreatePatchClick();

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

  // Runs one command: any failure is shown in the error box, never passed on.
  void RunCommand(const std::function<void()>& Command);

  // Open ROM once the file is chosen: reads it and shows its archives.
  void OpenRomFile(const QString& FileName);
  // Compress & Replace once the file is chosen: replaces, reports, repaints.
  void ReplaceFromFile(uint16_t Index, const QString& FileName);
  // The archive number of the row under Position (window coordinates), or -1.
  int ArchiveAt(const QPoint& Position) const;

  // Fills the table from the image and shows it; returns the total size.
  int32_t LoadArchives();
  // The archive number of the selected row, or -1 when no row is selected.
  int SelectedArchive() const;
  // With unsaved changes: asks whether to discard them. True when the ROM may go.
  bool MayDiscardChanges();

  // Writes archive Index to FileName and, when it looks compressed, its
  // unpacked stream beside it. Returns 1 when the second file was written;
  // CutShort tells that the archive or its stream runs past the end of the image.
  int ExtractArchive(uint16_t Index, const QString& FileName, bool& CutShort);
  // Puts the file's bytes in place of archive Index, compressed when the user
  // wishes. Returns false when the replacement was refused (the user was
  // told why and nothing changed).
  bool ReplaceArchive(uint16_t Index, const QString& FileName);

  std::unique_ptr<Ui::TfrmMain> FUi;
  IUserDialogs& FDialogs;
  TArchiveListModel FArchiveList;

  TRomImage FRom;            // the loaded image and its archive table
  QString FRomFileName;      // path of the loaded file
  std::vector<uint8_t> FOpenedBytes;  // the file's bytes as opened: where a patch starts from
  bool FRomModified = false; // the image changed since it was opened or saved
  bool FPlaced = false;      // the window was centred on its first show

  // What each dialog starts with; a confirmed dialog leaves the path chosen.
  QString FOpenFileName;     // the open dialog's file name: Open ROM proposes the path chosen last
  QString FSaveFileName;     // the save dialog's file name, set by each command before it is shown
  QString FSaveDirName;      // the folder dialog's folder, set by Extract & Decompress All
};
