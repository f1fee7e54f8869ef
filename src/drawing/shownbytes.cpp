#include "drawing/shownbytes.h"

#include "document/unpack.h"

TShownBytes ShowArchive(const TRomImage& Rom, uint16_t Index, bool Stored) {
  if (!Stored) {
    TUnpackedArchive unpacked = UnpackArchive(Rom, Index);
    // A stream cut short by the image end does not decode: its stored bytes are shown instead.
    if (unpacked.Qualifies && !unpacked.CutShort) return {std::move(unpacked.Bytes), true};
  }
  const std::span<const uint8_t> stored = Rom.StoredBytes(Index);
  return {{stored.begin(), stored.end()}, false};
}

std::vector<uint8_t> ShownBytes(const TRomImage& Rom, uint16_t Index, bool Stored) {
  return ShowArchive(Rom, Index, Stored).Bytes;
}
