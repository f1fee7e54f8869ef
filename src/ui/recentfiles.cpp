/*
 * Reads and rewrites a list of paths under one settings key. Adding and removing each load the
 * cleaned list through Files, edit it and hand it whole to Store.
 */
#include "ui/recentfiles.h"

#include <QFileInfo>

#include "ui/appsettings.h"

namespace {

const QString RecentFilesKey = QStringLiteral("RecentFiles");

}  // namespace

QStringList TRecentFiles::Files() const {
  QStringList files = OpenAppSettings()->value(RecentFilesKey).toStringList();
  files.removeAll(QString());
  return files.mid(0, MaxRecentFiles);  // a store edited by hand may hold more
}

void TRecentFiles::Add(const QString& Path) {
  const QString path = QFileInfo(Path).absoluteFilePath();
  QStringList files = Files();
  // Taking the path out first leaves it once, at the front: adding C to A, B, C gives C, A, B.
  files.removeAll(path);
  files.prepend(path);
  Store(files.mid(0, MaxRecentFiles));
}

void TRecentFiles::Remove(const QString& Path) {
  QStringList files = Files();
  files.removeAll(Path);
  Store(files);
}

void TRecentFiles::Clear() { Store({}); }

void TRecentFiles::Store(const QStringList& Files) {
  const std::unique_ptr<QSettings> settings = OpenAppSettings();
  if (Files.isEmpty()) {
    settings->remove(RecentFilesKey);
  } else {
    settings->setValue(RecentFilesKey, Files);
  }
  settings->sync();
}
