// Answers Qt's real dialogs and message boxes as they open: each step runs on
// the next modal window shown, in order. A modal window with no step left is
// a test failure and is rejected, so a test never hangs on it.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

class TModalDriver {
 public:
  using TStep = std::function<void(QWidget& Modal)>;

  TModalDriver() {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start(5);
  }

  void Then(TStep Step) { FSteps.push_back(std::move(Step)); }
  bool Done() const { return FSteps.empty(); }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // A window already answered may still be closing; a new one has no mark.
    if (!modal || modal->property(AnsweredMark).toBool()) return;
    modal->setProperty(AnsweredMark, true);
    if (FSteps.empty()) {
      ADD_FAILURE() << "unexpected modal window: " << modal->metaObject()->className();
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      return;
    }
    const TStep step = std::move(FSteps.front());
    FSteps.pop_front();
    step(*modal);
  }

  static constexpr const char* AnsweredMark = "bamAnswered";
  QTimer FTimer;
  std::deque<TStep> FSteps;
};
