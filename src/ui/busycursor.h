// The busy cursor over the application while a command works: shown from
// construction to destruction, so that an exception also takes it away.
// Only the work is covered, never a dialog that waits for the user.
#pragma once

#include <QCursor>
#include <QGuiApplication>

class TBusyCursor {
 public:
  TBusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};
