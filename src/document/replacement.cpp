#include "document/replacement.h"

#include <algorithm>

#include "codec/smallestencoder.h"
#include "codec/ucompressor.h"
#include "system/filestore.h"
#include "system/operationerror.h"

namespace {

std::vector<uint8_t> GreedyStream(std::span<const uint8_t> Data) {
  std::vector<uint8_t> stream(WorstCaseStreamLength(Data.size()));
  TCompressor compressor;
  const uint16_t length =
      compressor.Compress(Data.data(), stream.data(), static_cast<uint16_t>(Data.size()), stream.size());
  if (compressor.Status() != TCodecStatus::Ok) {
    // Too long for a stream: only its length matters then, to say by how much.
    stream.assign(GreedyStreamLength(Data), 0);
    return stream;
  }
  stream.resize(length);
  return stream;
}

// Whether Stream unpacks to exactly Data. Streams too long for an archive are not checked: they are
// refused anyway.
bool UnpacksTo(std::span<const uint8_t> Stream, std::span<const uint8_t> Data) {
  if (Stream.size() > MaxStreamLength) return true;
  std::vector<uint8_t> unpacked(Data.size() + DecodeOverrun);
  TCompressor decoder;
  int32_t consumed = 0;
  const uint16_t size = decoder.Decompress(Stream.data(), Stream.size(), unpacked.data(), unpacked.size(), consumed);
  return decoder.Status() == TCodecStatus::Ok && size == Data.size() &&
         std::equal(Data.begin(), Data.end(), unpacked.begin());
}

}  // namespace

bool TReplacementFile::TooLong() const { return Length > static_cast<int64_t>(MaxUnpackedSize); }

int64_t TReplacementFile::Excess() const { return Length - static_cast<int64_t>(MaxUnpackedSize); }

TReplacementFile ReadReplacementFile(const QString& Path) {
  TReplacementFile file;
  if (std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(Path, MaxUnpackedSize, file.Length))
    file.Bytes = std::move(*bytes);
  return file;
}

std::vector<uint8_t> EncodeArchiveData(std::span<const uint8_t> Data, TEncoding Encoding) {
  if (Encoding == TEncoding::Raw) return {Data.begin(), Data.end()};
  std::vector<uint8_t> stream = Encoding == TEncoding::Greedy ? GreedyStream(Data) : CompressSmallest(Data);
  if (!UnpacksTo(stream, Data)) {
    throw TOperationError(QStringLiteral("The compressed stream of %1 bytes did not unpack to them again, so it "
                                         "was not used.")
                              .arg(QString::number(Data.size())));
  }
  return stream;
}

namespace {

// By how many bytes Stored in place of archive Index passes the tightest
// limit (negative: the bytes to spare); none when no length fits.
std::optional<int64_t> ExcessOf(const TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Stored) {
  const TArchiveChange change{Index, Stored, false};
  return ChangesExcess(Rom, std::span(&change, 1));
}

// Stored in place of archive Index, or the refusal with its numbers.
TReplacementOutcome Insert(TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Stored, bool IsRaw) {
  TReplacementOutcome outcome;
  outcome.DataLength = Stored.size();
  if (Stored.size() > MaxStreamLength) {
    outcome.Refusal = TReplacementRefusal::StreamTooLong;
  } else {
    const TRepackOutcome repack = ReplaceArchive(Rom, Index, Stored, IsRaw);
    if (repack.Fits()) return outcome;
    outcome.Refusal = TReplacementRefusal::DoesNotFit;
    outcome.Problem = repack.Problems.front();
  }
  if (const std::optional<int64_t> excess = ExcessOf(Rom, Index, Stored)) outcome.Excess = *excess;
  return outcome;
}

}  // namespace

TReplacementOutcome ReplaceArchiveData(TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Data,
                                       TEncoding Encoding) {
  const std::vector<uint8_t> stored = EncodeArchiveData(Data, Encoding);
  TReplacementOutcome outcome = Insert(Rom, Index, stored, Encoding == TEncoding::Raw);
  // Refused for its size: whether the smallest stream would do.
  if (outcome.Done() || Encoding != TEncoding::Greedy || !ExcessOf(Rom, Index, stored)) return outcome;
  outcome.SmallestStream = EncodeArchiveData(Data, TEncoding::Smallest);
  outcome.SmallestExcess = ExcessOf(Rom, Index, outcome.SmallestStream);
  return outcome;
}

TReplacementOutcome ReplaceWithSmallest(TRomImage& Rom, uint16_t Index, const TReplacementOutcome& Refused) {
  return Insert(Rom, Index, Refused.SmallestStream, false);
}
