#include "document/archivediff.h"

#include <algorithm>
#include <span>

namespace {

// The bytes the archive holds without its pad byte. An archive cut short by
// the end of the image has lost its pad byte with the rest: what lies inside
// the image is all data then.
std::span<const uint8_t> DataBytes(const TRomImage& Rom, uint16_t Index) {
  const std::span<const uint8_t> stored = Rom.StoredBytes(Index);
  const TArchiveRecord& record = Rom.Archives()[Index];
  if (record.IsPadded && record.Size > 0 && stored.size() == record.Size) return stored.first(stored.size() - 1);
  return stored;
}

}  // namespace

TArchiveDifference CompareArchive(const TRomImage& Old, const TRomImage& New, uint16_t Index) {
  const TArchiveRecord& oldRecord = Old.Archives()[Index];
  const TArchiveRecord& newRecord = New.Archives()[Index];
  const std::span<const uint8_t> oldData = DataBytes(Old, Index);
  const std::span<const uint8_t> newData = DataBytes(New, Index);
  TArchiveDifference difference;
  difference.Index = Index;
  difference.OldSize = oldRecord.Size;
  difference.NewSize = newRecord.Size;
  difference.BytesDiffer = !std::equal(oldData.begin(), oldData.end(), newData.begin(), newData.end());
  difference.FlagsDiffer = oldRecord.IsRaw != newRecord.IsRaw;
  difference.OldRaw = oldRecord.IsRaw;
  difference.NewRaw = newRecord.IsRaw;
  return difference;
}

bool Differs(const TArchiveDifference& Difference) {
  return Difference.SizeDiffers() || Difference.BytesDiffer || Difference.FlagsDiffer;
}

std::vector<TArchiveDifference> CompareArchives(const TRomImage& Old, const TRomImage& New) {
  std::vector<TArchiveDifference> differences;
  const std::size_t count = std::min(Old.Archives().size(), New.Archives().size());
  for (std::size_t index = 0; index < count; ++index) {
    TArchiveDifference difference = CompareArchive(Old, New, static_cast<uint16_t>(index));
    if (Differs(difference)) differences.push_back(difference);
  }
  return differences;
}
