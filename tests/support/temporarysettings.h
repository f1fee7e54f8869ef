// The test programs keep the program's settings in a temporary folder, never
// in the user's: QSettings for this process, XDG_CONFIG_HOME for the
// programs it starts. The folder goes when the object does.
#pragma once

#include <QSettings>
#include <QTemporaryDir>
#include <QtGlobal>

class TTemporarySettings {
 public:
  TTemporarySettings() {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FDir.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FDir.path());
    qputenv("XDG_CONFIG_HOME", FDir.path().toLocal8Bit());
  }

 private:
  QTemporaryDir FDir;
};
