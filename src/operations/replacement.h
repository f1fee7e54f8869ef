// Compress & Replace and the command line's `replace`: a file takes the place
// of an archive, as a compressed stream or stored as it is.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "rom/archiverepack.h"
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

enum class TEncoding {
  Raw,     // stored as it is; the raw flag is set
  Greedy,  // the byte-exact compressed stream
};

enum class TReplacementRefusal {
  None,
  StreamTooLong,  // the stream would be longer than MaxStreamLength
  DoesNotFit,     // the archives' limits: Check says which and by how much
};

struct TReplacementOutcome {
  TReplacementRefusal Refusal = TReplacementRefusal::None;
  TReplaceCheck Check;         // DoesNotFit: the limit and its excess
  std::size_t DataLength = 0;  // the bytes the archive would hold (the stream when compressed)

  bool Done() const { return Refusal == TReplacementRefusal::None; }
};

// Puts Data (at most MaxUnpackedSize bytes) in place of archive Index,
// encoded as asked. All or nothing: a refusal changes nothing.
TReplacementOutcome ReplaceArchiveData(TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Data,
                                       TEncoding Encoding);
