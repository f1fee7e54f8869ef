// Builds ROM images with a directory at DirectoryBase for the window tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

#include "rom/romimage.h"

// Builds a ROM image in memory from a list of archives and moves byte vectors to and from disk.
// Bytes and Text make the contents, BuildRom lays them out behind a directory, and WriteFile and
// ReadFile carry the result through real files. Padded only sets a flag: the pad byte itself must
// already be in Bytes.
struct TFixtureArchive {
  std::vector<uint8_t> Bytes;  // stored bytes, pad byte included
  bool Raw = false;
  bool Padded = false;
};

// An image whose directory lists Archives back to back, followed by Tail
// spare bytes (0xEE) behind the last archive. Bytes before DirectoryBase are 0x11.
inline std::vector<uint8_t> BuildRom(const std::vector<TFixtureArchive>& Archives,
                                     std::size_t Tail = 64) {
  const std::size_t count = Archives.size();
  // Offsets count from DirectoryBase and start behind the directory, which has one word more than
  // there are archives.
  std::size_t offset = DirectoryWordSize * (count + 1);
  std::vector<uint8_t> image(DirectoryBase, 0x11);
  image.resize(DirectoryBase + offset, 0);
  // Writes word k big-endian: 0x00000010 becomes 00 00 00 10.
  const auto putWord = [&](std::size_t k, uint32_t word) {
    for (int b = 0; b < 4; ++b)
      image[DirectoryBase + 4 * k + b] = static_cast<uint8_t>(word >> (24 - 8 * b));
  };
  for (std::size_t k = 0; k < count; ++k) {
    // The flags share the word with the offset.
    uint32_t word = static_cast<uint32_t>(offset);
    if (Archives[k].Raw) word |= EntryRawFlag;
    if (Archives[k].Padded) word |= EntryPaddedFlag;
    putWord(k, word);
    image.insert(image.end(), Archives[k].Bytes.begin(), Archives[k].Bytes.end());
    offset += Archives[k].Bytes.size();
  }
  // The last word is the end offset, without flags: for 6, 6 and 2 bytes the words hold 16, 22, 28
  // and 30.
  putWord(count, static_cast<uint32_t>(offset));
  image.resize(image.size() + Tail, 0xEE);
  return image;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> Values) {
  std::vector<uint8_t> bytes;
  for (int v : Values) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

// Leaves out the terminating zero and stops at the first one, so data with zero bytes needs Bytes.
inline std::vector<uint8_t> Text(const char* Chars) {
  return std::vector<uint8_t>(Chars, Chars + std::char_traits<char>::length(Chars));
}

inline void WriteFile(const QString& Path, const std::vector<uint8_t>& Content) {
  QFile file(Path);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write fixture file");
  file.write(reinterpret_cast<const char*>(Content.data()), static_cast<qint64>(Content.size()));
}

// A file that cannot be opened reads as empty; FileExists tells a missing file from an empty one.
inline std::vector<uint8_t> ReadFile(const QString& Path) {
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = file.readAll();
  return std::vector<uint8_t>(all.begin(), all.end());
}

inline bool FileExists(const QString& Path) { return QFile::exists(Path); }
