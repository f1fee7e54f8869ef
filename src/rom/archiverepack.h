// Replacing one archive inside the image, whose length never changes: the new
// bytes go where the old archive began, every archive behind it moves by the
// difference in size, and every directory word is written anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rom/romimage.h"

// An archive holds at most this much data: Size is 16-bit and always even.
inline constexpr std::size_t MaxArchiveDataLength = 65534;

// The relative end of the archives when the table is contiguous (laid out as
// the rebuild lays it out again, below) and agrees with the end word in the
// image, and that end lies inside the image; otherwise -1.
int64_t ContiguousEnd(const TRomImage& Rom);

// One archive's new data in a batch: Data is stored raw or, when IsRaw is
// false, as the compressed stream it is. The caller keeps Data alive for the
// call.
struct TArchiveChange {
  uint16_t Index = 0;
  std::span<const uint8_t> Data;
  bool IsRaw = false;
};

// Why a change, or a batch of them, was refused. Each problem names the
// archive it concerns where there is one; Excess is always the bytes the data
// must lose to fit that limit.
enum class TRepackRefusal {
  DataTooLong,      // Index: the change; Excess: bytes beyond MaxArchiveDataLength
  NoSuchArchive,    // Index: a change for an archive the table does not hold
  RepeatedArchive,  // Index: an archive changed more than once in the batch
  NotContiguous,    // the table is not laid out as the rebuild lays it out again (below); Index, Excess unused
  PastImageEnd,     // the final end; Excess: bytes beyond the image; Index unused
  PastOffsetRange,  // the final end; Excess: bytes at or beyond DirectoryOffsetLimit; Index unused
};

struct TRepackProblem {
  TRepackRefusal Refusal = TRepackRefusal::NotContiguous;
  uint16_t Index = 0;
  int64_t Excess = 0;

  friend bool operator==(const TRepackProblem&, const TRepackProblem&) = default;
};

// Every problem found, in this order: data too long (ascending archive), no
// such archive, repeated archive, a table not contiguous, the final end.
// Empty when the batch was applied.
struct TRepackOutcome {
  std::vector<TRepackProblem> Problems;

  bool Fits() const { return Problems.empty(); }
};

// Replaces every archive named in Changes at once, or nothing at all.
//
// The changes may come in any order; they are taken in ascending archive
// order, and an archive named twice refuses the batch (which data was meant
// cannot be told). All of them are checked together against the final
// layout: each data length (every one too long is listed), every archive
// number, the table's contiguity, and the final end against the image and
// the offset range (the tighter limit, the larger excess, is reported, the
// image end on a tie). The table is contiguous when record 0 lies at
// DirectoryBase + 4*(count + 1), each record at Offset + Size of the one
// before, and the end word's offset at the end of the last record, within
// the image; because Size is cut to 16 bits, a descending pair or a step of
// 65536 or more shows up as a record (or end word) out of place. The final
// end is only worked out when every length fits and the table is
// contiguous. Only the final layout has to fit: a batch whose growth comes
// before its shrinkage is accepted although the same changes one at a time
// in ascending order would overflow on the way.
//
// An accepted batch leaves the layout of applying the changes one at a time
// in ascending order: every changed record set by the record rule (Size =
// data length rounded up to even, IsPadded when it is odd, IsRaw as given),
// the archives back to back behind the directory, every pad byte zeroed,
// every entry word rewritten from its record (bits 24-28 and 31 cleared), the
// end word's offset set with its bits 24-31 kept, and every byte behind the
// final end as it was before the batch. The FirstWord of each changed
// archive is read from the final image (an empty archive's is the two bytes
// that follow it there); the others keep theirs. The image is gone over
// once, whatever the number of changes. An empty batch changes nothing.
TRepackOutcome ReplaceArchives(TRomImage& Rom, std::span<const TArchiveChange> Changes);

// What ReplaceArchives would say of Changes, changing nothing.
TRepackOutcome CheckArchiveChanges(const TRomImage& Rom, std::span<const TArchiveChange> Changes);

// By how many bytes Changes exceed the tightest limit ReplaceArchives checks:
// positive, the bytes the data must lose to fit (the largest excess of a
// data length or the final end); zero or negative, the bytes to spare. None
// when a change names an archive the table does not hold or names one twice,
// or the table is not contiguous: then no number of bytes makes it fit.
std::optional<int64_t> ChangesExcess(const TRomImage& Rom, std::span<const TArchiveChange> Changes);

// The rebuild of one archive: the batch of ReplaceArchives with the one
// change {Index, NewData, IsRaw}, applied without checking it first. Call
// only after CheckArchiveChanges accepted that change.
void RebuildArchives(TRomImage& Rom, uint16_t Index, std::span<const uint8_t> NewData, bool IsRaw);

// The whole replacement of one archive: checks the change as a batch of one
// and, when it fits, rebuilds with it. A refused replacement changes nothing
// at all.
TRepackOutcome RepackArchive(TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Data, bool IsRaw);

// A stretch of the image: the bytes [Offset, Offset + Length).
struct TImageRange {
  uint32_t Offset = 0;
  uint32_t Length = 0;

  friend bool operator==(const TImageRange&, const TImageRange&) = default;
};

// Where a rebuild that changes only the archives Indices (any others stay
// as they are) may write what moving the unchanged archives back would not
// restore: the directory's words, the changed archives' old bytes, every
// pad byte, and the room behind the end as far as the changed archives can
// grow. Every other byte it writes is an unchanged archive's own, moved.
// Ascending and apart, inside the image. A change made on the image itself
// keeps these bytes beforehand, to be undone (document/edithistory.h).
std::vector<TImageRange> RebuildMayOverwrite(const TRomImage& Rom, std::span<const uint16_t> Indices);
