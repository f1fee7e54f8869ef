#include "rom/romimage.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

// Image position of directory word k (entry word k, or the end word when k is
// the count). k is at most 65536, so the position always fits in 32 bits.
int32_t WordPosition(uint32_t Word) {
  return static_cast<int32_t>(DirectoryBase + DirectoryWordSize * Word);
}

}  // namespace

bool EntryIsPadded(uint32_t Entry) { return (Entry & EntryPaddedFlag) != 0; }

bool EntryIsRaw(uint32_t Entry) { return (Entry & EntryRawFlag) != 0; }

void TRomImage::Assign(std::vector<uint8_t> Bytes) {
  if (Bytes.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::length_error("ROM image of 2 GiB or more");
  }
  FRomData = std::move(Bytes);
  FRomSize = static_cast<int32_t>(FRomData.size());
  FArchives.clear();
}

void TRomImage::Clear() {
  // Swapping with empty vectors gives the memory back; clear() would keep it.
  std::vector<uint8_t>().swap(FRomData);
  std::vector<TArchiveRecord>().swap(FArchives);
  FRomSize = 0;
}

bool TRomImage::HoldsWord(int64_t Position) const {
  return Position >= 0 && Position <= FRomSize && DirectoryWordSize <= FRomSize - Position;
}

uint32_t TRomImage::WordsInImage() const {
  if (FRomSize <= static_cast<int32_t>(DirectoryBase)) return 0;
  return static_cast<uint32_t>(FRomSize - static_cast<int32_t>(DirectoryBase)) / DirectoryWordSize;
}

uint32_t TRomImage::ReadBE32(int32_t Position) const {
  if (!HoldsWord(Position)) return 0;
  const uint8_t* Bytes = FRomData.data() + Position;
  return static_cast<uint32_t>(Bytes[0]) << 24 | static_cast<uint32_t>(Bytes[1]) << 16 |
         static_cast<uint32_t>(Bytes[2]) << 8 | static_cast<uint32_t>(Bytes[3]);
}

void TRomImage::WriteBE32(int32_t Position, uint32_t Value) {
  if (!HoldsWord(Position)) return;
  uint8_t* Bytes = FRomData.data() + Position;
  Bytes[0] = static_cast<uint8_t>(Value >> 24);
  Bytes[1] = static_cast<uint8_t>(Value >> 16);
  Bytes[2] = static_cast<uint8_t>(Value >> 8);
  Bytes[3] = static_cast<uint8_t>(Value);
}

uint16_t TRomImage::ReadLE16Clipped(uint32_t Position) const {
  const auto ImageSize = static_cast<uint32_t>(FRomSize);
  if (Position >= ImageSize) return 0;
  const uint32_t Low = FRomData[Position];
  const uint32_t High = ImageSize - Position > 1 ? FRomData[Position + 1] : 0;
  return static_cast<uint16_t>(Low | High << 8);
}

uint16_t TRomImage::GetArchiveCount() const {
  if (!HoldsWord(DirectoryBase)) return 0;
  // Word 0's offset is 4 * (count + 1); the flag bits fall away in the
  // division or in the cut to 16 bits, and a word 0 below 4 wraps to 65535.
  const uint32_t Word0 = ReadBE32(static_cast<int32_t>(DirectoryBase));
  return static_cast<uint16_t>(Word0 / DirectoryWordSize - 1);
}

uint32_t TRomImage::GetArchiveOffset(uint16_t Index) const {
  return DirectoryBase + (ReadBE32(WordPosition(Index)) & EntryOffsetMask);
}

uint16_t TRomImage::GetArchiveSize(uint16_t Index) const {
  const uint32_t Start = ReadBE32(WordPosition(Index)) & EntryOffsetMask;
  const uint32_t End = ReadBE32(WordPosition(Index + 1u)) & EntryOffsetMask;
  // Unsigned and cut to 16 bits: a descending pair wraps, a step of 65536 or
  // more loses its upper bits.
  return static_cast<uint16_t>(End - Start);
}

uint16_t TRomImage::GetArchiveFirstWord(uint16_t Index) const {
  return ReadLE16Clipped(GetArchiveOffset(Index));
}

bool TRomImage::GetArchivePadded(uint16_t Index) const {
  return EntryIsPadded(ReadBE32(WordPosition(Index)));
}

bool TRomImage::GetArchiveRaw(uint16_t Index) const {
  return EntryIsRaw(ReadBE32(WordPosition(Index)));
}

uint32_t TRomImage::AddPaddedFlag(uint16_t Index, uint32_t Entry) const {
  if (Index < FArchives.size() && FArchives[Index].IsPadded) return Entry | EntryPaddedFlag;
  return Entry;
}

uint32_t TRomImage::AddRawFlag(uint16_t Index, uint32_t Entry) const {
  if (Index < FArchives.size() && FArchives[Index].IsRaw) return Entry | EntryRawFlag;
  return Entry;
}

int32_t TRomImage::LoadArchives() {
  // Archive k needs entry word k and word k+1 for its size; keep the archives
  // for which both lie inside the image.
  const uint32_t Words = WordsInImage();
  const uint32_t Readable = Words > 0 ? Words - 1 : 0;
  const uint32_t Count = std::min<uint32_t>(GetArchiveCount(), Readable);

  FArchives.assign(Count, TArchiveRecord{});
  uint32_t Total = 0;  // unsigned, so that a sum past 2^31 wraps instead of overflowing
  for (uint32_t Archive = 0; Archive < Count; ++Archive) {
    const auto Index = static_cast<uint16_t>(Archive);
    TArchiveRecord& Record = FArchives[Archive];
    Record.Offset = GetArchiveOffset(Index);
    Record.Size = GetArchiveSize(Index);
    Total += Record.Size;
    Record.FirstWord = GetArchiveFirstWord(Index);
    Record.IsRaw = GetArchiveRaw(Index);
    Record.IsPadded = GetArchivePadded(Index);
  }
  return static_cast<int32_t>(Total);
}

std::span<const uint8_t> TRomImage::StoredBytes(uint16_t Index) const {
  const std::span<const uint8_t> Rest = BytesFrom(Index);
  if (Index >= FArchives.size()) return Rest;
  return Rest.first(std::min<std::size_t>(Rest.size(), FArchives[Index].Size));
}

bool TRomImage::StoredBytesCutShort(uint16_t Index) const {
  if (Index >= FArchives.size()) return false;
  return StoredBytes(Index).size() < FArchives[Index].Size;
}

std::span<const uint8_t> TRomImage::BytesFrom(uint16_t Index) const {
  if (Index >= FArchives.size()) return {};
  const uint32_t Offset = FArchives[Index].Offset;
  const auto ImageSize = static_cast<uint32_t>(FRomSize);
  if (Offset >= ImageSize) return {};
  return std::span<const uint8_t>(FRomData).subspan(Offset, ImageSize - Offset);
}
