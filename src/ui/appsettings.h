// The program's one settings store: what the window and the viewer remember
// across restarts. An INI file in the user's configuration folder
// (~/.config/brimholt/brimholt-archive-manager.ini, %APPDATA% on Windows).
#pragma once

#include <QSettings>
#include <memory>

std::unique_ptr<QSettings> OpenAppSettings();
