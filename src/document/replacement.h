// Compress & Replace and the command line's `replace`: a file takes the place
// of an archive, as a compressed stream or stored as it is.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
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
  Raw,       // stored as it is; the raw flag is set
  Greedy,    // the byte-exact compressed stream, the default everywhere
  Smallest,  // the shortest stream the decoder reads, for when space runs out
};

// The bytes an archive stores for Data (at most MaxUnpackedSize bytes): Data
// itself, or its whole stream, also when that is longer than MaxStreamLength
// (the caller decides what fits). A stream is decoded once before it is
// returned and must give Data back; TOperationError if not, so that a faulty
// encoder can never put a broken archive into the image.
std::vector<uint8_t> EncodeArchiveData(std::span<const uint8_t> Data, TEncoding Encoding);

enum class TReplacementRefusal {
  None,
  StreamTooLong,  // the stream would be longer than MaxStreamLength
  DoesNotFit,     // the archives' limits: Check says which and by how much
};

struct TReplacementOutcome {
  TReplacementRefusal Refusal = TReplacementRefusal::None;
  TRepackProblem Problem;      // DoesNotFit: the first limit the change passes, with its excess
  std::size_t DataLength = 0;  // the bytes the archive would hold (the whole stream when compressed)
  // Refused for its size (any limit but a table out of order): the bytes the
  // data must lose to fit the tightest limit, and, for a greedy stream, the
  // same for the smallest stream: positive, the bytes it still misses by;
  // zero or negative, it fits with -SmallestExcess bytes to spare.
  int64_t Excess = 0;
  std::optional<int64_t> SmallestExcess;
  // The smallest stream measured, kept so that using it encodes nothing again.
  std::vector<uint8_t> SmallestStream;

  bool Done() const { return Refusal == TReplacementRefusal::None; }
  // A greedy stream was refused, and the smallest one would fit.
  bool SmallestFits() const { return SmallestExcess && *SmallestExcess <= 0; }
};

// Puts Data (at most MaxUnpackedSize bytes) in place of archive Index,
// encoded as asked. All or nothing: a refusal changes nothing.
TReplacementOutcome ReplaceArchiveData(TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Data,
                                       TEncoding Encoding);

// Puts the smallest stream that Refused (an outcome of ReplaceArchiveData
// for the same Rom and Index, with SmallestFits) measured in place of archive
// Index. All or nothing, as ReplaceArchiveData.
TReplacementOutcome ReplaceWithSmallest(TRomImage& Rom, uint16_t Index, const TReplacementOutcome& Refused);
