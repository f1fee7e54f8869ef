// The manifest an extraction leaves, for the suites that check it: what it
// should list for the files now in a folder, and what it lists.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <map>

#include "document/manifest.h"
#include "support/qtfiles.h"

namespace qttest {

// The entries of Names in Folder as the files are now.
inline std::map<QString, TManifestEntry> EntriesOf(const QString& Folder, const QStringList& Names) {
  std::map<QString, TManifestEntry> entries;
  for (const QString& name : Names) entries[name] = ManifestEntryOf(ReadFile(QDir(Folder).filePath(name)));
  return entries;
}

// The manifest of the ROM named RomFileName in Folder; empty, with no ROM
// name, when there is none that can be read.
inline TManifest ManifestIn(const QString& Folder, const QString& RomFileName) {
  const TManifestFile file = ReadManifest(Folder, RomFileName);
  return file.State == TManifestState::Read ? file.Manifest : TManifest{};
}

}  // namespace qttest
