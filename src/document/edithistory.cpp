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

}  // namespace

std::size_t TEditHistory::TStep::Cost() const {
  return sizeof(TStep) + Ranges.size() * sizeof(TRange) + Bytes.size() + Records.size() * sizeof(TRecordChange) +
         (Table ? Table->size() * sizeof(TArchiveRecord) : 0);
}

bool TEditHistory::Record(const TRomImage& Before, const TRomImage& After, const TEditLabel& Label) {
  TStep step;
  step.Label = Label;

  const uint8_t* before = Before.Data();
  const uint8_t* after = After.Data();
  const std::size_t length = static_cast<std::size_t>(std::min(Before.Size(), After.Size()));
  std::size_t position = 0;
  for (;;) {
    while (length - position >= SkipBlock && std::memcmp(before + position, after + position, SkipBlock) == 0)
      position += SkipBlock;
    while (position < length && before[position] == after[position]) ++position;
    if (position == length) break;
    const std::size_t start = position;
    std::size_t lastChanged = position;
    for (++position; position < length && position - lastChanged <= MergeGap;) {
      if (length - position >= sizeof(uint64_t) && AllEightDiffer(before + position, after + position)) {
        position += sizeof(uint64_t);
        lastChanged = position - 1;
        continue;
      }
      if (before[position] != after[position]) lastChanged = position;
      ++position;
    }
    step.Ranges.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(lastChanged + 1 - start)});
    position = lastChanged + 1;
  }
  std::size_t changedBytes = 0;
  for (const TRange& range : step.Ranges) changedBytes += range.Length;
  step.Bytes.reserve(changedBytes);
  for (const TRange& range : step.Ranges)
    step.Bytes.insert(step.Bytes.end(), before + range.Offset, before + range.Offset + range.Length);

  const std::vector<TArchiveRecord>& beforeRecords = Before.Archives();
  const std::vector<TArchiveRecord>& afterRecords = After.Archives();
  if (beforeRecords.size() != afterRecords.size()) {
    step.Table = beforeRecords;
  } else {
    for (std::size_t index = 0; index < beforeRecords.size(); ++index) {
      if (beforeRecords[index] != afterRecords[index])
        step.Records.push_back({static_cast<uint16_t>(index), beforeRecords[index]});
    }
  }
  if (step.Ranges.empty() && step.Records.empty() && !step.Table) return false;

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
  Swap(FSteps[FDone], Image);
}

void TEditHistory::Redo(TRomImage& Image) {
  if (!CanRedo()) return;
  Swap(FSteps[FDone], Image);
  ++FDone;
}

void TEditHistory::Swap(TStep& Step, TRomImage& Image) {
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
}

void TEditHistory::DropRedoSteps() {
  while (FSteps.size() > FDone) {
    FBytes -= FSteps.back().Cost();
    FSteps.pop_back();
  }
}
