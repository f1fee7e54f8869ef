// The manifest that extraction leaves beside the files it writes: which ROM
// they came from (its file name and the CRC-32 of its image) and, for every
// file written whole, its size and SHA-256. Packing the folder again compares
// each file with its entry, not with the image: a file that still matches
// its entry was not edited, however the archives behind it moved since.
//
// It lives in the folder as ROMFILE.manifest.json, ROMFILE the name part of
// the ROM's file name (game.smc.manifest.json): no archive is ever named so,
// and game.smc and game.sfc have one each. The format, one JSON object:
//   {"crc32": "89abcdef", "files": {"game.0007.smc": {"sha256": "…", "size": 1240}, …},
//    "rom": "game.smc"}
// crc32 and sha256 as lowercase hexadecimal digits, size a number of bytes.
// An entry may also hold what the file system said of the file when it was
// written or read ("inode", "mtime_ns", "ctime_ns": decimal digits in strings,
// since JSON numbers are doubles): a file whose stamp is still that one is
// taken to match its entry without being read. Entries without them (the
// manifest's older form) are read and hashed every time.
//
// A stamp is trusted only when its modification time is older than the
// manifest file's own: a file written again within the same tick of the
// file system's clock as the stamp was taken keeps its modification time, and
// the manifest written after it would take that tick too. Such stamps are
// dropped as the manifest is read, so its file is hashed, and a rewritten
// manifest keeps no stamp it did not trust.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "rom/romimage.h"
#include "system/platformfiles.h"

struct TManifestEntry {
  int64_t Size = 0;
  QString Sha256;  // 64 lowercase hexadecimal digits
  // The file as the file system showed it; its Size is the entry's.
  std::optional<TFileStamp> Stamp = std::nullopt;

  // Entries are equal when they record the same bytes: the stamp only saves
  // reading them.
  friend bool operator==(const TManifestEntry& A, const TManifestEntry& B) {
    return A.Size == B.Size && A.Sha256 == B.Sha256;
  }
};

struct TManifest {
  QString Rom;         // the name part of the ROM's file name
  uint32_t Crc32 = 0;  // of the whole image the files were taken from
  std::map<QString, TManifestEntry> Files;  // by file name, without a folder

  friend bool operator==(const TManifest&, const TManifest&) = default;
};

TManifestEntry ManifestEntryOf(std::span<const uint8_t> Bytes);
// The same with the stamp of the file the bytes were read from or written to.
TManifestEntry ManifestEntryOf(std::span<const uint8_t> Bytes, const std::optional<TFileStamp>& Stamp);
// Entry with the stamp of the file its bytes were read from or written to.
TManifestEntry WithStamp(TManifestEntry Entry, const std::optional<TFileStamp>& Stamp);

// Whether a file whose stamp is Now still holds what Entry records, as its
// stamp shows without reading it.
bool StampShowsUnchanged(const TManifestEntry& Entry, const TFileStamp& Now);

// Drops the stamps of Manifest not older than WrittenNanoseconds, the
// modification time of the manifest's file (see above).
void DropStampsNotOlderThan(TManifest& Manifest, int64_t WrittenNanoseconds);
uint32_t ImageCrc32(const TRomImage& Rom);

// game.smc -> game.smc.manifest.json (RomFileName may hold a folder).
QString ManifestFileName(const QString& RomFileName);
// Where the manifest of the ROM named RomFileName lies in Folder (empty for
// the working folder).
QString ManifestPath(const QString& Folder, const QString& RomFileName);

// The manifest as the file holds it.
std::vector<uint8_t> ManifestBytes(const TManifest& Manifest);

enum class TManifestState {
  Absent,   // no file of that name
  Damaged,  // a file that is no manifest of this ROM: not JSON, a field missing, another ROM's name
  Read,
};

struct TManifestFile {
  TManifestState State = TManifestState::Absent;
  QString Path;
  TManifest Manifest;  // when Read
};

// Parses Bytes as the manifest of the ROM whose name part is RomName; false
// when they are not one.
bool ParseManifest(std::span<const uint8_t> Bytes, const QString& RomName, TManifest& Manifest);

// The manifest of the ROM named RomFileName in Folder, with only the stamps
// it can trust (see above). A file of that name
// that cannot be read (a folder, no permission, longer than any manifest) is
// Damaged too.
TManifestFile ReadManifest(const QString& Folder, const QString& RomFileName);

// A file of a folder whose data went into the image: what the manifest
// records of it once the image is saved over the ROM.
struct TPutBackFile {
  uint16_t Index = 0;
  QString Name;           // the file's name, without its folder
  TManifestEntry File;    // the file as it was read
  TManifestEntry Stored;  // archive Index's stored bytes after the change

  friend bool operator==(const TPutBackFile&, const TPutBackFile&) = default;
};

// PutBack with the entries of what their archives store in Rom now, once
// their data went in.
std::vector<TPutBackFile> WithStoredEntries(const TRomImage& Rom, std::vector<TPutBackFile> PutBack);

// What saving Saved over the ROM file records in Manifest: the CRC-32 of
// Saved and the entries of the files put back whose archives still hold
// what the pack put there.
void RecordPutBack(TManifest& Manifest, const std::vector<TPutBackFile>& PutBack, const TRomImage& Saved);

// Once the image that a pack of Folder changed is saved over the ROM file:
// the manifest there (when it has one that can be read) records PutBack as
// RecordPutBack does (an undone or later replacement leaves its file
// counting as edited). Returns whether the manifest was rewritten; throws
// TOperationError when it cannot be.
bool RecordPackedFiles(const QString& Folder, const QString& RomFileName, const std::vector<TPutBackFile>& PutBack,
                       const TRomImage& Saved);
