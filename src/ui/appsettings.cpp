/*
 * Opens the current user's INI settings store, a new object for each call.
 */
#include "ui/appsettings.h"

std::unique_ptr<QSettings> OpenAppSettings() {
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("brimholt"),
                                     QStringLiteral("brimholt-archive-manager"));
}
