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

}  // namespace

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

TReplaceCheck CheckReplacement(const TRomImage& Rom, uint16_t Index, std::size_t DataLength) {
  if (DataLength > MaxArchiveDataLength) {
    return {TReplaceRefusal::DataTooLong, static_cast<int64_t>(DataLength - MaxArchiveDataLength)};
  }
  if (Index >= Rom.Archives().size()) return {TReplaceRefusal::NotContiguous, 0};
  const int64_t OldEnd = ContiguousEnd(Rom);
  if (OldEnd < 0) return {TReplaceRefusal::NotContiguous, 0};

  const int64_t NewEnd = OldEnd - Rom.Archives()[Index].Size + StoredSize(DataLength);
  const int64_t ImageExcess = NewEnd - (Rom.Size() - static_cast<int64_t>(DirectoryBase));
  const int64_t RangeExcess = NewEnd - (static_cast<int64_t>(DirectoryOffsetLimit) - 1);
  if (ImageExcess <= 0 && RangeExcess <= 0) return {};
  if (ImageExcess >= RangeExcess) return {TReplaceRefusal::PastImageEnd, ImageExcess};
  return {TReplaceRefusal::PastOffsetRange, RangeExcess};
}

std::optional<int64_t> ReplacementMargin(const TRomImage& Rom, uint16_t Index, std::size_t DataLength) {
  if (Index >= Rom.Archives().size()) return std::nullopt;
  const int64_t OldEnd = ContiguousEnd(Rom);
  if (OldEnd < 0) return std::nullopt;
  const int64_t NewEnd = OldEnd - Rom.Archives()[Index].Size + StoredSize(DataLength);
  const int64_t DataRoom = static_cast<int64_t>(MaxArchiveDataLength) - static_cast<int64_t>(DataLength);
  const int64_t ImageRoom = Rom.Size() - static_cast<int64_t>(DirectoryBase) - NewEnd;
  const int64_t RangeRoom = static_cast<int64_t>(DirectoryOffsetLimit) - 1 - NewEnd;
  return std::min({DataRoom, ImageRoom, RangeRoom});
}

void ApplyRecordRule(TRomImage& Rom, uint16_t Index, std::size_t DataLength, bool IsRaw) {
  std::vector<TArchiveRecord>& Archives = Rom.MutableArchives();
  if (Index >= Archives.size()) return;
  TArchiveRecord& Record = Archives[Index];
  Record.Size = static_cast<uint16_t>(StoredSize(DataLength));
  Record.IsPadded = (DataLength & 1) != 0;
  Record.IsRaw = IsRaw;
}

// The archives are laid out back to back from behind the end word. On a
// contiguous table (which CheckReplacement demands) that leaves every archive
// up to Index where it is and shifts the run behind Index as a whole, so the
// run is moved with one overlap-safe memmove, and every byte of the run
// arrives intact whether it moves up or down. The pad bytes are zeroed at
// their new places afterwards.
void RebuildArchives(TRomImage& Rom, uint16_t Index, const uint8_t* NewData) {
  std::vector<TArchiveRecord>& Archives = Rom.MutableArchives();
  const std::size_t Count = Archives.size();
  if (Index >= Count) return;

  // Lay out, and check on the way that the archives up to Index already sit
  // in their slots and that the run behind Index is contiguous in itself.
  int64_t Position = FirstArchiveOffset(Count);
  for (std::size_t Archive = 0; Archive <= Index; ++Archive) {
    if (Archives[Archive].Offset != DirectoryBase + Position) return;
    Position += Archives[Archive].Size;
  }
  const int64_t NewRunStart = DirectoryBase + Position;
  const int64_t OldRunStart = Index + 1u < Count ? Archives[Index + 1u].Offset : NewRunStart;
  int64_t RunLength = 0;
  for (std::size_t Archive = Index + 1u; Archive < Count; ++Archive) {
    if (Archives[Archive].Offset != OldRunStart + RunLength) return;
    RunLength += Archives[Archive].Size;
  }
  const int64_t NewEnd = Position + RunLength;
  const int64_t ArchiveRoom = Rom.Size() - static_cast<int64_t>(DirectoryBase);
  if (NewEnd > ArchiveRoom || NewEnd >= DirectoryOffsetLimit) return;
  if (OldRunStart > Rom.Size() || RunLength > Rom.Size() - OldRunStart) return;

  uint8_t* Image = Rom.MutableData().data();
  if (RunLength > 0 && OldRunStart != NewRunStart) {
    std::memmove(Image + NewRunStart, Image + OldRunStart, static_cast<std::size_t>(RunLength));
  }
  const int64_t Shift = NewRunStart - OldRunStart;
  for (std::size_t Archive = Index + 1u; Archive < Count; ++Archive) {
    Archives[Archive].Offset = static_cast<uint32_t>(Archives[Archive].Offset + Shift);
  }

  // Every padded archive's pad byte is written as 0, whatever it held.
  for (std::size_t Archive = 0; Archive < Count; ++Archive) {
    const TArchiveRecord& Record = Archives[Archive];
    if (Archive != Index && Record.IsPadded && Record.Size > 0) Image[Record.Offset + Record.Size - 1u] = 0;
  }

  // Entry words from the records alone: bits 24-28 and 31 are cleared.
  for (std::size_t Archive = 0; Archive < Count; ++Archive) {
    const auto Number = static_cast<uint16_t>(Archive);
    const uint32_t Relative = Archives[Archive].Offset - DirectoryBase;
    Rom.WriteBE32(WordPosition(Archive), Rom.AddRawFlag(Number, Rom.AddPaddedFlag(Number, Relative)));
  }

  // The new bytes last, once everything they could cover has moved away.
  TArchiveRecord& Replaced = Archives[Index];
  const std::size_t DataLength = Replaced.Size - (Replaced.IsPadded && Replaced.Size > 0 ? 1u : 0u);
  if (DataLength > 0) std::memcpy(Image + Replaced.Offset, NewData, DataLength);
  if (Replaced.IsPadded && Replaced.Size > 0) Image[Replaced.Offset + Replaced.Size - 1u] = 0;

  // Only bits 0-23 of the end word are ever read; the others are kept.
  const int32_t EndWord = WordPosition(Count);
  const uint32_t OldEndWord = Rom.ReadBE32(EndWord);
  Rom.WriteBE32(EndWord, (OldEndWord & ~EntryOffsetMask) | static_cast<uint32_t>(NewEnd));

  Replaced.FirstWord = Rom.GetArchiveFirstWord(Index);
}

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

  int64_t NewEnd = OldEnd;
  for (const TArchiveChange* Change : Ordered) {
    NewEnd += StoredSize(Change->Data.size()) - Rom.Archives()[Change->Index].Size;
  }
  const int64_t ImageExcess = NewEnd - (Rom.Size() - static_cast<int64_t>(DirectoryBase));
  const int64_t RangeExcess = NewEnd - (static_cast<int64_t>(DirectoryOffsetLimit) - 1);
  if (ImageExcess > 0 || RangeExcess > 0) {
    if (ImageExcess >= RangeExcess) {
      Problems.push_back({TRepackRefusal::PastImageEnd, 0, ImageExcess});
    } else {
      Problems.push_back({TRepackRefusal::PastOffsetRange, 0, RangeExcess});
    }
  }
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

// The single replacement's refusal for the first problem of a batch of one.
TReplaceCheck AsReplaceCheck(const TRepackProblem& Problem) {
  switch (Problem.Refusal) {
    case TRepackRefusal::DataTooLong: return {TReplaceRefusal::DataTooLong, Problem.Excess};
    case TRepackRefusal::PastImageEnd: return {TReplaceRefusal::PastImageEnd, Problem.Excess};
    case TRepackRefusal::PastOffsetRange: return {TReplaceRefusal::PastOffsetRange, Problem.Excess};
    case TRepackRefusal::NoSuchArchive:
    case TRepackRefusal::RepeatedArchive:
    case TRepackRefusal::NotContiguous: break;
  }
  return {TReplaceRefusal::NotContiguous, 0};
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

TReplaceCheck ReplaceArchive(TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Data, bool IsRaw) {
  const TArchiveChange Change{Index, Data, IsRaw};
  const TRepackOutcome Outcome = ReplaceArchives(Rom, std::span(&Change, 1));
  return Outcome.Fits() ? TReplaceCheck{} : AsReplaceCheck(Outcome.Problems.front());
}
