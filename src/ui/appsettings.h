// The program's one settings store: an INI file in the user's configuration
// folder (on Linux ~/.config/brimholt/brimholt-archive-manager.ini), the one
// file it writes besides those the user asks for: the recent files, and how
// the viewer last showed each archive.
#pragma once

#include <QSettings>
#include <memory>

std::unique_ptr<QSettings> OpenAppSettings();
