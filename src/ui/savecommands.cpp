// Save and Save As, which write the image and keep the ROM open, and Open
// Recent, the ROMs opened or saved as lately.
#include <QFileInfo>
#include <QMenu>

#include "system/filenaming.h"
#include "ui/messages.h"
#include "ui/umain.h"
#include "ui_umain.h"

void TfrmMain::miSaveClick() {
  if (!FDocument.Image().HasData() || !FDocument.Modified()) return;
  if (SaveRomFile(FDocument.Path())) EnableEditMenu();
}

// The dialog is Close ROM's, proposing the document's own name; the file
// chosen is the document's from then on.
void TfrmMain::miSaveAsClick() {
  if (!FDocument.Image().HasData()) return;
  FSaveFileName = NamePart(FDocument.Path());
  if (!FDialogs.ExecuteSave(FSaveFileName)) return;
  if (!SaveRomFile(FSaveFileName)) return;
  FRecentFiles.Add(FDocument.Path());
  ShowRecentFiles();
  EnableEditMenu();
}

void TfrmMain::ShowRecentFiles() {
  QMenu& menu = *FUi->miOpenRecent;
  for (QAction* item : menu.actions()) {
    if (item != FUi->miClearRecent) {
      menu.removeAction(item);
      item->deleteLater();
    }
  }
  const QStringList files = FRecentFiles.Files();
  for (int i = 0; i < files.size(); ++i) {
    const QString file = files[i];
    // "&1 /path/game.smc": the number is the item's key; an & of the path is shown as one.
    QAction* item = new QAction(QStringLiteral("&%1 %2").arg(QString::number(i + 1), QString(file).replace(u'&', QStringLiteral("&&"))), &menu);
    connect(item, &QAction::triggered, this, [this, file] { RunCommand([this, file] { OpenRecentFile(file); }); });
    menu.insertAction(FUi->miClearRecent, item);
  }
  if (!files.isEmpty()) menu.insertSeparator(FUi->miClearRecent);
  FUi->miClearRecent->setEnabled(!files.isEmpty());
}

void TfrmMain::OpenRecentFile(const QString& FileName) {
  if (!FUi->miOpen->isEnabled()) return;  // a ROM is open: as for Open ROM, nothing happens
  if (!QFileInfo::exists(FileName)) {
    FRecentFiles.Remove(FileName);
    ShowRecentFiles();
    Report(FDialogs, QStringLiteral("The file \"%1\" no longer exists; it was removed from the list.").arg(FileName),
           TMessageIcon::Warning);
    return;
  }
  FOpenFileName = FileName;
  OpenRomFile(FileName);
}

void TfrmMain::miClearRecentClick() {
  FRecentFiles.Clear();
  ShowRecentFiles();
}
