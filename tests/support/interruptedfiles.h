// What an interrupted extraction leaves in its folder, for the tests that
// interrupt the command line and the window: the temporary files (none may
// remain) and the name whose appearance tells that many archives are whole.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

#include "system/filestore.h"

// Every temporary file below Folder.
inline QStringList TemporariesIn(const QString& Folder) {
  QStringList found;
  QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (IsTemporaryFileName(QFileInfo(path).fileName())) found << path;
  }
  return found;
}

// Whether Name is a file of an archive beyond the 300th at its name. A file
// of a fresh name is linked into place whole (a create), one that replaces
// another is renamed over it; the archives are written ahead at their names
// a hundred or so before they are put in place, so by then many are.
inline bool ArchiveFarAhead(const QString& Name) {
  return !IsTemporaryFileName(Name) && Name.section(u'.', 1, 1).toInt() >= 300;
}
