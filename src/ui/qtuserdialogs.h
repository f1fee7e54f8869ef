// IUserDialogs over Qt's file dialogs and message boxes. Every box shows its
// text as plain text.
#pragma once

#include <QString>

#include "ui/userdialogs.h"

class QWidget;

class TQtUserDialogs final : public IUserDialogs {
 public:
  explicit TQtUserDialogs(QWidget* Parent = nullptr) : FParent(Parent) {}
  void SetParent(QWidget* Parent) { FParent = Parent; }

  using IUserDialogs::ExecuteOpen;
  using IUserDialogs::ExecuteSave;
  bool ExecuteOpen(QString& FileName, const QStringList& Filters) override;
  bool ExecuteSave(QString& FileName, const QStringList& Filters) override;
  bool ExecuteSelectDir(QString& FolderName) override;
  TMessageAnswer ShowMessage(const QString& Text, const QString& Caption, TMessageIcon Icon,
                             TMessageButtons Buttons) override;
  bool ShowErrorEndsProgram(const QString& Text) override;

 private:
  QWidget* FParent;
  // Where a file dialog given no folder starts: the folder of the file last
  // chosen in the open or the save dialog; empty for the working folder.
  QString FStartFolder;
};
