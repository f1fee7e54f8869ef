/*
 * Chooses which bytes of an archive are searched and runs a pattern over them, one archive after
 * another. FindInArchives takes each archive's bytes from SearchedBytes and adds its hits in table
 * order, so a cancelled run still holds all hits of the archives before the stop.
 */
#include "document/archivesearch.h"

#include <algorithm>

#include "document/unpack.h"

TSearchedBytes SearchedBytes(const TRomImage& Rom, uint16_t Index, bool Stored) {
  if (!Stored) {
    TUnpackedArchive unpacked = UnpackArchive(Rom, Index);
    // A stream cut short by the image end is not unpacked: its stored bytes are read instead.
    if (unpacked.Qualifies && !unpacked.CutShort) return {std::move(unpacked.Bytes), false};
  }
  const std::span<const uint8_t> stored = Rom.StoredBytes(Index);
  return {{stored.begin(), stored.end()}, true};
}

TSearchOutcome FindInArchives(const TRomImage& Rom, const TBytePattern& Pattern, bool Stored, IProgress& Progress) {
  TSearchOutcome outcome;
  const std::size_t count = Rom.Archives().size();
  const auto total = static_cast<int64_t>(count);
  for (std::size_t index = 0; index < count; ++index) {
    if (!Progress.Continue(static_cast<int64_t>(index), total)) {
      outcome.Cancelled = true;
      return outcome;
    }
    const auto archive = static_cast<uint16_t>(index);
    const TSearchedBytes searched = SearchedBytes(Rom, archive, Stored);
    const std::span<const uint8_t> bytes(searched.Bytes);
    Pattern.FindAll(bytes, [&](std::size_t Offset, uint8_t Base) {
      // Shorter near the end: a hit at offset 10 of 20 bytes shows 10. The hit gets its own copy,
      // since the searched bytes last only for this pass.
      const std::span<const uint8_t> context = bytes.subspan(Offset, std::min(HitContextLength, bytes.size() - Offset));
      outcome.Hits.push_back({archive, Offset, searched.Stored, Base, {context.begin(), context.end()}});
    });
  }
  Progress.Continue(total, total);
  return outcome;
}
