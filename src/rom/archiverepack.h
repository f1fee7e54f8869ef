// Replacing one archive inside the image, whose length never changes: the new
// bytes go where the old archive began, every archive behind it moves by the
// difference in size, and every directory word is written anew.
#pragma once

#include <cstddef>
#include <cstdint>

#include "romimage.h"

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
TReplaceCheck CheckReplacement(const TRomImage& Rom, uint16_t Index, std::size_t DataLength);

// The record rule for the new data: Size = DataLength rounded up to even,
// IsPadded when DataLength is odd, IsRaw as given. Offset and FirstWord are
// RebuildArchives' to set. Call only after CheckReplacement said it fits.
void ApplyRecordRule(TRomImage& Rom, uint16_t Index, std::size_t DataLength, bool IsRaw);

// Lays the archives out again from the table, moves every archive other than
// Index to its new place with its pad byte zeroed, rewrites every entry word
// (bits 24-28 and 31 cleared) and the end word's offset (its bits 24-31 are
// kept), writes the new bytes (Size bytes: the data, then a zero pad byte when
// padded) at the record's Offset and reads its FirstWord again. NewData holds
// at least the record's data length. Call only after CheckReplacement said it
// fits and ApplyRecordRule set the record.
void RebuildArchives(TRomImage& Rom, uint16_t Index, const uint8_t* NewData);
