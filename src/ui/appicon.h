// The application's icon, for the window system's taskbar and title bar.
#pragma once

#include <QIcon>

// The installed theme icon named by the application's id, or, where no theme
// has it (a program started from the build tree), the icon bundled in the
// program at every size the package installs.
QIcon ApplicationIcon();
