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

enum class TReplaceRefusal {
  None,
  DataTooLong,      // Excess: bytes beyond MaxArchiveDataLength
  NotContiguous,    // the directory is not well-formed; Excess unused
  PastImageEnd,     // Excess: bytes the new end lies beyond the image
  PastOffsetRange,  // Excess: bytes the new end lies at or beyond DirectoryOffsetLimit
};

struct TReplaceCheck {
  TReplaceRefusal Refusal = TReplaceRefusal::None;
  int64_t Excess = 0;

  bool Fits() const { return Refusal == TReplaceRefusal::None; }
};

// The relative end of the archives when the table is contiguous (laid out as
// CheckReplacement demands) and agrees with the end word in the image, and
// that end lies inside the image; otherwise -1.
int64_t ContiguousEnd(const TRomImage& Rom);

// Whether archive Index can take DataLength bytes of new data. Changes nothing.
// The checks run in this order and the first that fails is reported:
//   1. DataTooLong: DataLength above MaxArchiveDataLength.
//   2. NotContiguous: Index is not in the table, or the table is not laid out
//      as the rebuild will lay it out again: record 0 not at DirectoryBase +
//      4*(count + 1), a record not at Offset + Size of the one before, the end
//      word's offset not at the end of the last record, or that end beyond the
//      image. Because Size is cut to 16 bits, a descending pair or a step of
//      65536 or more shows up here as a record (or end word) out of place.
//   3. PastImageEnd / PastOffsetRange: the new end, old end + (new Size - old
//      Size), beyond the image or at or beyond DirectoryOffsetLimit. When it
//      passes both, the tighter limit (the larger Excess) is reported, the
//      image end on a tie, so that Excess is always the number of bytes the
//      archive must lose to fit.
TReplaceCheck CheckReplacement(const TRomImage& Rom, uint16_t Index, std::size_t DataLength);

// How many bytes of data archive Index could hold beyond DataLength and still
// fit every limit CheckReplacement checks; negative, the bytes it must lose to
// fit (the larger excess when it passes several limits). None when Index is
// not in the table or the table is not contiguous. Changes nothing.
std::optional<int64_t> ReplacementMargin(const TRomImage& Rom, uint16_t Index, std::size_t DataLength);

// The record rule for the new data: Size = DataLength rounded up to even,
// IsPadded when DataLength is odd, IsRaw as given. Offset and FirstWord are
// RebuildArchives' to set. Call only after CheckReplacement said it fits
// (an Index beyond the table is ignored).
void ApplyRecordRule(TRomImage& Rom, uint16_t Index, std::size_t DataLength, bool IsRaw);

// Lays the archives out again from the table, moves every archive other than
// Index to its new place with its pad byte zeroed, rewrites every entry word
// (bits 24-28 and 31 cleared) and the end word's offset (its bits 24-31 are
// kept), writes the new bytes (Size bytes: the data, then a zero pad byte when
// padded) at the record's Offset and reads its FirstWord again. NewData holds
// at least the record's data length (it may be null when that is 0). Call only
// after CheckReplacement said it fits and ApplyRecordRule set the record. As a
// last guard against a caller that did not, nothing is written when the
// archives up to Index are not in their slots, the run behind Index is not
// contiguous, or a copy would reach outside the image or the offset range.
void RebuildArchives(TRomImage& Rom, uint16_t Index, const uint8_t* NewData);

// One archive's new data in a batch: Data is stored raw or, when IsRaw is
// false, as the compressed stream it is. The caller keeps Data alive for the
// call.
struct TArchiveChange {
  uint16_t Index = 0;
  std::span<const uint8_t> Data;
  bool IsRaw = false;
};

// Why a batch was refused. Each problem names the archive it concerns where
// there is one.
enum class TRepackRefusal {
  DataTooLong,      // Index: the change; Excess: bytes beyond MaxArchiveDataLength
  NoSuchArchive,    // Index: a change for an archive the table does not hold
  RepeatedArchive,  // Index: an archive changed more than once in the batch
  NotContiguous,    // the table is not laid out as CheckReplacement demands; Index, Excess unused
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
// layout, with the limits of CheckReplacement: each data length (every one
// too long is listed), every archive number, the table's contiguity, and the
// final end against the image and the offset range (the tighter limit, the
// image end on a tie). The final end is only worked out when every length
// fits and the table is contiguous. Only the final layout has to fit: a
// batch whose growth comes before its shrinkage is accepted although the
// same changes one at a time in ascending order would overflow on the way.
//
// An accepted batch leaves the layout of applying the changes one at a time
// in ascending order: every changed record set by the record rule, the
// archives back to back behind the directory, every pad byte zeroed, every
// entry word rewritten from its record (bits 24-28 and 31 cleared), the end
// word's offset set with its bits 24-31 kept, and every byte behind the
// final end as it was before the batch. The FirstWord of each changed
// archive is read from the final image (an empty archive's is the two bytes
// that follow it there); the others keep theirs. The image is gone over
// once, whatever the number of changes. An empty batch changes nothing.
TRepackOutcome ReplaceArchives(TRomImage& Rom, std::span<const TArchiveChange> Changes);

// What ReplaceArchives would say of Changes, changing nothing.
TRepackOutcome CheckArchiveChanges(const TRomImage& Rom, std::span<const TArchiveChange> Changes);

// The whole replacement of one archive, as a batch of one: puts Data in place
// of archive Index, stored raw or not as IsRaw says, and returns what
// CheckReplacement would say (an Index beyond the table is NotContiguous). A
// refused replacement changes nothing at all.
TReplaceCheck ReplaceArchive(TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Data, bool IsRaw);
