// The main of the test programs that need a QApplication.
#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "support/temporarysettings.h"

int main(int argc, char* argv[]) {
  // The window tests run without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The real file dialogs keep their state in the settings: not the user's.
  QStandardPaths::setTestModeEnabled(true);
  const TTemporarySettings settings;
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
