// The progress of long work in the window: a window-modal QProgressDialog
// with Cancel, made only once the work has gone on for a delay.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <memory>

#include "system/progress.h"

class QProgressDialog;
class QWidget;

class TDelayedProgressDialog final : public IProgress {
 public:
  // The dialog, labelled Text, is window-modal over Parent once it appears.
  TDelayedProgressDialog(QWidget* Parent, QString Text, std::chrono::milliseconds Delay);
  ~TDelayedProgressDialog() override;
  TDelayedProgressDialog(const TDelayedProgressDialog&) = delete;
  TDelayedProgressDialog& operator=(const TDelayedProgressDialog&) = delete;

  // Once the dialog is shown, every call moves its bar and handles the
  // events waiting, so that the windows are drawn and Cancel can be
  // clicked; before that it does nothing, so the window takes no input
  // while no modal dialog keeps it from the user.
  bool Continue(int64_t Done, int64_t Total) override;

 private:
  void Show();

  QWidget* FParent;
  QString FText;
  std::chrono::milliseconds FDelay;
  QElapsedTimer FClock;  // since the work started
  std::unique_ptr<QProgressDialog> FDialog;  // made once the delay has passed
};
