#include "rom/archiverepack.h"

#include <algorithm>
#include <cstring>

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

// The relative end of the archives when the table is contiguous and agrees
// with the end word in the image, and that end lies inside the image;
// otherwise -1.
int64_t ContiguousEnd(const TRomImage& Rom) {
  const std::vector<TArchiveRecord>& Archives = Rom.Archives();
  int64_t Expected = FirstArchiveOffset(Archives.size());
  for (const TArchiveRecord& Record : Archives) {
    if (Record.Offset != DirectoryBase + Expected) return -1;
    Expected += Record.Size;
  }
  // The last Size was cut from the distance to the end word, so only the end
  // word itself can show a last step of 65536 or more.
  const int32_t EndWord = WordPosition(Archives.size());
  if (EndWord > Rom.Size() || DirectoryWordSize > static_cast<uint32_t>(Rom.Size() - EndWord)) return -1;
  if ((Rom.ReadBE32(EndWord) & EntryOffsetMask) != Expected) return -1;
  if (Expected > Rom.Size() - static_cast<int64_t>(DirectoryBase)) return -1;
  return Expected;
}

}  // namespace

namespace {

// The changes in ascending archive order, as pointers into the caller's span.
std::vector<const TArchiveChange*> InArchiveOrder(std::span<const TArchiveChange> Changes) {
  std::vector<const TArchiveChange*> Ordered;
  Ordered.reserve(Changes.size());
  for (const TArchiveChange& Change : Changes) Ordered.push_back(&Change);
  std::stable_sort(Ordered.begin(), Ordered.end(),
                   [](const TArchiveChange* A, const TArchiveChange* B) { return A->Index < B->Index; });
  return Ordered;
}

// The final end after the changes (every archive in the table, the table
// contiguous with its end at OldEnd) against the tighter of its two limits:
// the image end and the offset range, the image end on a tie. Excess is
// positive when it lies beyond that limit, else minus the bytes to spare.
TRepackProblem FinalEnd(const TRomImage& Rom, int64_t OldEnd, const std::vector<const TArchiveChange*>& Ordered) {
  int64_t NewEnd = OldEnd;
  for (const TArchiveChange* Change : Ordered) {
    NewEnd += StoredSize(Change->Data.size()) - Rom.Archives()[Change->Index].Size;
  }
  const int64_t ImageExcess = NewEnd - (Rom.Size() - static_cast<int64_t>(DirectoryBase));
  const int64_t RangeExcess = NewEnd - (static_cast<int64_t>(DirectoryOffsetLimit) - 1);
  if (ImageExcess >= RangeExcess) return {TRepackRefusal::PastImageEnd, 0, ImageExcess};
  return {TRepackRefusal::PastOffsetRange, 0, RangeExcess};
}

// Every reason to refuse the batch; empty when it fits.
std::vector<TRepackProblem> CheckChanges(const TRomImage& Rom, const std::vector<const TArchiveChange*>& Ordered) {
  std::vector<TRepackProblem> Problems;
  for (const TArchiveChange* Change : Ordered) {
    if (Change->Data.size() > MaxArchiveDataLength) {
      Problems.push_back({TRepackRefusal::DataTooLong, Change->Index,
                          static_cast<int64_t>(Change->Data.size() - MaxArchiveDataLength)});
    }
  }
  const std::size_t Count = Rom.Archives().size();
  for (const TArchiveChange* Change : Ordered) {
    if (Change->Index >= Count) Problems.push_back({TRepackRefusal::NoSuchArchive, Change->Index, 0});
  }
  for (std::size_t Number = 1; Number < Ordered.size(); ++Number) {
    const uint16_t Index = Ordered[Number]->Index;
    // Named once however often it repeats.
    if (Index == Ordered[Number - 1]->Index && (Number < 2 || Ordered[Number - 2]->Index != Index)) {
      Problems.push_back({TRepackRefusal::RepeatedArchive, Index, 0});
    }
  }
  const int64_t OldEnd = ContiguousEnd(Rom);
  if (OldEnd < 0) {
    Problems.push_back({TRepackRefusal::NotContiguous, 0, 0});
    return Problems;
  }
  if (!Problems.empty()) return Problems;

  const TRepackProblem End = FinalEnd(Rom, OldEnd, Ordered);
  if (End.Excess > 0) Problems.push_back(End);
  return Problems;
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
  for (const TRun& Run : Runs) {
    if (Run.To < Run.From) std::memmove(Image + Run.To, Image + Run.From, static_cast<std::size_t>(Run.Length));
  }
  for (auto Run = Runs.rbegin(); Run != Runs.rend(); ++Run) {
    if (Run->To > Run->From) std::memmove(Image + Run->To, Image + Run->From, static_cast<std::size_t>(Run->Length));
  }
}

// Lays the archives out with the checked changes: the runs move, the records
// and the directory are rewritten, the new data goes in last (its slots may
// cover old bytes of runs that had still to move).
void ApplyChanges(TRomImage& Rom, const std::vector<const TArchiveChange*>& Ordered) {
  std::vector<TArchiveRecord>& Archives = Rom.MutableArchives();
  const std::size_t Count = Archives.size();
  uint8_t* Image = Rom.MutableData().data();

  std::vector<TRun> Runs;
  int64_t Position = DirectoryBase + FirstArchiveOffset(Count);
  auto Next = Ordered.begin();
  for (std::size_t Archive = 0; Archive < Count; ++Archive) {
    TArchiveRecord& Record = Archives[Archive];
    if (Next != Ordered.end() && (*Next)->Index == Archive) {
      const std::size_t DataLength = (*Next)->Data.size();
      Record.Size = static_cast<uint16_t>(StoredSize(DataLength));
      Record.IsPadded = (DataLength & 1) != 0;
      Record.IsRaw = (*Next)->IsRaw;
      ++Next;
    } else if (Record.Size > 0) {
      if (!Runs.empty() && Runs.back().From + Runs.back().Length == Record.Offset &&
          Runs.back().To + Runs.back().Length == Position) {
        Runs.back().Length += Record.Size;
      } else {
        Runs.push_back({Record.Offset, Position, Record.Size});
      }
    }
    Record.Offset = static_cast<uint32_t>(Position);
    Position += Record.Size;
  }
  const int64_t NewEnd = Position - DirectoryBase;
  MoveRuns(Image, Runs);

  Next = Ordered.begin();
  for (std::size_t Archive = 0; Archive < Count; ++Archive) {
    const TArchiveRecord& Record = Archives[Archive];
    if (Next != Ordered.end() && (*Next)->Index == Archive) {
      const std::span<const uint8_t> Data = (*Next)->Data;
      if (!Data.empty()) std::memcpy(Image + Record.Offset, Data.data(), Data.size());
      ++Next;
    }
    // Every padded archive's pad byte is written as 0, whatever it held.
    if (Record.IsPadded && Record.Size > 0) Image[Record.Offset + Record.Size - 1u] = 0;
    const auto Number = static_cast<uint16_t>(Archive);
    Rom.WriteBE32(WordPosition(Archive),
                  Rom.AddRawFlag(Number, Rom.AddPaddedFlag(Number, Record.Offset - DirectoryBase)));
  }
  // Only bits 0-23 of the end word are ever read; the others are kept.
  const int32_t EndWord = WordPosition(Count);
  Rom.WriteBE32(EndWord, (Rom.ReadBE32(EndWord) & ~EntryOffsetMask) | static_cast<uint32_t>(NewEnd));

  // Once every byte is in place, so that an empty archive reads what follows it.
  for (const TArchiveChange* Change : Ordered) {
    Archives[Change->Index].FirstWord = Rom.GetArchiveFirstWord(Change->Index);
  }
}

}  // namespace

TRepackOutcome ReplaceArchives(TRomImage& Rom, std::span<const TArchiveChange> Changes) {
  // Nothing to do: not even the directory words are rewritten.
  if (Changes.empty()) return {};
  const std::vector<const TArchiveChange*> Ordered = InArchiveOrder(Changes);
  TRepackOutcome Outcome{CheckChanges(Rom, Ordered)};
  if (Outcome.Fits()) ApplyChanges(Rom, Ordered);
  return Outcome;
}

TRepackOutcome CheckArchiveChanges(const TRomImage& Rom, std::span<const TArchiveChange> Changes) {
  if (Changes.empty()) return {};
  return {CheckChanges(Rom, InArchiveOrder(Changes))};
}

std::optional<int64_t> ChangesExcess(const TRomImage& Rom, std::span<const TArchiveChange> Changes) {
  const std::vector<const TArchiveChange*> Ordered = InArchiveOrder(Changes);
  const std::size_t Count = Rom.Archives().size();
  for (std::size_t Number = 0; Number < Ordered.size(); ++Number) {
    if (Ordered[Number]->Index >= Count) return std::nullopt;
    if (Number > 0 && Ordered[Number]->Index == Ordered[Number - 1]->Index) return std::nullopt;
  }
  const int64_t OldEnd = ContiguousEnd(Rom);
  if (OldEnd < 0) return std::nullopt;
  int64_t Excess = FinalEnd(Rom, OldEnd, Ordered).Excess;
  for (const TArchiveChange* Change : Ordered) {
    Excess = std::max(Excess, static_cast<int64_t>(Change->Data.size()) - static_cast<int64_t>(MaxArchiveDataLength));
  }
  return Excess;
}

void RebuildArchives(TRomImage& Rom, uint16_t Index, std::span<const uint8_t> NewData, bool IsRaw) {
  const TArchiveChange Change{Index, NewData, IsRaw};
  ApplyChanges(Rom, {&Change});
}

TRepackOutcome ReplaceArchive(TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Data, bool IsRaw) {
  const TArchiveChange Change{Index, Data, IsRaw};
  TRepackOutcome Outcome = CheckArchiveChanges(Rom, std::span(&Change, 1));
  if (Outcome.Fits()) RebuildArchives(Rom, Index, Data, IsRaw);
  return Outcome;
}
