// Building ROM images for every suite: the ROM layer's, the window's, the
// operations' and the fuzz targets. Standard library only, so that any of
// them can include it.
//
// An image is either a directory given word by word, or archives laid out
// back to back behind a well-formed directory. Bytes that no archive or word
// covers carry a pattern of their position, so that a byte moved to the
// wrong place shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "support/testbytes.h"

#include "rom/romimage.h"

namespace romtest {

// The one big-endian writer of directory words: Position and the three
// bytes behind it must lie inside the image.
inline void PutBE32(std::vector<uint8_t>& Image, std::size_t Position, uint32_t Value) {
  for (std::size_t Byte = 0; Byte < DirectoryWordSize; ++Byte)
    Image[Position + Byte] = static_cast<uint8_t>(Value >> (8 * (DirectoryWordSize - 1 - Byte)));
}

inline uint32_t GetBE32(const std::vector<uint8_t>& Image, std::size_t Position) {
  return static_cast<uint32_t>(Image[Position]) << 24 | static_cast<uint32_t>(Image[Position + 1]) << 16 |
         static_cast<uint32_t>(Image[Position + 2]) << 8 | Image[Position + 3];
}

// The little-endian word at Position, bytes beyond the image read as 0.
inline uint16_t LE16At(const std::vector<uint8_t>& Image, std::size_t Position) {
  const uint32_t Low = Position < Image.size() ? Image[Position] : 0;
  const uint32_t High = Position + 1 < Image.size() ? Image[Position + 1] : 0;
  return static_cast<uint16_t>(Low | High << 8);
}

inline void Patch(std::vector<uint8_t>& Image, std::size_t Position, const std::vector<uint8_t>& Bytes) {
  for (std::size_t Byte = 0; Byte < Bytes.size(); ++Byte) Image[Position + Byte] = Bytes[Byte];
}

// Byte lists written the short way: Bytes({0x09, 0x00}), Text("abc").
inline std::vector<uint8_t> Bytes(std::initializer_list<int> Values) {
  std::vector<uint8_t> Result;
  for (int Value : Values) Result.push_back(static_cast<uint8_t>(Value));
  return Result;
}

using testbytes::Text;

inline uint8_t FillerByte(std::size_t Position) {
  return static_cast<uint8_t>(Position * 7 + (Position >> 8) * 13 + 3);
}

inline std::vector<uint8_t> FilledImage(std::size_t Size) {
  std::vector<uint8_t> Image(Size);
  for (std::size_t Position = 0; Position < Size; ++Position) Image[Position] = FillerByte(Position);
  return Image;
}

// An image of Size bytes with the given words at DirectoryBase, as many as fit.
inline std::vector<uint8_t> ImageWithWords(std::initializer_list<uint32_t> Words, std::size_t Size) {
  std::vector<uint8_t> Image = FilledImage(Size);
  std::size_t Position = DirectoryBase;
  for (uint32_t Word : Words) {
    if (Position + DirectoryWordSize > Size) break;
    PutBE32(Image, Position, Word);
    Position += DirectoryWordSize;
  }
  return Image;
}

// One archive of a well-formed directory: its stored bytes (pad byte
// included) and the bits of its entry word above the offset.
struct TStoredArchive {
  std::vector<uint8_t> Bytes;
  bool Padded = false;
  bool Raw = false;
  uint32_t StrayBits = 0;  // bits 24-28 and 31, which carry no meaning
};

// The shape of a generated archive; its bytes come from StoredBytesOf.
struct TArchiveShape {
  uint16_t Size = 0;
  bool Padded = false;
  bool Raw = false;
  uint32_t StrayBits = 0;
};

// A byte pattern of archive Number, different for each archive, with a
// non-zero pad byte when padded (so that zeroing it is visible).
inline std::vector<uint8_t> StoredBytesOf(std::size_t Number, const TArchiveShape& Shape) {
  std::vector<uint8_t> Result(Shape.Size);
  for (std::size_t Byte = 0; Byte < Result.size(); ++Byte) {
    Result[Byte] = static_cast<uint8_t>((Number + 1) * 0x9D + Byte * 0x3B + (Byte >> 8) * 0x11);
  }
  if (Shape.Padded && !Result.empty()) Result.back() = 0xEE;
  return Result;
}

inline std::vector<TStoredArchive> Generate(const std::vector<TArchiveShape>& Shapes) {
  std::vector<TStoredArchive> Archives;
  for (std::size_t Number = 0; Number < Shapes.size(); ++Number) {
    const TArchiveShape& Shape = Shapes[Number];
    Archives.push_back({StoredBytesOf(Number, Shape), Shape.Padded, Shape.Raw, Shape.StrayBits});
  }
  return Archives;
}

// Relative end of the archives when laid out back to back.
inline std::size_t LaidOutEnd(const std::vector<TStoredArchive>& Archives) {
  std::size_t End = DirectoryWordSize * (Archives.size() + 1);
  for (const TStoredArchive& Archive : Archives) End += Archive.Bytes.size();
  return End;
}

// Writes a well-formed directory for the archives into Image and the archives
// back to back behind it; the end word's bits 24-31 are EndHighBits.
inline void LayOut(std::vector<uint8_t>& Image, const std::vector<TStoredArchive>& Archives,
                   uint32_t EndHighBits = 0) {
  std::size_t Relative = DirectoryWordSize * (Archives.size() + 1);
  for (std::size_t Number = 0; Number < Archives.size(); ++Number) {
    const TStoredArchive& Archive = Archives[Number];
    uint32_t Entry = static_cast<uint32_t>(Relative) | Archive.StrayBits;
    if (Archive.Padded) Entry |= EntryPaddedFlag;
    if (Archive.Raw) Entry |= EntryRawFlag;
    PutBE32(Image, DirectoryBase + DirectoryWordSize * Number, Entry);
    Patch(Image, DirectoryBase + Relative, Archive.Bytes);
    Relative += Archive.Bytes.size();
  }
  PutBE32(Image, DirectoryBase + DirectoryWordSize * Archives.size(), static_cast<uint32_t>(Relative) | EndHighBits);
}

// Spare bytes behind the last archive unless told otherwise: room to grow.
inline constexpr std::size_t DefaultTailRoom = 64;

// An image holding the archives with TailRoom bytes behind the last of them.
inline std::vector<uint8_t> ImageWithArchives(const std::vector<TStoredArchive>& Archives,
                                              std::size_t TailRoom = DefaultTailRoom, uint32_t EndHighBits = 0) {
  std::vector<uint8_t> Image = FilledImage(DirectoryBase + LaidOutEnd(Archives) + TailRoom);
  LayOut(Image, Archives, EndHighBits);
  return Image;
}

inline TRomImage Loaded(std::vector<uint8_t> Image) {
  TRomImage Rom;
  Rom.Assign(std::move(Image));
  Rom.LoadArchives();
  return Rom;
}

inline std::vector<uint8_t> ImageOf(const TRomImage& Rom) {
  return std::vector<uint8_t>(Rom.Data(), Rom.Data() + Rom.Size());
}

// Cartridge images are whole banks of 0x8000 bytes: Image grown to the next
// bank's end, its filler pattern continued.
inline std::vector<uint8_t> InWholeBanks(std::vector<uint8_t> Image) {
  constexpr std::size_t Bank = 0x8000;
  const std::size_t Length = Image.size();
  Image.resize((Length + Bank - 1) / Bank * Bank);
  for (std::size_t Position = Length; Position < Image.size(); ++Position) Image[Position] = FillerByte(Position);
  return Image;
}

// The file of a dump with a copier's header: 512 bytes in front of Image,
// all HeaderByte, or counting up from it when Counting.
inline std::vector<uint8_t> WithCopierHeader(const std::vector<uint8_t>& Image, uint8_t HeaderByte = 0,
                                             bool Counting = false) {
  std::vector<uint8_t> File(512);
  for (std::size_t Byte = 0; Byte < File.size(); ++Byte)
    File[Byte] = static_cast<uint8_t>(HeaderByte + (Counting ? Byte : 0));
  File.insert(File.end(), Image.begin(), Image.end());
  return File;
}

}  // namespace romtest
