#include "rom/archiverepack.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Stored length for DataLength bytes of data: odd data gets one pad byte.
int64_t StoredSize(std::size_t DataLength) {
  return static_cast<int64_t>(DataLength + (DataLength & 1));
}

// Relative offset of the first archive: right behind the end word.
int64_t FirstArchiveOffset(std::size_t Count) {
  return static_cast<int64_t>(DirectoryWordSize * (Count + 1));
}

// Image position of directory word k: entry word k, or the end word when k is
// the count.
int32_t WordPosition(std::size_t Word) {
  return static_cast<int32_t>(DirectoryBase + DirectoryWordSize * Word);
}

}  // namespace

int64_t ContiguousEnd(const TRomImage& Rom) {
  const std::vector<TArchiveRecord>& archives = Rom.Archives();
  int64_t expected = FirstArchiveOffset(archives.size());
  for (const TArchiveRecord& record : archives) {
    if (record.Offset != DirectoryBase + expected) return -1;
    expected += record.Size;
  }
  // The last Size was cut from the distance to the end word, so only the end
  // word itself can show a last step of 65536 or more.
  const int32_t endWord = WordPosition(archives.size());
  if (endWord > Rom.Size() || DirectoryWordSize > static_cast<uint32_t>(Rom.Size() - endWord)) return -1;
  if ((Rom.ReadBE32(endWord) & EntryOffsetMask) != expected) return -1;
  if (expected > Rom.Size() - static_cast<int64_t>(DirectoryBase)) return -1;
  return expected;
}


namespace {

// The changes in ascending archive order, as pointers into the caller's span.
std::vector<const TArchiveChange*> InArchiveOrder(std::span<const TArchiveChange> Changes) {
  std::vector<const TArchiveChange*> ordered;
  ordered.reserve(Changes.size());
  for (const TArchiveChange& change : Changes) ordered.push_back(&change);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const TArchiveChange* A, const TArchiveChange* B) { return A->Index < B->Index; });
  return ordered;
}

// The final end after the changes (every archive in the table, the table
// contiguous with its end at OldEnd) against the tighter of its two limits:
// the image end and the offset range, the image end on a tie. Excess is
// positive when it lies beyond that limit, else minus the bytes to spare.
TRepackProblem FinalEnd(const TRomImage& Rom, int64_t OldEnd, const std::vector<const TArchiveChange*>& Ordered) {
  int64_t newEnd = OldEnd;
  for (const TArchiveChange* change : Ordered) {
    newEnd += StoredSize(change->Data.size()) - Rom.Archives()[change->Index].Size;
  }
  const int64_t imageExcess = newEnd - (Rom.Size() - static_cast<int64_t>(DirectoryBase));
  const int64_t rangeExcess = newEnd - (static_cast<int64_t>(DirectoryOffsetLimit) - 1);
  if (imageExcess >= rangeExcess) return {TRepackRefusal::PastImageEnd, 0, imageExcess};
  return {TRepackRefusal::PastOffsetRange, 0, rangeExcess};
}

// Every reason to refuse the batch; empty when it fits.
std::vector<TRepackProblem> CheckChanges(const TRomImage& Rom, const std::vector<const TArchiveChange*>& Ordered) {
  std::vector<TRepackProblem> problems;
  for (const TArchiveChange* change : Ordered) {
    if (change->Data.size() > MaxArchiveDataLength) {
      problems.push_back({TRepackRefusal::DataTooLong, change->Index,
                          static_cast<int64_t>(change->Data.size() - MaxArchiveDataLength)});
    }
  }
  const std::size_t count = Rom.Archives().size();
  for (const TArchiveChange* change : Ordered) {
    if (change->Index >= count) problems.push_back({TRepackRefusal::NoSuchArchive, change->Index, 0});
  }
  for (std::size_t number = 1; number < Ordered.size(); ++number) {
    const uint16_t index = Ordered[number]->Index;
    // Named once however often it repeats.
    if (index == Ordered[number - 1]->Index && (number < 2 || Ordered[number - 2]->Index != index)) {
      problems.push_back({TRepackRefusal::RepeatedArchive, index, 0});
    }
  }
  const int64_t oldEnd = ContiguousEnd(Rom);
  if (oldEnd < 0) {
    problems.push_back({TRepackRefusal::NotContiguous, 0, 0});
    return problems;
  }
  if (!problems.empty()) return problems;

  const TRepackProblem end = FinalEnd(Rom, oldEnd, Ordered);
  if (end.Excess > 0) problems.push_back(end);
  return problems;
}

// A run of unchanged archives, which keep their order and so move as one block.
struct TRun {
  int64_t From = 0;    // old image offset of its first byte
  int64_t To = 0;      // new image offset
  int64_t Length = 0;  // bytes
};

// Moves every run to its new place, each exactly once. The old and the new
// layout hold the runs in the same order, so a run moving down can only land
// on the old bytes of runs in front of it that move down too, and a run
// moving up only on those of runs behind it that move up too (a run moving
// the other way has left room in between). Runs moving down therefore go
// front to back and runs moving up back to front: each run's bytes are read
// before anything lands on them. memmove copes with a run overlapping itself.
void MoveRuns(uint8_t* Image, const std::vector<TRun>& Runs) {
  for (const TRun& run : Runs) {
    if (run.To < run.From) std::memmove(Image + run.To, Image + run.From, static_cast<std::size_t>(run.Length));
  }
  for (auto run = Runs.rbegin(); run != Runs.rend(); ++run) {
    if (run->To > run->From) std::memmove(Image + run->To, Image + run->From, static_cast<std::size_t>(run->Length));
  }
}

// Lays the archives out with the checked changes: the runs move, the records
// and the directory are rewritten, the new data goes in last (its slots may
// cover old bytes of runs that had still to move).
void ApplyChanges(TRomImage& Rom, const std::vector<const TArchiveChange*>& Ordered) {
  std::vector<TArchiveRecord>& archives = Rom.MutableArchives();
  const std::size_t count = archives.size();
  uint8_t* image = Rom.MutableData().data();

  // Room for every run before the first record changes: from here on
  // nothing throws, so that the rebuild is made whole or not at all.
  std::vector<TRun> runs;
  runs.reserve(count);
  int64_t position = DirectoryBase + FirstArchiveOffset(count);
  auto next = Ordered.begin();
  for (std::size_t archive = 0; archive < count; ++archive) {
    TArchiveRecord& record = archives[archive];
    if (next != Ordered.end() && (*next)->Index == archive) {
      const std::size_t dataLength = (*next)->Data.size();
      record.Size = static_cast<uint16_t>(StoredSize(dataLength));
      record.IsPadded = (dataLength & 1) != 0;
      record.IsRaw = (*next)->IsRaw;
      ++next;
    } else if (record.Size > 0) {
      if (!runs.empty() && runs.back().From + runs.back().Length == record.Offset &&
          runs.back().To + runs.back().Length == position) {
        runs.back().Length += record.Size;
      } else {
        runs.push_back({record.Offset, position, record.Size});
      }
    }
    record.Offset = static_cast<uint32_t>(position);
    position += record.Size;
  }
  const int64_t newEnd = position - DirectoryBase;
  MoveRuns(image, runs);

  next = Ordered.begin();
  for (std::size_t archive = 0; archive < count; ++archive) {
    const TArchiveRecord& record = archives[archive];
    if (next != Ordered.end() && (*next)->Index == archive) {
      const std::span<const uint8_t> data = (*next)->Data;
      if (!data.empty()) std::memcpy(image + record.Offset, data.data(), data.size());
      ++next;
    }
    // Every padded archive's pad byte is written as 0, whatever it held.
    if (record.IsPadded && record.Size > 0) image[record.Offset + record.Size - 1u] = 0;
    const auto number = static_cast<uint16_t>(archive);
    Rom.WriteBE32(WordPosition(archive),
                  Rom.AddRawFlag(number, Rom.AddPaddedFlag(number, record.Offset - DirectoryBase)));
  }
  // Only bits 0-23 of the end word are ever read; the others are kept.
  const int32_t endWord = WordPosition(count);
  Rom.WriteBE32(endWord, (Rom.ReadBE32(endWord) & ~EntryOffsetMask) | static_cast<uint32_t>(newEnd));

  // Once every byte is in place, so that an empty archive reads what follows it.
  for (const TArchiveChange* change : Ordered) {
    archives[change->Index].FirstWord = Rom.GetArchiveFirstWord(change->Index);
  }
}

}  // namespace

TRepackOutcome ReplaceArchives(TRomImage& Rom, std::span<const TArchiveChange> Changes) {
  // Nothing to do: not even the directory words are rewritten.
  if (Changes.empty()) return {};
  const std::vector<const TArchiveChange*> ordered = InArchiveOrder(Changes);
  TRepackOutcome outcome{CheckChanges(Rom, ordered)};
  if (outcome.Fits()) ApplyChanges(Rom, ordered);
  return outcome;
}

TRepackOutcome CheckArchiveChanges(const TRomImage& Rom, std::span<const TArchiveChange> Changes) {
  if (Changes.empty()) return {};
  return {CheckChanges(Rom, InArchiveOrder(Changes))};
}

std::optional<int64_t> ChangesExcess(const TRomImage& Rom, std::span<const TArchiveChange> Changes) {
  const std::vector<const TArchiveChange*> ordered = InArchiveOrder(Changes);
  const std::size_t count = Rom.Archives().size();
  for (std::size_t number = 0; number < ordered.size(); ++number) {
    if (ordered[number]->Index >= count) return std::nullopt;
    if (number > 0 && ordered[number]->Index == ordered[number - 1]->Index) return std::nullopt;
  }
  const int64_t oldEnd = ContiguousEnd(Rom);
  if (oldEnd < 0) return std::nullopt;
  int64_t excess = FinalEnd(Rom, oldEnd, ordered).Excess;
  for (const TArchiveChange* change : ordered) {
    excess = std::max(excess, static_cast<int64_t>(change->Data.size()) - static_cast<int64_t>(MaxArchiveDataLength));
  }
  return excess;
}

void RebuildArchives(TRomImage& Rom, uint16_t Index, std::span<const uint8_t> NewData, bool IsRaw) {
  const TArchiveChange change{Index, NewData, IsRaw};
  ApplyChanges(Rom, {&change});
}

TRepackOutcome RepackArchive(TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Data, bool IsRaw) {
  const TArchiveChange change{Index, Data, IsRaw};
  TRepackOutcome outcome = CheckArchiveChanges(Rom, std::span(&change, 1));
  if (outcome.Fits()) RebuildArchives(Rom, Index, Data, IsRaw);
  return outcome;
}

std::vector<TImageRange> RebuildMayOverwrite(const TRomImage& Rom, std::span<const uint16_t> Indices) {
  const std::vector<TArchiveRecord>& archives = Rom.Archives();
  const int64_t imageSize = Rom.Size();
  std::vector<std::pair<int64_t, int64_t>> spans;  // [from, to)
  const auto add = [&](int64_t From, int64_t To) {
    From = std::max<int64_t>(From, 0);
    To = std::min(To, imageSize);
    if (From < To) spans.emplace_back(From, To);
  };
  add(DirectoryBase, int64_t{WordPosition(archives.size())} + DirectoryWordSize);
  int64_t growth = 0;
  for (const uint16_t index : Indices) {
    if (index >= archives.size()) continue;
    const TArchiveRecord& record = archives[index];
    add(record.Offset, int64_t{record.Offset} + record.Size);
    growth += StoredSize(MaxArchiveDataLength) - record.Size;
  }
  for (const TArchiveRecord& record : archives)
    if (record.IsPadded && record.Size > 0) add(int64_t{record.Offset} + record.Size - 1, int64_t{record.Offset} + record.Size);
  // Behind the end lies what the changed archives can grow into; a table
  // that is not contiguous is never rebuilt.
  const int64_t end = ContiguousEnd(Rom);
  if (end >= 0) add(DirectoryBase + end, DirectoryBase + end + growth);

  std::sort(spans.begin(), spans.end());
  std::vector<TImageRange> ranges;
  int64_t rangeEnd = -1;
  for (const auto& [from, to] : spans) {
    if (!ranges.empty() && from <= rangeEnd) {
      rangeEnd = std::max(rangeEnd, to);
      ranges.back().Length = static_cast<uint32_t>(rangeEnd - ranges.back().Offset);
      continue;
    }
    ranges.push_back({static_cast<uint32_t>(from), static_cast<uint32_t>(to - from)});
    rangeEnd = to;
  }
  return ranges;
}
