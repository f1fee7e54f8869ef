// Undo and Redo: every change of the image is one step of the document's
// history, and the Edit menu names the step it would take back or make again.
// Save follows whether the image differs from the file as last saved.
// Also what the window shows after any change: the rows, with the archives
// changed since opening in bold, and the room the archives have left.
#include "document/archivelisting.h"
#include "ui/umain.h"
#include "ui_umain.h"

namespace {

// "Replace Archive 007", "Replace Archive 007 from Image", "Replace All from Folder".
QString StepText(const TEditLabel& Label) {
  switch (Label.Kind) {
    case TEditKind::ReplaceArchive: return QStringLiteral("Replace Archive %1").arg(ArchiveNumberText(Label.Index));
    case TEditKind::ReplaceFromImage:
      return QStringLiteral("Replace Archive %1 from Image").arg(ArchiveNumberText(Label.Index));
    case TEditKind::ReplaceAllFromFolder: return QStringLiteral("Replace All from Folder");
    case TEditKind::ApplyPatch: return QStringLiteral("Apply Patch %1").arg(Label.Name);
  }
  return {};
}

// "&Undo" alone, or followed by the step it takes back.
QString ItemText(const QString& Caption, const std::optional<TEditLabel>& Step) {
  return Step ? QStringLiteral("%1 %2").arg(Caption, StepText(*Step)) : Caption;
}

}  // namespace

void TfrmMain::miUndoClick() {
  if (!FDocument.CanUndo()) return;
  FDocument.Undo();
  ShowImageChanged();
}

void TfrmMain::miRedoClick() {
  if (!FDocument.CanRedo()) return;
  FDocument.Redo();
  ShowImageChanged();
}

void TfrmMain::EnableEditMenu() {
  FUi->miUndo->setEnabled(FDocument.CanUndo());
  FUi->miUndo->setText(ItemText(QStringLiteral("&Undo"), FDocument.UndoLabel()));
  FUi->miRedo->setEnabled(FDocument.CanRedo());
  FUi->miRedo->setText(ItemText(QStringLiteral("&Redo"), FDocument.RedoLabel()));
  FUi->miSave->setEnabled(FDocument.Image().HasData() && FDocument.Modified());
}

void TfrmMain::ShowImageChanged() {
  // A patch may change the number of archives, and its undo back.
  const int rows = static_cast<int>(FDocument.Image().Archives().size());
  if (rows != FArchiveList.rowCount()) {
    FArchiveList.SetRowCount(rows);
    FUi->miExtractDecompressAll->setEnabled(rows > 0);
    FUi->miReplaceAllFromFolder->setEnabled(rows > 0);
  }
  FArchiveList.Repaint();
  ShowFreeSpace();
  EnableEditMenu();
  emit ImageChanged();
}

void TfrmMain::ShowFreeSpace() {
  QString text = QStringLiteral("Free: %1 bytes").arg(QString::number(FDocument.Area().Free));
  if (!FDocument.Header().empty())
    text += QStringLiteral(" \u00B7 Header: %1 bytes").arg(QString::number(FDocument.Header().size()));
  FFreeField.setText(text);
}
