// Whole-file reads and writes for the commands. Every failure throws
// TOperationError with a message naming the file; a write goes to a temporary
// file beside the target that replaces it only once every byte was written, so
// a failure never leaves a truncated file where a good one stood.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QIODevice;

// Reads the whole file. Only a regular file is read (a
// symbolic link is followed): a folder, pipe, socket or device cannot be
// opened, and checking it never waits. When the file is longer than
// MaxLength nothing is read and the result is empty; FileLength receives the
// file's length either way. A file whose length changes during the read is
// an error, never a short or padded result.
std::optional<std::vector<uint8_t>> ReadWholeFile(const QString& Path, int64_t MaxLength,
                                                  int64_t& FileLength);

// Reads exactly Length bytes from Device, which holds the file Path, and
// checks that the file ends there: a short read or a byte beyond Length is an
// error naming Path. The last step of ReadWholeFile.
std::vector<uint8_t> ReadExactLength(QIODevice& Device, int64_t Length, const QString& Path);

// Creates or replaces Path with exactly Bytes, flushed to the disk before it
// replaces the old file: for a single file that matters, such as the image.
void WriteWholeFile(const QString& Path, std::span<const uint8_t> Bytes);

// The files one command writes, put on the disk together: each is still
// written beside its target and renamed over it only when all its bytes were
// written, so a full disk damages none of them, but nothing waits for the
// disk until Sync, which the command calls once before it reports success.
// Until then a power cut may lose what the batch wrote (on some file systems
// the old bytes of a replaced file with it), as with any program that does not
// flush each file. Where no single sync exists, each file is flushed instead.
class TWriteBatch {
 public:
  TWriteBatch() = default;
  TWriteBatch(const TWriteBatch&) = delete;
  TWriteBatch& operator=(const TWriteBatch&) = delete;
  ~TWriteBatch();

  // Creates or replaces Path with exactly Bytes.
  void WriteWholeFile(const QString& Path, std::span<const uint8_t> Bytes);
  // Waits until every file written so far is on the disk; a failure throws.
  void Sync();

 private:
  // The folders written into since the last Sync, each open from before its
  // first file was written so that the sync reports every error since.
  struct TFolder {
    QString Path;
    int Descriptor;
  };
  std::vector<TFolder> FFolders;
  void CloseFolders();
};
