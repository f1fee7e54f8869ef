// The archive table an image's directory describes, worked out straight from
// the image bytes, apart from TRomImage, for the targets to compare with.
//
// Word 0 announces (word 0 / 4 - 1) mod 65536 archives. An image too short
// for them keeps only the archives whose entry word and following word (the
// next entry or the end word) both lie inside it; a first word partly or
// wholly beyond the image reads the missing bytes as 0.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzzsupport.h"
#include "rom/romimage.h"

namespace dirmodel {

constexpr uint32_t ArchiveCountModulus = 0x10000;
constexpr uint32_t SizeModulus = 0x10000;

// Directory word k: entry word k, or the end word when k is the count.
inline std::size_t WordPosition(std::size_t Word) { return DirectoryBase + DirectoryWordSize * Word; }

// Whole directory words between DirectoryBase and the end of the image.
inline std::size_t WordsInImage(const TBytes& Image) {
  return Image.size() > DirectoryBase ? (Image.size() - DirectoryBase) / DirectoryWordSize : 0;
}

// The big-endian word at Position, 0 when it does not lie wholly inside the image.
inline uint32_t WordAt(const TBytes& Image, std::size_t Position) {
  if (Position > Image.size() || DirectoryWordSize > Image.size() - Position) return 0;
  return static_cast<uint32_t>(Image[Position]) << 24 | static_cast<uint32_t>(Image[Position + 1]) << 16 |
         static_cast<uint32_t>(Image[Position + 2]) << 8 | Image[Position + 3];
}

inline uint32_t DirectoryWord(const TBytes& Image, std::size_t Word) { return WordAt(Image, WordPosition(Word)); }

inline uint8_t ByteAt(const TBytes& Image, std::size_t Position) {
  return Position < Image.size() ? Image[Position] : 0;
}

inline uint16_t AnnouncedCount(const TBytes& Image) {
  if (WordsInImage(Image) == 0) return 0;
  return static_cast<uint16_t>((DirectoryWord(Image, 0) / DirectoryWordSize - 1) % ArchiveCountModulus);
}

// Record k as the getters give it, for any k: words beyond the image read as 0.
inline TArchiveRecord RecordAt(const TBytes& Image, std::size_t k) {
  const uint32_t Entry = DirectoryWord(Image, k);
  const uint32_t Start = Entry & EntryOffsetMask;
  const uint32_t End = DirectoryWord(Image, k + 1) & EntryOffsetMask;
  TArchiveRecord Record;
  Record.Offset = DirectoryBase + Start;
  // Unsigned: a descending pair wraps, and 2^16 divides 2^32, so the cut is exact.
  Record.Size = static_cast<uint16_t>((End - Start) % SizeModulus);
  Record.FirstWord = static_cast<uint16_t>(ByteAt(Image, Record.Offset) | ByteAt(Image, Record.Offset + 1) << 8);
  Record.IsRaw = (Entry & EntryRawFlag) != 0;
  Record.IsPadded = (Entry & EntryPaddedFlag) != 0;
  return Record;
}

inline std::vector<TArchiveRecord> Table(const TBytes& Image) {
  const std::size_t Words = WordsInImage(Image);
  const std::size_t Kept = std::min<std::size_t>(AnnouncedCount(Image), Words > 0 ? Words - 1 : 0);
  std::vector<TArchiveRecord> Records;
  Records.reserve(Kept);
  for (std::size_t k = 0; k < Kept; ++k) Records.push_back(RecordAt(Image, k));
  return Records;
}

inline int32_t Total(const std::vector<TArchiveRecord>& Records) {
  uint32_t Sum = 0;
  for (const TArchiveRecord& Record : Records) Sum += Record.Size;
  return static_cast<int32_t>(Sum);
}

}  // namespace dirmodel
