#include "document/unpack.h"

#include <span>

#include "codec/ucompressor.h"

bool LooksCompressed(const TArchiveRecord& Record) {
  return Record.FirstWord != 0 && Record.FirstWord < QualifyingSizeLimit;
}

TUnpackedArchive UnpackArchive(const TRomImage& Rom, uint16_t Index) {
  TUnpackedArchive result;
  result.Qualifies = LooksCompressed(Rom.Archives()[Index]);
  if (!result.Qualifies) return result;

  const std::span<const uint8_t> stream = Rom.BytesFrom(Index);
  // The size word as it lies in the image: at most MaxUnpackedSize, so the
  // buffer is bounded whatever the image holds.
  const std::size_t declared = stream.size() >= 2 ? stream[0] | static_cast<std::size_t>(stream[1]) << 8 : 0;
  std::vector<uint8_t> unpacked(declared + DecodeOverrun);
  TCompressor compressor;
  int32_t consumed = 0;
  uint16_t size = 0;
  // The codec's window is the thread's own: extraction unpacks on several
  // threads at once.
  size = compressor.Decompress(stream.data(), stream.size(), unpacked.data(), unpacked.size(), consumed);
  if (compressor.Status() == TCodecStatus::SourceCutShort || stream.size() < 2) {
    result.CutShort = true;
    return result;
  }
  unpacked.resize(size);
  result.Bytes = std::move(unpacked);
  return result;
}

bool HasDecompressedFile(const TRomImage& Rom, uint16_t Index) {
  const TUnpackedArchive unpacked = UnpackArchive(Rom, Index);
  return unpacked.Qualifies && !unpacked.CutShort;
}
