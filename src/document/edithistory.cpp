#include "document/edithistory.h"

#include <algorithm>
#include <cstring>
#include <optional>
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

template <typename TRanges>
std::size_t RangesLength(const TRanges& Ranges) {
  std::size_t length = 0;
  for (const auto& range : Ranges) length += range.Length;
  return length;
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

std::vector<TEditHistory::TMove> TEditHistory::FindMoves(const std::vector<TArchiveRecord>& Before,
                                                        const std::vector<TArchiveRecord>& After, int64_t Length) {
  // An archive of the same size at another offset has (most likely) the same
  // bytes there. Neighbours moved by the same distance make one move; a move
  // that would not keep the moves ascending and apart on both sides (a
  // directory whose archives overlap or go back) is left to the ranges.
  std::vector<TMove> moves;
  for (std::size_t index = 0; index < std::min(Before.size(), After.size()); ++index) {
    const TArchiveRecord& from = Before[index];
    const TArchiveRecord& to = After[index];
    if (from.Size != to.Size || from.Size == 0 || from.Offset == to.Offset) continue;
    if (int64_t{from.Offset} + from.Size > Length || int64_t{to.Offset} + to.Size > Length) continue;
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

void TEditHistory::AppendDifferences(const uint8_t* Before, std::size_t Start, std::size_t Count,
                                     const uint8_t* After, TStep& Step) {
  // After with the moves taken back holds After[p + Shift] at p inside a
  // move's source and After[p] elsewhere: compared a stretch at a time.
  const auto compare = [&](std::size_t From, std::size_t To, int64_t Shift) {
    if (From >= To) return;
    const uint8_t* before = Before + (From - Start);
    ForEachDifference(before, After + static_cast<int64_t>(From) + Shift, To - From,
                      [&](std::size_t At, std::size_t Run) {
                        Step.Ranges.push_back({static_cast<uint32_t>(From + At), static_cast<uint32_t>(Run)});
                      });
  };
  const std::size_t end = Start + Count;
  std::size_t position = Start;
  auto move = std::upper_bound(Step.Moves.begin(), Step.Moves.end(), Start,
                               [](std::size_t At, const TMove& Move) { return At < std::size_t{Move.From} + Move.Length; });
  for (; move != Step.Moves.end() && move->From < end; ++move) {
    const std::size_t from = std::max<std::size_t>(position, move->From);
    const std::size_t to = std::min<std::size_t>(end, std::size_t{move->From} + move->Length);
    compare(position, from, 0);
    compare(from, to, move->Shift);
    position = to;
  }
  compare(position, end, 0);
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
  const std::size_t length = static_cast<std::size_t>(std::min(Before.Size(), After.Size()));
  step.Moves = FindMoves(Before.Archives(), After.Archives(), static_cast<int64_t>(length));
  AppendDifferences(Before.Data(), 0, length, After.Data(), step);
  step.Bytes.reserve(RangesLength(step.Ranges));
  for (const TRange& range : step.Ranges)
    step.Bytes.insert(step.Bytes.end(), Before.Data() + range.Offset, Before.Data() + range.Offset + range.Length);
  step.Vacated = VacatedRanges(step.Moves);
  RecordTableChanges(Before.Archives(), After.Archives(), step);
  return Push(std::move(step));
}

TEditHistory::TBeforeChange TEditHistory::Begin(const TRomImage& Image, std::vector<TImageRange> Ranges) {
  TBeforeChange before;
  before.FTable = Image.Archives();
  before.FBytes.reserve(RangesLength(Ranges));
  for (const TImageRange& range : Ranges)
    before.FBytes.insert(before.FBytes.end(), Image.Data() + range.Offset, Image.Data() + range.Offset + range.Length);
  before.FRanges = std::move(Ranges);
  before.FSize = Image.Size();
  return before;
}

bool TEditHistory::Record(const TBeforeChange& Before, const TRomImage& After, const TEditLabel& Label) {
  // Outside the ranges kept, the image before is After with the moves taken
  // back: only the ranges can differ from it.
  TStep step;
  step.Label = Label;
  const int32_t length = std::min(Before.FSize, After.Size());
  step.Moves = FindMoves(Before.FTable, After.Archives(), length);
  const uint8_t* kept = Before.FBytes.data();
  for (const TImageRange& range : Before.FRanges) {
    AppendDifferences(kept, range.Offset, range.Length, After.Data(), step);
    kept += range.Length;
  }
  // Each range found lies inside one range kept: its bytes are there.
  step.Bytes.reserve(RangesLength(step.Ranges));
  kept = Before.FBytes.data();
  auto within = Before.FRanges.begin();
  for (const TRange& range : step.Ranges) {
    for (; std::size_t{within->Offset} + within->Length <= range.Offset; ++within) kept += within->Length;
    const uint8_t* bytes = kept + (range.Offset - within->Offset);
    step.Bytes.insert(step.Bytes.end(), bytes, bytes + range.Length);
  }
  step.Vacated = VacatedRanges(step.Moves);
  RecordTableChanges(Before.FTable, After.Archives(), step);
  return Push(std::move(step));
}

void TEditHistory::Restore(TBeforeChange& Before, TRomImage& Image) noexcept {
  // MoveBack one archive at a time, as FindMoves would have found them: a
  // change made whole moved each archive it kept by its table, one that
  // wrote nothing has the table as before and moved none.
  uint8_t* data = Image.MutableData().data();
  const std::vector<TArchiveRecord>& now = Image.Archives();
  const std::size_t count = std::min(now.size(), Before.FTable.size());
  const auto source = [&](std::size_t Index) -> std::optional<TMove> {
    const TArchiveRecord& from = Before.FTable[Index];
    const TArchiveRecord& to = now[Index];
    if (from.Size != to.Size || from.Size == 0 || from.Offset == to.Offset) return std::nullopt;
    if (int64_t{from.Offset} + from.Size > Image.Size() || int64_t{to.Offset} + to.Size > Image.Size())
      return std::nullopt;
    return TMove{from.Offset, from.Size, static_cast<int32_t>(int64_t{to.Offset} - int64_t{from.Offset})};
  };
  for (std::size_t index = 0; index < count; ++index)
    if (const std::optional<TMove> move = source(index); move && move->Shift > 0)
      std::memmove(data + move->From, data + move->From + move->Shift, move->Length);
  for (std::size_t index = count; index-- > 0;)
    if (const std::optional<TMove> move = source(index); move && move->Shift < 0)
      std::memmove(data + move->From, data + move->From + move->Shift, move->Length);
  const uint8_t* kept = Before.FBytes.data();
  for (const TImageRange& range : Before.FRanges) {
    std::memcpy(data + range.Offset, kept, range.Length);
    kept += range.Length;
  }
  Image.MutableArchives().swap(Before.FTable);
}

void TEditHistory::RecordTableChanges(const std::vector<TArchiveRecord>& Before,
                                      const std::vector<TArchiveRecord>& After, TStep& Step) {
  if (Before.size() != After.size()) {
    Step.Table = Before;
    return;
  }
  for (std::size_t index = 0; index < Before.size(); ++index) {
    const TArchiveRecord& was = Before[index];
    const TArchiveRecord& is = After[index];
    if (was == is) continue;
    TArchiveRecord moved = was;
    moved.Offset = is.Offset;
    if (moved != is) {
      Step.Records.push_back({static_cast<uint16_t>(index), was});
      continue;
    }
    // Only moved: a shift, one for a whole run of archives moved alike.
    const int64_t wide = int64_t{is.Offset} - int64_t{was.Offset};
    const auto shift = static_cast<int32_t>(wide);
    if (wide != shift) {
      Step.Records.push_back({static_cast<uint16_t>(index), was});
    } else if (!Step.Shifted.empty() && Step.Shifted.back().Shift == shift &&
               Step.Shifted.back().First + Step.Shifted.back().Count == index) {
      ++Step.Shifted.back().Count;
    } else {
      Step.Shifted.push_back({static_cast<uint32_t>(index), 1, shift});
    }
  }
}

bool TEditHistory::Push(TStep&& Step) {
  // Kept for as long as the step: no room beyond what Cost counts.
  Step.Moves.shrink_to_fit();
  Step.Ranges.shrink_to_fit();
  Step.Vacated.shrink_to_fit();
  Step.Records.shrink_to_fit();
  Step.Shifted.shrink_to_fit();
  if (Step.Ranges.empty() && Step.Records.empty() && Step.Shifted.empty() && Step.Moves.empty() && !Step.Table)
    return false;

  DropRedoSteps();
  FSteps.push_back(std::move(Step));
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
