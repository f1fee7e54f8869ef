// The main of the test programs that need a QApplication.
#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
  // The window tests run without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The real file dialogs keep their state in the settings: not the user's.
  QStandardPaths::setTestModeEnabled(true);
  // What the viewer remembers goes to a folder of this run, never to the user's settings.
  const QTemporaryDir settings;
  if (!settings.isValid()) return 1;
  for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
    QSettings::setPath(QSettings::IniFormat, scope, settings.path());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
