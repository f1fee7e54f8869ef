// Replacing one archive inside the image, whose length never changes: the new
// bytes go where the old archive began, every archive behind it moves by the
// difference in size, and every directory word is written anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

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

// The whole replacement in one call: puts Data in place of archive Index,
// stored raw or not as IsRaw says, when CheckReplacement says it fits, and
// returns that check. A refused replacement changes nothing at all.
TReplaceCheck ReplaceArchive(TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Data, bool IsRaw);
