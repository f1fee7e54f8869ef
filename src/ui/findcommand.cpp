// Find in Archives: the dialog that searches every archive's extracted
// bytes, beside the main window; a hit chosen there is selected in the list
// and shown in the viewer. A change of the image clears the hits.
#include "ui/archiveviewer.h"
#include "ui/finddialog.h"
#include "ui/umain.h"
#include "ui_umain.h"

void TfrmMain::miFindInArchivesClick() {
  if (!FFindDialog) {
    FFindDialog = std::make_unique<TFindDialog>(
        FDocument.Image(), FDialogs, [this](const std::function<void()>& Step) { RunCommand(Step); },
        [this](uint16_t Archive, std::size_t Offset) { ShowFoundHit(Archive, Offset); }, this);
    connect(this, &TfrmMain::ImageChanged, FFindDialog.get(), &TFindDialog::ClearHits);
  }
  FFindDialog->show();
  FFindDialog->raise();
  FFindDialog->activateWindow();
  FFindDialog->PatternEdit().setFocus();
}

void TfrmMain::ShowFoundHit(uint16_t Archive, std::size_t Offset) {
  QTableView& list = *FUi->lvArchives;
  list.selectRow(Archive);
  list.scrollTo(FArchiveList.index(Archive, 0));
  miViewClick();
  FViewer->ShowArchiveAt(Archive, Offset);
  // The hit list keeps the keys: the next hit is an arrow key away.
  if (FFindDialog) FFindDialog->activateWindow();
}
