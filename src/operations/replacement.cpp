#include "operations/replacement.h"

#include "codec/ucompressor.h"
#include "operations/filestore.h"

bool TReplacementFile::TooLong() const { return Length > static_cast<int64_t>(MaxUnpackedSize); }

int64_t TReplacementFile::Excess() const { return Length - static_cast<int64_t>(MaxUnpackedSize); }

TReplacementFile ReadReplacementFile(const QString& Path) {
  TReplacementFile file;
  if (std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(Path, MaxUnpackedSize, file.Length))
    file.Bytes = std::move(*bytes);
  return file;
}

TReplacementOutcome ReplaceArchiveData(TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Data,
                                       TEncoding Encoding) {
  TReplacementOutcome outcome;
  std::vector<uint8_t> stream;
  std::span<const uint8_t> stored = Data;
  if (Encoding == TEncoding::Greedy) {
    stream.resize(WorstCaseStreamLength(Data.size()));
    TCompressor compressor;
    const uint16_t length =
        compressor.Compress(Data.data(), stream.data(), static_cast<uint16_t>(Data.size()), stream.size());
    if (compressor.Status() != TCodecStatus::Ok) {
      outcome.Refusal = TReplacementRefusal::StreamTooLong;
      return outcome;
    }
    stored = std::span<const uint8_t>(stream).first(length);
  }
  outcome.DataLength = stored.size();
  outcome.Check = ReplaceArchive(Rom, Index, stored, Encoding == TEncoding::Raw);
  if (!outcome.Check.Fits()) outcome.Refusal = TReplacementRefusal::DoesNotFit;
  return outcome;
}
