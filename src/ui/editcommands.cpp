// Undo and Redo: every change of the image is one step of the document's
// history, and the Edit menu names the step it would take back or make again.
// Also what the window shows after any change: the rows, with the archives
// changed since opening in bold, and the room the archives have left.
#include "document/archivelisting.h"
#include "ui/umain.h"
#include "ui_umain.h"

namespace {

// "Replace Archive 007", "Replace All from Folder".
QString StepText(const TEditLabel& Label) {
  switch (Label.Kind) {
    case TEditKind::ReplaceArchive: return QStringLiteral("Replace Archive %1").arg(ArchiveNumberText(Label.Index));
    case TEditKind::ReplaceAllFromFolder: return QStringLiteral("Replace All from Folder");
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
}

void TfrmMain::ShowImageChanged() {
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
