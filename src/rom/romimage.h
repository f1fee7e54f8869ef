// The ROM image held in memory and the archive directory inside it.
//
// At DirectoryBase lies a table of big-endian 32-bit words:
//
//   DirectoryBase + 4*k, k = 0..count-1   entry word of archive k
//   DirectoryBase + 4*count               end word (bits 0-23: end of the last archive)
//
// Entry word bits:
//   0-23   offset of the archive's first byte, relative to DirectoryBase
//   24-28  unused (ignored when read, written as 0)
//   29     padded: the data length is odd and one pad byte follows it
//   30     raw: the archive is stored without compression
//   31     unused (ignored when read, written as 0)
//
// There is no header: the first archive begins right behind the end word, so
// the offset of word 0 is 4*(count + 1), and that is how the count is read.
// Sizes are the distance between neighbouring offsets, cut to 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr uint32_t DirectoryBase = 0x30000;
inline constexpr uint32_t EntryOffsetMask = 0x00FFFFFF;
inline constexpr uint32_t EntryPaddedFlag = 0x20000000;
inline constexpr uint32_t EntryRawFlag = 0x40000000;
inline constexpr uint32_t DirectoryWordSize = 4;

// Offsets in the directory are 24-bit: no archive may end at or beyond this.
inline constexpr uint32_t DirectoryOffsetLimit = 0x1000000;

struct TArchiveRecord {
  uint32_t Offset = 0;     // absolute image offset of the first byte
  uint16_t Size = 0;       // stored length: the data and, when padded, the pad byte
  uint16_t FirstWord = 0;  // first two bytes, little-endian (the unpacked size of a stream)
  bool IsRaw = false;      // stored without compression
  bool IsPadded = false;   // one pad byte follows data of odd length

  friend bool operator==(const TArchiveRecord&, const TArchiveRecord&) = default;
};

bool EntryIsPadded(uint32_t Entry);
bool EntryIsRaw(uint32_t Entry);

// The image (the ROM file, behind a copier's header when it has one) and the
// table built from its directory. An empty image
// stands both for "no ROM loaded" and for a loaded empty file: neither has
// archives, and Close ROM writes nothing for either, so the two need not be
// told apart here.
class TRomImage {
 public:
  // Takes Bytes as the image; the table is left empty until
  // LoadArchives. Throws std::length_error for 2 GiB or more, which a signed
  // 32-bit image length cannot express.
  void Assign(std::vector<uint8_t> Bytes);
  // Releases the image and the table.
  void Clear();

  bool HasData() const { return !FRomData.empty(); }
  const uint8_t* Data() const { return FRomData.data(); }
  int32_t Size() const { return FRomSize; }
  const std::vector<TArchiveRecord>& Archives() const { return FArchives; }

  // Directory words, most significant byte first. Callers pass a position
  // whose four bytes lie inside the image; a word that does not lie wholly
  // inside it (or any word while no image is loaded) reads as 0 and is not
  // written, so neither ever touches memory outside the image.
  uint32_t ReadBE32(int32_t Position) const;
  void WriteBE32(int32_t Position, uint32_t Value);

  // Derived values, read from the directory words in the image each call.
  // GetArchiveCount is the count word 0 announces: (word 0 / 4 - 1) cut to
  // 16 bits, so only bits 2-17 count and a word 0 below 4 announces 65535.
  // It is 0 without an image or when word 0 does not lie inside the image.
  // The other getters read a word outside the image as 0 (see ReadBE32), and
  // GetArchiveFirstWord reads bytes beyond the image as 0.
  uint16_t GetArchiveCount() const;
  uint32_t GetArchiveOffset(uint16_t Index) const;
  uint16_t GetArchiveSize(uint16_t Index) const;
  uint16_t GetArchiveFirstWord(uint16_t Index) const;
  bool GetArchivePadded(uint16_t Index) const;
  bool GetArchiveRaw(uint16_t Index) const;

  // The entry word with bit 29 / bit 30 set when record Index has the flag.
  uint32_t AddPaddedFlag(uint16_t Index, uint32_t Entry) const;
  uint32_t AddRawFlag(uint16_t Index, uint32_t Entry) const;

  // Builds the table from the directory and returns the sum of all sizes
  // (kept in 32 bits; pad bytes count). Whatever the table held before is
  // dropped. An image too short for what word 0 announces is not read past
  // its end: the table keeps only the archives whose entry word and following
  // word lie inside the image, and a first word partly beyond the image reads
  // the missing bytes as 0. The directory is not otherwise validated.
  int32_t LoadArchives();

  // The stored bytes of archive Index, cut short at the end of the image when
  // the directory points past it (empty for an Index beyond the table).
  std::span<const uint8_t> StoredBytes(uint16_t Index) const;
  // Whether StoredBytes(Index) had to be cut short.
  bool StoredBytesCutShort(uint16_t Index) const;

  // The bytes from the start of archive Index to the end of the image: the
  // most a decoder reading its stream may see.
  std::span<const uint8_t> BytesFrom(uint16_t Index) const;

  // Used by the repacking code, which rewrites the image and the table together.
  std::vector<uint8_t>& MutableData() { return FRomData; }
  std::vector<TArchiveRecord>& MutableArchives() { return FArchives; }

 private:
  // The little-endian word at Position; bytes beyond the image read as 0.
  uint16_t ReadLE16Clipped(uint32_t Position) const;
  // Whether the four bytes at Position lie inside the image.
  bool HoldsWord(int64_t Position) const;
  // How many whole directory words lie between DirectoryBase and the image end.
  uint32_t WordsInImage() const;

  std::vector<uint8_t> FRomData;          // the whole image
  int32_t FRomSize = 0;                   // its length in bytes
  std::vector<TArchiveRecord> FArchives;  // one record per archive; index = archive number
};
