#include "ui/qtuserdialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include "ui/apptitle.h"
#include "ui/progressdialog.h"

namespace {

// The extension a name filter stands for: ".bps" for "BPS patches (*.bps)";
// none for a filter of several patterns or of every file.
QString FilterExtension(const QString& Filter) {
  static const QRegularExpression single(QStringLiteral("\\(\\*(\\.[^ *?()]+)\\)$"));
  const QRegularExpressionMatch match = single.match(Filter);
  return match.hasMatch() ? match.captured(1) : QString();
}

// Runs a file dialog that starts with FileName and returns the full path
// chosen. A name without a folder, or none, starts in StartFolder (the
// working folder while it is empty); a file chosen makes its folder the new
// StartFolder, the way Windows' file dialogs move the working folder, without
// moving the process's own.
bool ExecuteFileDialog(QWidget* Parent, const QString& Title, QFileDialog::AcceptMode Mode,
                       QFileDialog::FileMode FileMode, QFileDialog::Options Options, const QStringList& Filters,
                       QString& StartFolder, QString& FileName) {
  const QDir start(StartFolder.isEmpty() ? QDir::currentPath() : StartFolder);
  const QFileInfo proposed(start.filePath(FileName));  // an absolute FileName stays as it is

  QFileDialog dialog(Parent, Title);
  dialog.setAcceptMode(Mode);
  dialog.setFileMode(FileMode);
  dialog.setOptions(Options);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setSizeGripEnabled(true);
  dialog.setNameFilters(Filters.isEmpty() ? QStringList{AllFilesFilter} : Filters);
  dialog.setDirectory(FileName.isEmpty() ? start.absolutePath() : proposed.absolutePath());
  if (!FileName.isEmpty()) dialog.selectFile(proposed.fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = dialog.selectedFiles().constFirst();
  if (Mode == QFileDialog::AcceptSave && QFileInfo(FileName).suffix().isEmpty())
    FileName += FilterExtension(dialog.selectedNameFilter());
  StartFolder = QFileInfo(FileName).absolutePath();
  return true;
}

QMessageBox::Icon ToQtIcon(TMessageIcon Icon) {
  switch (Icon) {
    case TMessageIcon::Question: return QMessageBox::Question;
    case TMessageIcon::Warning: return QMessageBox::Warning;
    case TMessageIcon::Information: break;
  }
  return QMessageBox::Information;
}

}  // namespace

bool TQtUserDialogs::ExecuteOpen(QString& FileName, const QStringList& Filters) {
  // AnyFile: a typed name that does not exist is accepted, and the command
  // then reports that it cannot open it.
  return ExecuteFileDialog(FParent, QStringLiteral("Open existing file"), QFileDialog::AcceptOpen,
                           QFileDialog::AnyFile, {}, Filters, FStartFolder, FileName);
}

bool TQtUserDialogs::ExecuteSave(QString& FileName, const QStringList& Filters) {
  return ExecuteFileDialog(FParent, QStringLiteral("Save file as"), QFileDialog::AcceptSave,
                           QFileDialog::AnyFile, QFileDialog::DontConfirmOverwrite, Filters, FStartFolder, FileName);
}

// The folder dialog leaves the start folder of the file dialogs alone.
bool TQtUserDialogs::ExecuteSelectDir(QString& FolderName) {
  QFileDialog dialog(FParent, QStringLiteral("Select Directory"), FolderName);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, false);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setSizeGripEnabled(true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FolderName = dialog.selectedFiles().constFirst();
  return true;
}

TMessageAnswer TQtUserDialogs::ShowMessage(const QString& Text, const QString& Caption,
                                           TMessageIcon Icon, TMessageButtons Buttons) {
  const bool saveQuestion = Buttons == TMessageButtons::SaveDiscardCancel;
  const bool question = Buttons != TMessageButtons::Ok;
  const QMessageBox::StandardButtons buttons =
      saveQuestion ? (QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel)
      : question   ? (QMessageBox::Yes | QMessageBox::No)
                   : QMessageBox::Ok;
  QMessageBox box(ToQtIcon(Icon), Caption, Text, buttons, FParent);
  box.setTextFormat(Qt::PlainText);  // a file name such as <i>x.bin is no markup
  if (Buttons == TMessageButtons::YesNoDefaultNo) box.setDefaultButton(QMessageBox::No);
  if (saveQuestion) {
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
  }
  switch (box.exec()) {
    case QMessageBox::Yes: return TMessageAnswer::Yes;
    case QMessageBox::No: return TMessageAnswer::No;
    case QMessageBox::Save: return TMessageAnswer::Save;
    case QMessageBox::Discard: return TMessageAnswer::Discard;
    case QMessageBox::Cancel: return TMessageAnswer::Cancel;
    default: break;
  }
  // Closing a question's box any other way keeps what is there: No, or Cancel.
  return saveQuestion ? TMessageAnswer::Cancel : question ? TMessageAnswer::No : TMessageAnswer::Ok;
}

std::optional<int> TQtUserDialogs::ChooseItem(const QString& Text, const QString& Caption, const QStringList& Items,
                                              int Default) {
  bool ok = false;
  const QString chosen = QInputDialog::getItem(FParent, Caption, Text, Items, Default, false, &ok);
  if (!ok) return std::nullopt;
  return static_cast<int>(Items.indexOf(chosen));
}

bool TQtUserDialogs::ShowErrorEndsProgram(const QString& Text) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ApplicationTitle), Text,
                  QMessageBox::NoButton, FParent);
  box.setTextFormat(Qt::PlainText);
  QPushButton* goOn = box.addButton(QStringLiteral("&Continue"), QMessageBox::AcceptRole);
  QPushButton* quit = box.addButton(QStringLiteral("&Quit program"), QMessageBox::DestructiveRole);
  box.setDefaultButton(goOn);
  box.setEscapeButton(goOn);
  box.exec();
  return box.clickedButton() == quit;
}

std::unique_ptr<IProgress> TQtUserDialogs::StartProgress(const QString& Text) {
  return std::make_unique<TDelayedProgressDialog>(FParent, Text, FProgressDelay);
}
