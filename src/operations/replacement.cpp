#include "operations/replacement.h"

#include <algorithm>

#include "codec/smallestencoder.h"
#include "codec/ucompressor.h"
#include "operations/filestore.h"
#include "operations/operationerror.h"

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
  // An empty file gives no bytes at all, as Compress leaves it.
  stream.resize(length);
  return stream;
}

// Whether Stream unpacks to exactly Data (a stream of 0 bytes stands for
// empty data). Streams too long for an archive are not checked: they are
// refused anyway.
bool UnpacksTo(std::span<const uint8_t> Stream, std::span<const uint8_t> Data) {
  if (Stream.size() > MaxStreamLength) return true;
  if (Stream.empty()) return Data.empty();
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

TReplacementOutcome ReplaceArchiveData(TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Data,
                                       TEncoding Encoding) {
  TReplacementOutcome outcome;
  const std::vector<uint8_t> stored = EncodeArchiveData(Data, Encoding);
  outcome.DataLength = stored.size();
  if (stored.size() > MaxStreamLength) {
    outcome.Refusal = TReplacementRefusal::StreamTooLong;
  } else {
    outcome.Check = ReplaceArchive(Rom, Index, stored, Encoding == TEncoding::Raw);
    if (outcome.Check.Fits()) return outcome;
    outcome.Refusal = TReplacementRefusal::DoesNotFit;
  }

  // Refused: by how much, and whether the smallest stream would do.
  const std::optional<int64_t> margin = ReplacementMargin(Rom, Index, stored.size());
  if (!margin) return outcome;
  outcome.Misses = -*margin;
  if (Encoding == TEncoding::Greedy)
    outcome.SmallestMargin = ReplacementMargin(Rom, Index, EncodeArchiveData(Data, TEncoding::Smallest).size());
  return outcome;
}
