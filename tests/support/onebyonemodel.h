// The tests' one-at-a-time model of a replacement: check, set the record,
// rebuild, three separate steps over one archive, written apart from the
// batch code in rom/archiverepack.cpp so that the two can be held against
// each other. A batch must leave what these steps leave when they are taken
// for its changes one at a time in ascending archive order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rom/archiverepack.h"
#include "rom/romimage.h"

namespace onebyone {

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

namespace detail {

// Stored length for DataLength bytes of data: odd data gets one pad byte.
inline int64_t StoredSize(std::size_t DataLength) {
  return static_cast<int64_t>(DataLength + (DataLength & 1));
}

// Relative offset of the first archive: right behind the end word.
inline int64_t FirstArchiveOffset(std::size_t Count) {
  return static_cast<int64_t>(DirectoryWordSize * (Count + 1));
}

// Image position of directory word k: entry word k, or the end word when k is
// the count.
inline int32_t WordPosition(std::size_t Word) {
  return static_cast<int32_t>(DirectoryBase + DirectoryWordSize * Word);
}

// The relative end of the archives when the table is contiguous and agrees
// with the end word in the image, and that end lies inside the image;
// otherwise -1. The model's own, apart from the ROM layer's that it checks.
inline int64_t ContiguousEnd(const TRomImage& Rom) {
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

}  // namespace detail

using detail::FirstArchiveOffset;
using detail::StoredSize;
using detail::WordPosition;

// Step 1: whether archive Index can take DataLength bytes of new data.
// Changes nothing.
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
inline TReplaceCheck CheckReplacement(const TRomImage& Rom, uint16_t Index, std::size_t DataLength) {
  if (DataLength > MaxArchiveDataLength) {
    return {TReplaceRefusal::DataTooLong, static_cast<int64_t>(DataLength - MaxArchiveDataLength)};
  }
  if (Index >= Rom.Archives().size()) return {TReplaceRefusal::NotContiguous, 0};
  const int64_t OldEnd = detail::ContiguousEnd(Rom);
  if (OldEnd < 0) return {TReplaceRefusal::NotContiguous, 0};

  const int64_t NewEnd = OldEnd - Rom.Archives()[Index].Size + StoredSize(DataLength);
  const int64_t ImageExcess = NewEnd - (Rom.Size() - static_cast<int64_t>(DirectoryBase));
  const int64_t RangeExcess = NewEnd - (static_cast<int64_t>(DirectoryOffsetLimit) - 1);
  if (ImageExcess <= 0 && RangeExcess <= 0) return {};
  if (ImageExcess >= RangeExcess) return {TReplaceRefusal::PastImageEnd, ImageExcess};
  return {TReplaceRefusal::PastOffsetRange, RangeExcess};
}

// Step 2, the record rule for the new data: Size = DataLength rounded up to
// even, IsPadded when DataLength is odd, IsRaw as given (an Index beyond the
// table is ignored).
inline void ApplyRecordRule(TRomImage& Rom, uint16_t Index, std::size_t DataLength, bool IsRaw) {
  std::vector<TArchiveRecord>& Archives = Rom.MutableArchives();
  if (Index >= Archives.size()) return;
  TArchiveRecord& Record = Archives[Index];
  Record.Size = static_cast<uint16_t>(StoredSize(DataLength));
  Record.IsPadded = (DataLength & 1) != 0;
  Record.IsRaw = IsRaw;
}

// Step 3: lays the archives out again from the table, moves every archive
// other than Index with its pad byte zeroed, rewrites every entry word and
// the end word's offset, writes the new bytes (NewData holds at least the
// record's data length) and reads its FirstWord again. As a last guard
// against a caller that did not check, nothing is written when the archives
// up to Index are not in their slots, the run behind Index is not contiguous,
// or a copy would reach outside the image or the offset range.
//
// The archives are laid out back to back from behind the end word. On a
// contiguous table (which CheckReplacement demands) that leaves every archive
// up to Index where it is and shifts the run behind Index as a whole, so the
// run is moved with one overlap-safe memmove, and every byte of the run
// arrives intact whether it moves up or down. The pad bytes are zeroed at
// their new places afterwards.
inline void RebuildArchives(TRomImage& Rom, uint16_t Index, const uint8_t* NewData) {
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

}  // namespace onebyone
