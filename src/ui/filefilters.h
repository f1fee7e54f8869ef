// The name filters of the file dialogs that look for one kind of file; the
// others offer every file (AllFilesFilter).
#pragma once

#include <QStringList>

#include "ui/userdialogs.h"

inline const QStringList RomFileFilters{QStringLiteral("ROM images (*.smc *.sfc *.bin)"), AllFilesFilter};
// The format follows the extension typed; without one, the filter chosen adds its own.
inline const QStringList PatchFileFilters{QStringLiteral("BPS patches (*.bps)"), QStringLiteral("IPS patches (*.ips)")};
// Apply Patch reads either kind, told apart by its first bytes.
inline const QStringList PatchOpenFilters{QStringLiteral("Patches (*.bps *.ips)"), AllFilesFilter};
inline const QStringList ImageFileFilters{QStringLiteral("PNG images (*.png)")};
// A picture to read may have any name.
inline const QStringList ImageOpenFilters{ImageFileFilters.front(), AllFilesFilter};
