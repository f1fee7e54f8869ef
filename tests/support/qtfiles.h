// Files for the suites that use Qt: writing a fixture, reading a result.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QString>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

namespace qttest {

inline void WriteFile(const QString& Path, const std::vector<uint8_t>& Content) {
  QFile file(Path);
  const auto length = static_cast<qint64>(Content.size());
  if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(Content.data()), length) != length)
    throw std::runtime_error("cannot write fixture file " + Path.toStdString());
}

// The file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> ReadFile(const QString& Path) {
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = file.readAll();
  return std::vector<uint8_t>(all.begin(), all.end());
}

// Every file in Folder (not below it), by name, with its bytes.
inline std::map<QString, std::vector<uint8_t>> FilesIn(const QString& Folder) {
  std::map<QString, std::vector<uint8_t>> files;
  QDirIterator it(Folder, QDir::Files);
  while (it.hasNext()) {
    const QString path = it.next();
    files[QFileInfo(path).fileName()] = ReadFile(path);
  }
  return files;
}

inline bool FileExists(const QString& Path) { return QFile::exists(Path); }

}  // namespace qttest
