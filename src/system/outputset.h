// The files one command writes from one result (images, a patch, the ROM
// over itself), put on the disk all or none: every file is first written
// whole beside its target, and only when all of them are complete are they
// renamed into place, the ROM itself last. A failure before the renames
// changes nothing on the disk; a rename that fails after others (rare, since
// each temporary file lies beside its target) says which files are already
// in place. A stream among the outputs (a device, a FIFO, "-": OutputKindOf)
// is written into after all of them, since what a stream took cannot be
// taken back.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <vector>

#include "system/filestore.h"

class TRomFileLock;

// Whether two outputs would write one file: the same path once resolved
// (each with its own link rule), or the same existing file by device and
// inode. Two such outputs would silently leave one's bytes in the other.
bool WriteTheSameFile(const QString& A, TLinkAtTarget ALinks, const QString& B, TLinkAtTarget BLinks);

class TOutputSet {
 public:
  // One more output; Bytes must stay valid until Write returns.
  void Add(const QString& Path, std::span<const uint8_t> Bytes, TLinkAtTarget Links);
  // The ROM written over itself, last, and only while its name still holds
  // the file Lock locked (the lock must be held until Write returns).
  void AddInPlace(const TRomFileLock& Lock, std::span<const uint8_t> Bytes);

  // Throws TOperationError, naming the files already in place when a rename
  // fails after others succeeded.
  void Write();

 private:
  struct TOutput {
    QString Path;
    std::span<const uint8_t> Bytes;
    TLinkAtTarget Links;
  };
  std::vector<TOutput> FOutputs;
  const TRomFileLock* FInPlace = nullptr;
  std::span<const uint8_t> FInPlaceBytes;
};
