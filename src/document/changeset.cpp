/*
 * Turns replacement data into a plan for an image, and a plan into changes to that image.
 * PlanArchiveEdits makes planned changes from edited files and gathers them in a TChangeSet; Add
 * sets aside streams that are too long, and Plan checks the layout of the rest. A greedy plan
 * refused for size alone goes through MeasureSmallest, which encodes again and leaves the tighter
 * changes in the outcome for ApplySmallest. Planning takes the image as const; only MakePlan
 * changes it, through ReplaceArchives. Plan and Apply move the changes out of the set, so a set
 * serves once.
 */
#include "document/changeset.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "codec/smallestencoder.h"
#include "codec/ucompressor.h"
#include "system/filenaming.h"
#include "system/operationerror.h"

namespace {

// A plan is made on the image it was checked against, so this never shows.
QString UnfitPlanText() {
  return QStringLiteral("The changes no longer fit the image they were planned for; nothing was changed.");
}

// The room holds every stream of Data, so the stream is whole unless it is
// longer than MaxStreamLength.
std::vector<uint8_t> GreedyStream(std::span<const uint8_t> Data) {
  std::vector<uint8_t> stream(WorstCaseStreamLength(Data.size()));
  const std::size_t length = GreedyStreamInto(Data, stream);
  if (length > MaxStreamLength) {
    // Too long for a stream: only its length matters then, to say by how much.
    stream.assign(length, 0);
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
  // An odd length gains the pad byte: 5 gives 6. A length of 65535 would become 65536, which 16
  // bits would turn into 0, so the result is held at 65535.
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
  // Raw data is stored as it is, so there is no stream to check by unpacking.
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
  // Bytes is not empty here: its size equals a record size that is not 0.
  const uint8_t last = Bytes.back();
  // For a stored size of 6 whose pad byte is FF, six bytes ending in 00 or FF lose the last one,
  // while six ending in 41 are kept whole as data.
  if (last == 0 || (wholeInImage && last == stored.back())) Bytes.pop_back();
  return Bytes;
}

TPlannedChange PlannedChange(const TRomImage& Rom, uint16_t Index, std::vector<uint8_t> Data, bool IsRaw,
                             TPackSource Source, QString Path) {
  TPlannedChange planned;
  // The new size is taken from Data before the next line moves it away.
  planned.Change = {Index, Rom.Archives()[Index].Size, StoredSizeOf(Data.size()), Source, std::move(Path)};
  planned.Data = std::move(Data);
  planned.IsRaw = IsRaw;
  return planned;
}

std::vector<uint16_t> GrowingArchives(const std::vector<TPackChange>& Changes) {
  std::vector<uint16_t> grown;
  // Stored sizes are compared, pad byte included: data going from 5 to 6 bytes stays at 6 and is
  // not listed.
  for (const TPackChange& change : Changes)
    if (change.NewSize > change.OldSize) grown.push_back(change.Index);
  return grown;
}

// Raw data of any length passes here and is left to the layout check in PlanChanges.
bool StreamTooLong(const TPlannedChange& Change) { return !Change.IsRaw && Change.Data.size() > MaxStreamLength; }

void TChangeSet::Add(TPlannedChange Change) {
  if (!StreamTooLong(Change)) {
    FChanges.push_back(std::move(Change));
    return;
  }
  // A reference into Change, so the problem must be built from it before Change is moved into
  // FTooLong. The change itself is kept because MeasureSmallest can still encode it tighter.
  const TPackChange& change = Change.Change;
  FProblems.push_back(
      {TPackProblemKind::StreamTooLong, change.Index, change.Path, {}, static_cast<int64_t>(Change.Data.size()), {}});
  FTooLong.push_back(std::move(Change));
}

TChangePlan TChangeSet::Plan(const TRomImage& Rom, TEncoding Encoding, TChangeOutcome Outcome) && {
  // The set's own problems go in first, so they stand before the layout problems and already count
  // when PlanChanges asks Refused().
  Outcome.Problems.insert(Outcome.Problems.end(), FProblems.begin(), FProblems.end());
  TChangePlan plan = PlanChanges(Rom, std::move(FChanges), std::move(Outcome));
  // Only greedy plans are measured; a plan refused under another encoding is returned as it
  // stands.
  if (plan.Outcome.Refused() && Encoding == TEncoding::Greedy) {
    // Refused, the changes are measured, and become the smallest streams'.
    plan.ArchiveChanges.clear();
    plan.PutBack.clear();
    std::vector<TPlannedChange> greedy = std::move(plan.Planned);
    plan.Planned.clear();
    greedy.insert(greedy.end(), std::make_move_iterator(FTooLong.begin()), std::make_move_iterator(FTooLong.end()));
    FTooLong.clear();
    MeasureSmallest(Rom, std::move(greedy), plan.Outcome);
  }
  return plan;
}

TChangeOutcome TChangeSet::Apply(TRomImage& Rom, TEncoding Encoding, TChangeOutcome Outcome) && {
  // Plan only reads Rom. MakePlan returns before touching it when the plan makes no changes.
  return MakePlan(Rom, std::move(*this).Plan(Rom, Encoding, std::move(Outcome)));
}

TChangePlan TChangeSet::PlanChanges(const TRomImage& Rom, std::vector<TPlannedChange> Changes,
                                    TChangeOutcome Outcome) {
  TChangePlan plan;
  // Must run before Changes is moved into the plan.
  for (const TPlannedChange& change : Changes) Outcome.Changes.push_back(change.Change);
  plan.Planned = std::move(Changes);
  plan.ArchiveChanges = ArchiveChanges(plan.Planned);
  for (const TRepackProblem& problem : CheckArchiveChanges(Rom, plan.ArchiveChanges).Problems) {
    Outcome.Problems.push_back({TPackProblemKind::Layout, problem.Index, {}, {}, 0, problem});
  }
  // A refused plan gets no put-back entries.
  if (!Outcome.Refused()) {
    for (const TPlannedChange& change : plan.Planned)
      plan.PutBack.push_back({change.Change.Index, NamePart(change.Change.Path), change.SourceEntry, {}});
  }
  plan.Outcome = std::move(Outcome);
  return plan;
}

TChangeOutcome TChangeSet::MakePlan(TRomImage& Rom, TChangePlan Plan) {
  if (!Plan.MakesChanges()) return std::move(Plan.Outcome);
  if (!ReplaceArchives(Rom, Plan.ArchiveChanges).Fits()) throw TOperationError(UnfitPlanText());
  // Runs after ReplaceArchives, so the entries are completed from the image as changed.
  Plan.Outcome.PutBack = WithStoredEntries(Rom, std::move(Plan.PutBack));
  return std::move(Plan.Outcome);
}

// The excess of the greedy streams (every change, a stream too long with its
// whole length), and the smallest streams' changes with their excess.
void TChangeSet::MeasureSmallest(const TRomImage& Rom, std::vector<TPlannedChange> Greedy, TChangeOutcome& Outcome) {
  // A single problem of another kind ends the measuring, since tighter streams would not mend it.
  // The outcome then has neither an excess nor smallest changes added here.
  if (!std::all_of(Outcome.Problems.begin(), Outcome.Problems.end(), IsSizeProblem)) return;
  // Taken while the changes still hold their greedy streams, which the loop below replaces.
  const std::optional<int64_t> excess = ChangesExcess(Rom, ArchiveChanges(Greedy));
  if (!excess) return;
  std::vector<TPlannedChange> smallest = std::move(Greedy);
  for (TPlannedChange& change : smallest) {
    // Raw data and streams taken from an archive file keep their bytes. The others are encoded
    // again from Unpacked, not from the greedy stream, which is mere zeros when it was too long.
    if (!IsCompressedFromUnpacked(change)) continue;
    change.Data = EncodeArchiveData(change.Unpacked, TEncoding::Smallest);
    // The size must follow the new stream, or the reported change would still show the greedy one.
    change.Change.NewSize = StoredSizeOf(change.Data.size());
  }
  Outcome.Excess = *excess;
  Outcome.SmallestExcess = ChangesExcess(Rom, ArchiveChanges(smallest));
  // Plan appended the streams that were too long behind the others: archives 2, 9, 4 become 2, 4,
  // 9 again.
  std::sort(smallest.begin(), smallest.end(),
            [](const TPlannedChange& a, const TPlannedChange& b) { return a.Change.Index < b.Change.Index; });
  Outcome.Smallest.FChanges = std::move(smallest);
}

// Takes the streams MeasureSmallest left, without encoding again, and checks their layout afresh
// against Rom. Refused stays unchanged, as its changes are copied; just its warnings carry over,
// so problems in the result come from this check.
TChangeOutcome ApplySmallest(TRomImage& Rom, const TChangeOutcome& Refused) {
  TChangeOutcome accepted;
  accepted.Warnings = Refused.Warnings;
  return TChangeSet::MakePlan(Rom, TChangeSet::PlanChanges(Rom, Refused.Smallest.FChanges, std::move(accepted)));
}

namespace {

// Rule 1 of a folder's pack: the decompressed file compressed. The read
// found it differing from the archive's unpacked bytes.
TPlannedChange DecompressedFileChange(const TRomImage& Rom, uint16_t Index, TEditedFile File, TEncoding Encoding) {
  // The bytes are encoded before they are moved into Unpacked below, where MeasureSmallest finds
  // them for a second encoding.
  TPlannedChange change = PlannedChange(Rom, Index, EncodeArchiveData(File.Bytes, Encoding), false,
                                        TPackSource::DecompressedFile, std::move(File.Path));
  change.SourceEntry = std::move(File.Entry);
  change.Unpacked = std::move(File.Bytes);
  return change;
}

bool SameBytes(std::span<const uint8_t> A, std::span<const uint8_t> B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end());
}

// Rule 2: the archive file's data, or nothing when only its pad byte differs
// from the stored bytes (the read found the file differing from them).
std::optional<TPlannedChange> ArchiveFileChange(const TRomImage& Rom, uint16_t Index, TEditedFile File) {
  const TArchiveRecord& record = Rom.Archives()[Index];
  const std::span<const uint8_t> stored = Rom.StoredBytes(Index);
  // Noted before the move: data shorter than this means DataOfStoredForm dropped the last byte.
  const std::size_t length = File.Bytes.size();
  std::vector<uint8_t> data = DataOfStoredForm(Rom, Index, std::move(File.Bytes));
  // Only the pad byte differs (the stored bytes whole in the image): no change.
  if (data.size() < length && stored.size() == record.Size && SameBytes(data, stored.first(data.size())))
    return std::nullopt;
  TPlannedChange change =
      PlannedChange(Rom, Index, std::move(data), record.IsRaw, TPackSource::ArchiveFile, std::move(File.Path));
  change.SourceEntry = std::move(File.Entry);
  return change;
}

}  // namespace

// Edits must be in ascending order of Index, one entry per archive, each within the table. The
// loop walks table and edits together and steps past an entry only when its number comes up, so an
// entry out of order would hold back all those behind it.
TChangePlan PlanArchiveEdits(const TRomImage& Rom, std::vector<TArchiveEdits> Edits, TEncoding Encoding,
                             std::vector<TPackWarning> Warnings, IProgress& Progress) {
  TChangeSet set;
  const std::size_t count = Rom.Archives().size();
  const auto total = static_cast<int64_t>(count);
  auto edits = Edits.begin();
  // The extra pass at k == count reports the full total to Progress, and can still be cancelled.
  for (std::size_t k = 0; k <= count; ++k) {
    if (!Progress.Continue(static_cast<int64_t>(k), total)) {
      // Cancelling drops everything gathered so far, problems and warnings included.
      TChangePlan cancelled;
      cancelled.Outcome.Cancelled = true;
      return cancelled;
    }
    if (edits == Edits.end() || edits->Index != k) continue;
    TArchiveEdits& archive = *edits++;
    const auto index = static_cast<uint16_t>(k);
    if (archive.DecompressedProblem) set.AddProblem(std::move(*archive.DecompressedProblem));
    std::optional<TPlannedChange> fromDecompressed;
    if (archive.Decompressed) {
      fromDecompressed = DecompressedFileChange(Rom, index, std::move(*archive.Decompressed), Encoding);
      // A stream too long is the set's problem here, in archive order.
      if (StreamTooLong(*fromDecompressed)) {
        set.Add(std::move(*fromDecompressed));
        // Emptied so that the change just moved into the set is not added a second time below.
        fromDecompressed.reset();
      }
    }
    if (archive.ArchiveProblem) set.AddProblem(std::move(*archive.ArchiveProblem));
    std::optional<TPlannedChange> fromArchive;
    if (archive.Archive) fromArchive = ArchiveFileChange(Rom, index, std::move(*archive.Archive));

    if (fromDecompressed && fromArchive) {
      // Both files of the archive were edited, so neither is taken; the problem names both paths.
      set.AddProblem({TPackProblemKind::Conflict, index, fromArchive->Change.Path, fromDecompressed->Change.Path, 0, {}});
    } else if (fromDecompressed) {
      set.Add(std::move(*fromDecompressed));
    } else if (fromArchive) {
      set.Add(std::move(*fromArchive));
    }
  }
  TChangeOutcome outcome;
  outcome.Warnings = std::move(Warnings);
  return std::move(set).Plan(Rom, Encoding, std::move(outcome));
}
