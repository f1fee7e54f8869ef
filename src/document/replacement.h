// Compress & Replace and the command line's `replace`: a file takes the place
// of an archive, as a compressed stream or stored as it is, as a change set
// of one (document/changeset.h).
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "document/changeset.h"
#include "rom/romimage.h"

// A file meant to replace an archive. Files longer than MaxUnpackedSize (the
// 16-bit size word of a stream) are not read: Bytes stays empty.
struct TReplacementFile {
  std::vector<uint8_t> Bytes;
  int64_t Length = 0;  // the file's length on disk

  bool TooLong() const;
  int64_t Excess() const;  // bytes beyond MaxUnpackedSize
};

// Throws TOperationError when the file cannot be opened or read.
TReplacementFile ReadReplacementFile(const QString& Path);

// Puts Data (at most MaxUnpackedSize bytes) in place of archive Index,
// encoded as asked. All or nothing: a refusal changes nothing. Its one
// problem is StreamTooLong or Layout, with no path (the caller names the
// file).
TChangeOutcome ReplaceArchiveData(TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Data, TEncoding Encoding);
