// The ROMs opened or saved as lately, most recent first, as full paths: the
// window's Open Recent menu. Kept in the program's settings store, so that
// they outlive the program; every call reads or writes the store, so two
// windows never keep lists of their own.
#pragma once

#include <QString>
#include <QStringList>

inline constexpr int MaxRecentFiles = 8;

class TRecentFiles {
 public:
  QStringList Files() const;
  // Puts Path (made absolute) first; an older entry of it goes, and so does
  // the oldest entry beyond MaxRecentFiles.
  void Add(const QString& Path);
  void Remove(const QString& Path);
  void Clear();

 private:
  void Store(const QStringList& Files);
};
