// IUserDialogs over Qt's file dialogs and message boxes. Every box shows its
// text as plain text.
#pragma once

#include <QString>
#include <chrono>

#include "ui/userdialogs.h"

class QWidget;

// How long work goes on before its progress dialog appears: shorter work
// shows none, so that a quick command does not flash a dialog.
inline constexpr std::chrono::milliseconds ProgressDelay{500};

class TQtUserDialogs final : public IUserDialogs {
 public:
  // ProgressAfter: the delay before a progress dialog appears (tests of
  // the dialog itself pass zero).
  explicit TQtUserDialogs(QWidget* Parent = nullptr, std::chrono::milliseconds ProgressAfter = ProgressDelay)
      : FParent(Parent), FProgressDelay(ProgressAfter) {}
  void SetParent(QWidget* Parent) { FParent = Parent; }

  using IUserDialogs::ExecuteOpen;
  using IUserDialogs::ExecuteSave;
  bool ExecuteOpen(QString& FileName, const QStringList& Filters) override;
  bool ExecuteSave(QString& FileName, const QStringList& Filters) override;
  bool ExecuteSelectDir(QString& FolderName) override;
  TMessageAnswer ShowMessage(const QString& Text, const QString& Caption, TMessageIcon Icon,
                             TMessageButtons Buttons) override;
  std::optional<int> ChooseItem(const QString& Text, const QString& Caption, const QStringList& Items,
                                int Default) override;
  bool ShowErrorEndsProgram(const QString& Text) override;
  std::unique_ptr<IProgress> StartProgress(const QString& Text) override;

 private:
  QWidget* FParent;
  std::chrono::milliseconds FProgressDelay;
  // Where a file dialog given no folder starts: the folder of the file last
  // chosen in the open or the save dialog; empty for the working folder.
  QString FStartFolder;
};
