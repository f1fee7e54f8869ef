#include "document/edithistory.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Equal bytes between two changed ones that are kept with them rather than
// starting a new range: a range of its own would cost more.
constexpr std::size_t MergeGap = 2 * sizeof(uint32_t);

// Equal stretches are skipped this many bytes at a time.
constexpr std::size_t SkipBlock = 64;

// Whether the eight bytes at A and B differ in every byte: then a run of
// changed bytes goes on over all of them at once. (x - 0x01..01) & ~x &
// 0x80..80 is not zero exactly when some byte of x is zero.
bool AllEightDiffer(const uint8_t* A, const uint8_t* B) {
  uint64_t a = 0;
  uint64_t b = 0;
  std::memcpy(&a, A, sizeof a);
  std::memcpy(&b, B, sizeof b);
  const uint64_t x = a ^ b;
  return ((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) == 0;
}

// Calls Found(start, length) for every run where A[0, Length) and
// B[0, Length) differ, runs closer than MergeGap taken together.
template <typename TFound>
void ForEachDifference(const uint8_t* A, const uint8_t* B, std::size_t Length, TFound Found) {
  std::size_t position = 0;
  for (;;) {
    while (Length - position >= SkipBlock && std::memcmp(A + position, B + position, SkipBlock) == 0)
      position += SkipBlock;
    while (position < Length && A[position] == B[position]) ++position;
    if (position == Length) return;
    const std::size_t start = position;
    std::size_t lastChanged = position;
    for (++position; position < Length && position - lastChanged <= MergeGap;) {
      if (Length - position >= sizeof(uint64_t) && AllEightDiffer(A + position, B + position)) {
        position += sizeof(uint64_t);
        lastChanged = position - 1;
        continue;
      }
      if (A[position] != B[position]) lastChanged = position;
      ++position;
    }
    Found(start, lastChanged + 1 - start);
    position = lastChanged + 1;
  }
}

}  // namespace

std::size_t TEditHistory::TStep::Cost() const {
  std::size_t vacatedBytes = 0;
  for (const TRange& range : Vacated) vacatedBytes += range.Length;
  return sizeof(TStep) + Moves.size() * sizeof(TMove) + Ranges.size() * sizeof(TRange) + Bytes.size() +
         Vacated.size() * sizeof(TRange) + vacatedBytes + Records.size() * sizeof(TRecordChange) +
         Shifted.size() * sizeof(TRecordShift) +
         (Table ? Table->size() * sizeof(TArchiveRecord) : 0);
}

std::vector<TEditHistory::TMove> TEditHistory::FindMoves(const TRomImage& Before, const TRomImage& After) {
  // An archive of the same size at another offset has (most likely) the same
  // bytes there. Neighbours moved by the same distance make one move; a move
  // that would not keep the moves ascending and apart on both sides (a
  // directory whose archives overlap or go back) is left to the ranges.
  std::vector<TMove> moves;
  const int64_t length = std::min(Before.Size(), After.Size());
  const std::vector<TArchiveRecord>& before = Before.Archives();
  const std::vector<TArchiveRecord>& after = After.Archives();
  for (std::size_t index = 0; index < std::min(before.size(), after.size()); ++index) {
    const TArchiveRecord& from = before[index];
    const TArchiveRecord& to = after[index];
    if (from.Size != to.Size || from.Size == 0 || from.Offset == to.Offset) continue;
    if (int64_t{from.Offset} + from.Size > length || int64_t{to.Offset} + to.Size > length) continue;
    const int32_t shift = static_cast<int32_t>(int64_t{to.Offset} - int64_t{from.Offset});
    if (!moves.empty()) {
      TMove& last = moves.back();
      const int64_t lastEnd = int64_t{last.From} + last.Length;
      if (last.Shift == shift && lastEnd == from.Offset) {
        last.Length += from.Size;
        continue;
      }
      if (from.Offset < lastEnd || int64_t{to.Offset} < lastEnd + last.Shift) continue;
    }
    moves.push_back({from.Offset, from.Size, shift});
  }
  return moves;
}

std::vector<TEditHistory::TRange> TEditHistory::DifferingRanges(const uint8_t* Before, const uint8_t* After,
                                                                std::size_t Length,
                                                                const std::vector<TMove>& Moves) {
  // After with the moves taken back holds After[p + Shift] at p inside a
  // move's source and After[p] elsewhere: compared a stretch at a time.
  std::vector<TRange> ranges;
  const auto compare = [&](std::size_t Start, std::size_t Count, int64_t Shift) {
    ForEachDifference(Before + Start, After + static_cast<int64_t>(Start) + Shift, Count,
                      [&](std::size_t At, std::size_t Run) {
                        ranges.push_back({static_cast<uint32_t>(Start + At), static_cast<uint32_t>(Run)});
                      });
  };
  std::size_t position = 0;
  for (const TMove& move : Moves) {
    compare(position, move.From - position, 0);
    compare(move.From, move.Length, move.Shift);
    position = move.From + move.Length;
  }
  compare(position, Length - position, 0);
  return ranges;
}

std::vector<TEditHistory::TRange> TEditHistory::VacatedRanges(const std::vector<TMove>& Moves) {
  // Sources and destinations are each ascending and apart: a sweep over both.
  std::vector<TRange> vacated;
  std::size_t destination = 0;
  for (const TMove& move : Moves) {
    int64_t start = move.From;
    const int64_t end = int64_t{move.From} + move.Length;
    while (start < end) {
      while (destination < Moves.size() &&
             int64_t{Moves[destination].From} + Moves[destination].Shift + Moves[destination].Length <= start)
        ++destination;
      const int64_t coveredFrom =
          destination < Moves.size() ? int64_t{Moves[destination].From} + Moves[destination].Shift : end;
      if (coveredFrom > start) {
        const int64_t stop = std::min(end, coveredFrom);
        vacated.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(stop - start)});
        start = stop;
      } else {
        start = std::min(end, coveredFrom + Moves[destination].Length);
      }
    }
  }
  return vacated;
}

bool TEditHistory::Record(const TRomImage& Before, const TRomImage& After, const TEditLabel& Label) {
  TStep step;
  step.Label = Label;

  const uint8_t* before = Before.Data();
  const std::size_t length = static_cast<std::size_t>(std::min(Before.Size(), After.Size()));
  step.Moves = FindMoves(Before, After);
  step.Ranges = DifferingRanges(before, After.Data(), length, step.Moves);
  std::size_t changedBytes = 0;
  for (const TRange& range : step.Ranges) changedBytes += range.Length;
  step.Bytes.reserve(changedBytes);
  for (const TRange& range : step.Ranges)
    step.Bytes.insert(step.Bytes.end(), before + range.Offset, before + range.Offset + range.Length);
  step.Vacated = VacatedRanges(step.Moves);

  const std::vector<TArchiveRecord>& beforeRecords = Before.Archives();
  const std::vector<TArchiveRecord>& afterRecords = After.Archives();
  if (beforeRecords.size() != afterRecords.size()) {
    step.Table = beforeRecords;
  } else {
    for (std::size_t index = 0; index < beforeRecords.size(); ++index) {
      const TArchiveRecord& was = beforeRecords[index];
      const TArchiveRecord& is = afterRecords[index];
      if (was == is) continue;
      TArchiveRecord moved = was;
      moved.Offset = is.Offset;
      if (moved != is) {
        step.Records.push_back({static_cast<uint16_t>(index), was});
        continue;
      }
      // Only moved: a shift, one for a whole run of archives moved alike.
      const int64_t wide = int64_t{is.Offset} - int64_t{was.Offset};
      const auto shift = static_cast<int32_t>(wide);
      if (wide != shift) {
        step.Records.push_back({static_cast<uint16_t>(index), was});
      } else if (!step.Shifted.empty() && step.Shifted.back().Shift == shift &&
                 step.Shifted.back().First + step.Shifted.back().Count == index) {
        ++step.Shifted.back().Count;
      } else {
        step.Shifted.push_back({static_cast<uint32_t>(index), 1, shift});
      }
    }
  }
  // Kept for as long as the step: no room beyond what Cost counts.
  step.Moves.shrink_to_fit();
  step.Ranges.shrink_to_fit();
  step.Vacated.shrink_to_fit();
  step.Records.shrink_to_fit();
  step.Shifted.shrink_to_fit();
  if (step.Ranges.empty() && step.Records.empty() && step.Shifted.empty() && step.Moves.empty() && !step.Table)
    return false;

  DropRedoSteps();
  FSteps.push_back(std::move(step));
  FBytes += FSteps.back().Cost();
  ++FDone;
  while (FBytes > FByteLimit && !FSteps.empty()) {
    FBytes -= FSteps.front().Cost();
    FSteps.pop_front();
    --FDone;
  }
  return true;
}

void TEditHistory::Clear() {
  FSteps.clear();
  FDone = 0;
  FBytes = 0;
}

void TEditHistory::Undo(TRomImage& Image) {
  if (!CanUndo()) return;
  --FDone;
  TStep& step = FSteps[FDone];
  uint8_t* data = Image.MutableData().data();
  step.VacatedBytes.clear();
  for (const TRange& range : step.Vacated)
    step.VacatedBytes.insert(step.VacatedBytes.end(), data + range.Offset, data + range.Offset + range.Length);
  MoveBack(step.Moves, data);
  Swap(step, Image, true);
}

void TEditHistory::Redo(TRomImage& Image) {
  if (!CanRedo()) return;
  TStep& step = FSteps[FDone];
  Swap(step, Image, false);
  uint8_t* data = Image.MutableData().data();
  MoveForward(step.Moves, data);
  const uint8_t* kept = step.VacatedBytes.data();
  for (const TRange& range : step.Vacated) {
    std::memcpy(data + range.Offset, kept, range.Length);
    kept += range.Length;
  }
  ++FDone;
}

void TEditHistory::MoveBack(const std::vector<TMove>& Moves, uint8_t* Data) {
  // Moves that went right come back first, left to right, then those that
  // went left, right to left: with the moves ascending and apart on both
  // sides, none then overwrites bytes another has still to read.
  for (const TMove& move : Moves)
    if (move.Shift > 0) std::memmove(Data + move.From, Data + move.From + move.Shift, move.Length);
  for (auto move = Moves.rbegin(); move != Moves.rend(); ++move)
    if (move->Shift < 0) std::memmove(Data + move->From, Data + move->From + move->Shift, move->Length);
}

void TEditHistory::MoveForward(const std::vector<TMove>& Moves, uint8_t* Data) {
  // The mirror of MoveBack.
  for (const TMove& move : Moves)
    if (move.Shift < 0) std::memmove(Data + move.From + move.Shift, Data + move.From, move.Length);
  for (auto move = Moves.rbegin(); move != Moves.rend(); ++move)
    if (move->Shift > 0) std::memmove(Data + move->From + move->Shift, Data + move->From, move->Length);
}

void TEditHistory::Swap(TStep& Step, TRomImage& Image, bool Back) {
  // Through a small buffer, a block at a time: three copies are far faster
  // than exchanging byte by byte.
  uint8_t buffer[4096];
  uint8_t* data = Image.MutableData().data();
  uint8_t* kept = Step.Bytes.data();
  for (const TRange& range : Step.Ranges) {
    for (std::size_t done = 0; done < range.Length;) {
      const std::size_t block = std::min<std::size_t>(sizeof buffer, range.Length - done);
      uint8_t* here = data + range.Offset + done;
      std::memcpy(buffer, here, block);
      std::memcpy(here, kept, block);
      std::memcpy(kept, buffer, block);
      kept += block;
      done += block;
    }
  }
  std::vector<TArchiveRecord>& records = Image.MutableArchives();
  if (Step.Table) records.swap(*Step.Table);
  for (TRecordChange& change : Step.Records) std::swap(records[change.Index], change.Record);
  for (const TRecordShift& shift : Step.Shifted) {
    for (uint32_t index = shift.First; index < shift.First + shift.Count; ++index)
      records[index].Offset = static_cast<uint32_t>(int64_t{records[index].Offset} + (Back ? -shift.Shift : shift.Shift));
  }
}

void TEditHistory::DropRedoSteps() {
  while (FSteps.size() > FDone) {
    FBytes -= FSteps.back().Cost();
    FSteps.pop_back();
  }
}
