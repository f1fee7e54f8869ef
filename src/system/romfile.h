// Reading a ROM image from disk and writing it back, whole.
#pragma once

#include <QString>
#include <cstdint>
#include <limits>
#include <vector>

#include "system/filestore.h"
#include "system/operationerror.h"
#include "system/platformfiles.h"
#include "rom/romimage.h"

// A ROM is addressed with signed 32-bit offsets, so it can be at most this long.
inline constexpr int64_t MaxRomFileLength = std::numeric_limits<int32_t>::max();

// The file's bytes. Throws TOperationError when it cannot be opened or read,
// or is longer than MaxRomFileLength.
std::vector<uint8_t> ReadRomFile(const QString& Path);

// Every byte the directory can reach: its archives end below the last offset
// it can name plus the longest archive.
inline constexpr int64_t RomReachLength =
    int64_t{DirectoryBase} + int64_t{DirectoryOffsetLimit} + int64_t{UINT16_MAX} + 1;

// The file's first RomReachLength bytes (all of it when shorter), for a
// reader of the directory and the archives that never writes the image back;
// FileLength receives the file's length. Throws as ReadRomFile.
std::vector<uint8_t> ReadRomFileReach(const QString& Path, int64_t& FileLength);

// Creates or replaces Path with the whole image; a link at Path is followed
// (the file it names gets the image), and a stream there is written into
// (OutputKindOf) unless Lock is given. Throws TOperationError.
class TRomFileLock;
// Lock: the lock of Path, when one is held.
void WriteRomFile(const QString& Path, const TRomImage& Rom, const TRomFileLock* Lock = nullptr);

// The lock every program of this kind takes on a ROM file while it writes it
// over itself, until the new file is in place: the command line from before
// it reads the file, the window only while it saves (one that held it from
// opening on would keep the command line from the file for as long as it is
// open). Readers do not take it. Two writers at once would each write the
// image as it was before the other's change, so the second is refused
// instead.
// The refusal of a second writer, apart from other failures so that a front
// end can word it; its message is BeingChangedMessage.
class TFileBeingChanged : public TOperationError {
 public:
  explicit TFileBeingChanged(const QString& Path) : TOperationError(BeingChangedMessage(Path)) {}
};

class TRomFileLock {
 public:
  // Throws TFileBeingChanged when another program holds the lock, and
  // TOperationError (UnableToOpenFileMessage) when the file cannot be opened.
  explicit TRomFileLock(const QString& Path);

  // The file locked, as it was when the lock was taken. A lock stays with
  // the file and not with its name, so a writer compares this with what the
  // name holds just before it replaces the file (StillNamesLockedFile).
  const TFileIdentity& Identity() const { return FIdentity; }
  const QString& Path() const { return FPath; }
  bool StillNamesLockedFile() const;
  // Puts Replacement, the locked file's new bytes, in place. On Windows an
  // open file cannot be renamed over, so the lock ends just before.
  void PutInPlace(TStagedFile& Replacement) const;

 private:
  QString FPath;
  mutable TExclusiveLock FLock;
  TFileIdentity FIdentity;
};
