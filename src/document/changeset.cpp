#include "document/changeset.h"

#include <algorithm>

#include "codec/smallestencoder.h"
#include "codec/ucompressor.h"
#include "system/filenaming.h"
#include "system/operationerror.h"

namespace {

std::vector<uint8_t> GreedyStream(std::span<const uint8_t> Data) {
  std::vector<uint8_t> stream(WorstCaseStreamLength(Data.size()));
  TCompressor compressor;
  const uint16_t length =
      compressor.Compress(Data.data(), stream.data(), static_cast<uint16_t>(Data.size()), stream.size());
  if (compressor.Status() != TCodecStatus::Ok) {
    // Too long for a stream: only its length matters then, to say by how much.
    stream.assign(GreedyStreamLength(Data), 0);
    return stream;
  }
  stream.resize(length);
  return stream;
}

// Whether Stream unpacks to exactly Data. Streams too long for an archive
// are not checked: they are refused anyway.
bool UnpacksTo(std::span<const uint8_t> Stream, std::span<const uint8_t> Data) {
  if (Stream.size() > MaxStreamLength) return true;
  std::vector<uint8_t> unpacked(Data.size() + DecodeOverrun);
  TCompressor decoder;
  int32_t consumed = 0;
  const uint16_t size = decoder.Decompress(Stream.data(), Stream.size(), unpacked.data(), unpacked.size(), consumed);
  return decoder.Status() == TCodecStatus::Ok && size == Data.size() &&
         std::equal(Data.begin(), Data.end(), unpacked.begin());
}

uint16_t StoredSizeOf(std::size_t DataLength) {
  return static_cast<uint16_t>(std::min<std::size_t>(DataLength + (DataLength & 1), UINT16_MAX));
}

std::vector<TArchiveChange> ArchiveChanges(const std::vector<TPlannedChange>& Planned) {
  std::vector<TArchiveChange> changes;
  changes.reserve(Planned.size());
  for (const TPlannedChange& change : Planned) changes.push_back({change.Change.Index, change.Data, change.IsRaw});
  return changes;
}

// Whether a problem is one of size alone, which tighter streams may mend.
bool IsSizeProblem(const TPackProblem& Problem) {
  if (Problem.Kind == TPackProblemKind::StreamTooLong) return true;
  if (Problem.Kind != TPackProblemKind::Layout) return false;
  const TRepackRefusal refusal = Problem.Repack.Refusal;
  return refusal == TRepackRefusal::DataTooLong || refusal == TRepackRefusal::PastImageEnd ||
         refusal == TRepackRefusal::PastOffsetRange;
}

bool IsCompressedFromUnpacked(const TPlannedChange& Change) {
  return !Change.IsRaw && Change.Change.Source == TPackSource::DecompressedFile;
}

}  // namespace

std::vector<uint8_t> EncodeArchiveData(std::span<const uint8_t> Data, TEncoding Encoding) {
  if (Encoding == TEncoding::Raw) return {Data.begin(), Data.end()};
  std::vector<uint8_t> stream = Encoding == TEncoding::Greedy ? GreedyStream(Data) : CompressSmallest(Data);
  if (!UnpacksTo(stream, Data)) {
    throw TOperationError(QStringLiteral("The compressed stream of %1 bytes did not unpack to them again, so it "
                                         "was not used.")
                              .arg(QString::number(Data.size())));
  }
  return stream;
}

std::vector<uint8_t> DataOfStoredForm(const TRomImage& Rom, uint16_t Index, std::vector<uint8_t> Bytes) {
  const TArchiveRecord& record = Rom.Archives()[Index];
  if (!record.IsPadded || record.Size == 0 || Bytes.size() != record.Size) return Bytes;
  // Cut short by the image's end, the stored bytes hold no pad byte to compare with.
  const std::span<const uint8_t> stored = Rom.StoredBytes(Index);
  const bool wholeInImage = stored.size() == record.Size;
  const uint8_t last = Bytes.back();
  if (last == 0 || (wholeInImage && last == stored.back())) Bytes.pop_back();
  return Bytes;
}

TPlannedChange PlannedChange(const TRomImage& Rom, uint16_t Index, std::vector<uint8_t> Data, bool IsRaw,
                             TPackSource Source, QString Path) {
  TPlannedChange planned;
  planned.Change = {Index, Rom.Archives()[Index].Size, StoredSizeOf(Data.size()), Source, std::move(Path)};
  planned.Data = std::move(Data);
  planned.IsRaw = IsRaw;
  return planned;
}

std::vector<uint16_t> GrowingArchives(const std::vector<TPackChange>& Changes) {
  std::vector<uint16_t> grown;
  for (const TPackChange& change : Changes)
    if (change.NewSize > change.OldSize) grown.push_back(change.Index);
  return grown;
}

bool StreamTooLong(const TPlannedChange& Change) { return !Change.IsRaw && Change.Data.size() > MaxStreamLength; }

void TChangeSet::Add(TPlannedChange Change) {
  if (!StreamTooLong(Change)) {
    FChanges.push_back(std::move(Change));
    return;
  }
  const TPackChange& change = Change.Change;
  FProblems.push_back(
      {TPackProblemKind::StreamTooLong, change.Index, change.Path, {}, static_cast<int64_t>(Change.Data.size()), {}});
  FTooLong.push_back(std::move(Change));
}

TChangeOutcome TChangeSet::Apply(TRomImage& Rom, TEncoding Encoding, TChangeOutcome Outcome) const {
  Outcome.Problems.insert(Outcome.Problems.end(), FProblems.begin(), FProblems.end());
  Outcome = ApplyChanges(Rom, FChanges, std::move(Outcome));
  if (Outcome.Refused() && Encoding == TEncoding::Greedy) MeasureSmallest(Rom, Outcome);
  return Outcome;
}

TChangeOutcome TChangeSet::ApplyChanges(TRomImage& Rom, const std::vector<TPlannedChange>& Changes,
                                        TChangeOutcome Outcome) {
  for (const TPlannedChange& change : Changes) Outcome.Changes.push_back(change.Change);
  const std::vector<TArchiveChange> changes = ArchiveChanges(Changes);
  const TRepackOutcome repack =
      Outcome.Problems.empty() ? ReplaceArchives(Rom, changes) : CheckArchiveChanges(Rom, changes);
  for (const TRepackProblem& problem : repack.Problems) {
    Outcome.Problems.push_back({TPackProblemKind::Layout, problem.Index, {}, {}, 0, problem});
  }
  if (!Outcome.Refused()) {
    for (const TPlannedChange& change : Changes) {
      const uint16_t index = change.Change.Index;
      Outcome.PutBack.push_back(
          {index, NamePart(change.Change.Path), change.SourceEntry, ManifestEntryOf(Rom.StoredBytes(index))});
    }
  }
  return Outcome;
}

// The excess of the greedy streams (every change, a stream too long with its
// whole length), and the smallest streams' changes with their excess.
void TChangeSet::MeasureSmallest(const TRomImage& Rom, TChangeOutcome& Outcome) const {
  if (!std::all_of(Outcome.Problems.begin(), Outcome.Problems.end(), IsSizeProblem)) return;
  std::vector<TPlannedChange> greedy = FChanges;
  greedy.insert(greedy.end(), FTooLong.begin(), FTooLong.end());
  const std::optional<int64_t> excess = ChangesExcess(Rom, ArchiveChanges(greedy));
  if (!excess) return;
  std::vector<TPlannedChange> smallest = std::move(greedy);
  for (TPlannedChange& change : smallest) {
    if (!IsCompressedFromUnpacked(change)) continue;
    change.Data = EncodeArchiveData(change.Unpacked, TEncoding::Smallest);
    change.Change.NewSize = StoredSizeOf(change.Data.size());
  }
  Outcome.Excess = *excess;
  Outcome.SmallestExcess = ChangesExcess(Rom, ArchiveChanges(smallest));
  std::sort(smallest.begin(), smallest.end(),
            [](const TPlannedChange& a, const TPlannedChange& b) { return a.Change.Index < b.Change.Index; });
  Outcome.Smallest.FChanges = std::move(smallest);
}

TChangeOutcome ApplySmallest(TRomImage& Rom, const TChangeOutcome& Refused) {
  TChangeOutcome accepted;
  accepted.Warnings = Refused.Warnings;
  return TChangeSet::ApplyChanges(Rom, Refused.Smallest.FChanges, std::move(accepted));
}
