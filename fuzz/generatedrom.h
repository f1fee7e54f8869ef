// A ROM image with a generated directory, for the repacking targets, and the
// layout a replacement must leave, worked out apart from the ROM layer.
//
// Directory input, field by field (fields past the end of the input read as 0):
//   count      byte: archives, modulo MaxCount + 1; HugeMarker instead makes
//              the image huge (below)
//   mode       byte: bit 0 move one directory word (not in a huge image);
//              huge: bits 2-3 the number of tail archives less one
//   slack      signed word: bytes between the end of the archives and the end
//              of the image, before it when negative (huge: unsigned word)
//   end bits   byte: bits 24-31 of the end word
//   archives   per archive: its size (byte; 0xFF: a word follows while the
//              archives so far take less than BigSizeBudget bytes; huge: word)
//              and a flag byte (bit 0 padded, bit 1 raw, bits 2-6 into bits
//              24-28 and bit 7 into bit 31 of its entry word)
//   moved word when moved: word number (modulo count + 1), then a 24-bit
//              amount added to that word's offset field
//
// A huge image has HugeFixedCount archives of HugeFixedSize bytes, without
// flags, then 1-4 tail archives read as above: its end lies from about 128 KiB
// below the 24-bit offset limit to about 64 KiB beyond it. Only the tail may
// be replaced, so that each run moves at most the tail.
//
// Speed: the image lives in a buffer kept from run to run (one for small and
// one for huge images) that the ROM image borrows and gives back, so no run
// allocates or clears the 192 KiB before DirectoryBase. Those bytes are 0 and
// every run checks that they stayed so. The bytes of a huge image's fixed
// archives are filler by position, written once per process; every run
// writes its directory and everything behind the fixed archives afresh, and
// compares the fixed archives' last FixedBytesChecked bytes and all behind.
// The bytes of a small image behind DirectoryBase are filler seeded by the
// input. What a buffer holds beyond the image is poisoned, so that
// AddressSanitizer still sees any access past the image's length, as with a
// buffer of exactly that length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "asanregions.h"

#include "directorymodel.h"
#include "fuzzsupport.h"
#include "support/onebyonemodel.h"
#include "support/romimagebuilder.h"
#include "rom/archiverepack.h"
#include "rom/romimage.h"

namespace genrom {

constexpr unsigned MaxCount = 48;
constexpr uint8_t HugeMarker = 0xFF;
constexpr std::size_t HugeFixedCount = 255;
constexpr uint32_t HugeFixedSize = 0xFE00;
constexpr unsigned HugeTailShift = 2;
constexpr unsigned HugeTailRange = 4;
constexpr uint8_t MoveWordMode = 0x01;
constexpr uint8_t BigSizeMarker = 0xFF;
constexpr int64_t BigSizeBudget = 0x10000;  // keeps most images small, so fuzzing stays fast

constexpr uint8_t PaddedBit = 0x01;
constexpr uint8_t RawBit = 0x02;
constexpr unsigned UnusedLowFirstBit = 2;       // flag byte bits 2-6 go to bits 24-28
constexpr uint8_t UnusedTopFlag = 0x80;         // flag byte bit 7 goes to bit 31
constexpr uint32_t UnusedLowBits = 0x1F000000;  // bits 24-28 of an entry word
constexpr uint32_t UnusedTopBit = 0x80000000;   // bit 31
constexpr unsigned UnusedLowShift = 24;
constexpr unsigned EndBitsShift = 24;
constexpr uint32_t LargestOffset = DirectoryOffsetLimit - 1;
// A huge image's fixed archives whose bytes every run compares.
constexpr std::size_t FixedBytesChecked = 0x1000;

inline int64_t StoredSize(std::size_t DataLength) { return static_cast<int64_t>(DataLength + DataLength % 2); }
inline int64_t FirstArchiveOffset(std::size_t Count) { return static_cast<int64_t>(DirectoryWordSize * (Count + 1)); }

// The bytes of an archive that a move keeps: all but the pad byte.
inline std::size_t KeptBytes(const TArchiveRecord& Record) {
  return Record.IsPadded && Record.Size > 0 ? Record.Size - 1u : Record.Size;
}

// A word that does not lie wholly inside the image is not written.
inline void PutDirectoryWord(TBytes& Image, std::size_t Position, uint32_t Value) {
  if (Position > Image.size() || DirectoryWordSize > Image.size() - Position) return;
  romtest::PutBE32(Image, Position, Value);
}

struct TImageShape {
  bool Huge = false;
  std::size_t Count = 0;
  std::size_t FirstChangeable = 0;  // huge: the first tail archive
  std::vector<uint32_t> Words;      // entry words, then the end word
  std::size_t ImageLength = 0;
};

inline TImageShape ReadImageShape(TFuzzInput& Input) {
  TImageShape Shape;
  const uint8_t CountField = Input.Byte();
  const uint8_t Mode = Input.Byte();
  Shape.Huge = CountField == HugeMarker;
  const std::size_t Tail = Shape.Huge ? 1 + (Mode >> HugeTailShift) % HugeTailRange : CountField % (MaxCount + 1);
  Shape.FirstChangeable = Shape.Huge ? HugeFixedCount : 0;
  Shape.Count = Shape.FirstChangeable + Tail;
  const int64_t Slack = Shape.Huge ? int64_t{Input.Word()} : Input.SignedWord();
  const uint32_t EndBits = static_cast<uint32_t>(Input.Byte()) << EndBitsShift;

  int64_t End = FirstArchiveOffset(Shape.Count);
  for (std::size_t k = 0; k < Shape.FirstChangeable; ++k) {
    Shape.Words.push_back(static_cast<uint32_t>(End));
    End += HugeFixedSize;
  }
  for (std::size_t k = Shape.FirstChangeable; k < Shape.Count; ++k) {
    uint32_t ArchiveSize = 0;
    if (Shape.Huge) {
      ArchiveSize = Input.Word();
    } else {
      ArchiveSize = Input.Byte();
      if (ArchiveSize == BigSizeMarker && End < BigSizeBudget) ArchiveSize = Input.Word();
    }
    const uint8_t Flags = Input.Byte();
    uint32_t Word = static_cast<uint32_t>(End) & EntryOffsetMask;
    if (Flags & PaddedBit) Word |= EntryPaddedFlag;
    if (Flags & RawBit) Word |= EntryRawFlag;
    Word |= (static_cast<uint32_t>(Flags) << (UnusedLowShift - UnusedLowFirstBit)) & UnusedLowBits;
    if (Flags & UnusedTopFlag) Word |= UnusedTopBit;
    Shape.Words.push_back(Word);
    End += ArchiveSize;
  }
  Shape.Words.push_back((static_cast<uint32_t>(End) & EntryOffsetMask) | EndBits);
  // Not in a huge image: a rebuild would then write its directory over the
  // fixed archives, which are written only once.
  if (!Shape.Huge && (Mode & MoveWordMode)) {
    const std::size_t Moved = Input.Word() % Shape.Words.size();
    const uint32_t Amount = Input.Word24();
    uint32_t& Word = Shape.Words[Moved];
    Word = (Word & ~EntryOffsetMask) | ((Word + Amount) & EntryOffsetMask);
  }
  Shape.ImageLength = static_cast<std::size_t>(std::max<int64_t>(0, DirectoryBase + End + Slack));
  return Shape;
}

// Where a huge image's fixed archives end with the fewest tail archives: every
// byte from here on is written afresh each run.
constexpr std::size_t HugeFreshFrom =
    DirectoryBase + DirectoryWordSize * (HugeFixedCount + 2) + HugeFixedCount * std::size_t{HugeFixedSize};
// A huge image's directory with the most tail archives.
constexpr std::size_t HugeDirectoryEnd = DirectoryBase + DirectoryWordSize * (HugeFixedCount + HugeTailRange + 1);

// One buffer kept across runs, and the old bytes of the image built in it.
class TImageBuffer {
 public:
  // Builds the image of Shape in the buffer; Seed picks a small image's filler.
  void Build(const TImageShape& Shape, uint64_t Seed) {
    if (FBytes.data() != nullptr) ASAN_UNPOISON_MEMORY_REGION(FBytes.data(), FBytes.capacity());
    FHuge = Shape.Huge;
    if (FHuge && !FFixedWritten) {
      FBytes.assign(HugeFreshFrom, 0);
      // Filler by position: Fill's block starts at the seed's place in it.
      Fill(std::span(FBytes).subspan(DirectoryBase), DirectoryBase);
      FFixedWritten = true;
    }
    FBytes.resize(Shape.ImageLength);
    FLength = Shape.ImageLength;
    FFreshFrom = FHuge ? HugeFreshFrom : std::min<std::size_t>(DirectoryBase, FBytes.size());
    if (FBytes.size() > FFreshFrom) {
      Fill(std::span(FBytes).subspan(FFreshFrom), FHuge ? FFreshFrom : Seed);
    }
    if (FHuge) Fill(std::span(FBytes).subspan(DirectoryBase, HugeDirectoryEnd - DirectoryBase), DirectoryBase);
    for (std::size_t k = 0; k < Shape.Words.size(); ++k) PutDirectoryWord(FBytes, dirmodel::WordPosition(k), Shape.Words[k]);
    // The old bytes the checks compare with: the directory (a small image's
    // may reach to its end, when word 0 announces many archives) and
    // everything written afresh (a small image's whole archive area).
    FOldFrom = FHuge ? FFreshFrom - FixedBytesChecked : FFreshFrom;
    FOld.assign(FBytes.begin() + static_cast<std::ptrdiff_t>(std::min(FOldFrom, FBytes.size())), FBytes.end());
    FOldDirectory.assign(FBytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(DirectoryBase, FBytes.size())),
                         FBytes.begin() + static_cast<std::ptrdiff_t>(FHuge ? HugeDirectoryEnd : FBytes.size()));
    // What the vector holds beyond the image may not be touched, as if the
    // image were a buffer of exactly its length.
    ASAN_POISON_MEMORY_REGION(FBytes.data() + FBytes.size(), FBytes.capacity() - FBytes.size());
  }

  // Sets a byte of a small image after Build and before Lend, as if it had
  // been built so (the old bytes the checks compare with included).
  void Put(std::size_t Position, uint8_t Value) {
    if (FHuge || Position >= FBytes.size()) return;
    FBytes[Position] = Value;
    if (Position >= FOldFrom) FOld[Position - FOldFrom] = Value;
    if (Position >= DirectoryBase) FOldDirectory[Position - DirectoryBase] = Value;
  }

  // The ROM image borrows the buffer for the run and gives it back.
  void Lend(TRomImage& Rom) { Rom.Assign(std::move(FBytes)); }
  void Return(TRomImage& Rom) { FBytes = std::move(Rom.MutableData()); }

  // The image's length, also while it is lent.
  std::size_t Size() const { return FLength; }
  std::size_t OldFrom() const { return FOldFrom; }
  std::span<const uint8_t> OldBytes() const { return FOld; }
  // The old directory word k, as the image held it (0 beyond the image).
  uint32_t OldWord(std::size_t k) const {
    const std::size_t Position = DirectoryWordSize * k;
    if (Position > FOldDirectory.size() || DirectoryWordSize > FOldDirectory.size() - Position) return 0;
    const uint8_t* Bytes = FOldDirectory.data() + Position;
    return static_cast<uint32_t>(Bytes[0]) << 24 | static_cast<uint32_t>(Bytes[1]) << 16 |
           static_cast<uint32_t>(Bytes[2]) << 8 | Bytes[3];
  }
  // The table LoadArchives must build from the image as built.
  std::vector<TArchiveRecord> Table() const { return dirmodel::Table(FBytes); }

  // After a run that may have written anything: the bytes before
  // DirectoryBase are still 0.
  static void CheckPrefix(const TRomImage& Rom) {
    static const TBytes Zeros(DirectoryBase, 0);
    const std::size_t Prefix = std::min<std::size_t>(DirectoryBase, static_cast<std::size_t>(Rom.Size()));
    FUZZ_CHECK(std::memcmp(Rom.Data(), Zeros.data(), Prefix) == 0);
  }

 private:
  TBytes FBytes;
  std::size_t FLength = 0;
  bool FHuge = false;
  bool FFixedWritten = false;  // the huge buffer's fixed archives are in place
  std::size_t FFreshFrom = 0;
  std::size_t FOldFrom = 0;
  TBytes FOld;           // the image from FOldFrom on, as built
  TBytes FOldDirectory;  // the image from DirectoryBase (huge: to HugeDirectoryEnd), as built
};

// A change as the model sees it.
struct TModelChange {
  std::size_t Index = 0;
  std::span<const uint8_t> Data;
  bool IsRaw = false;
};

// Whether the table is laid out as a rebuild lays it out again, with its end
// word and its end inside the image; End: that end, relative.
inline bool IsContiguous(const TImageBuffer& Buffer, const std::vector<TArchiveRecord>& Table, int64_t& End) {
  End = FirstArchiveOffset(Table.size());
  for (const TArchiveRecord& Record : Table) {
    if (Record.Offset != DirectoryBase + End) return false;
    End += Record.Size;
  }
  const std::size_t EndWord = dirmodel::WordPosition(Table.size());
  if (EndWord > Buffer.Size() || DirectoryWordSize > Buffer.Size() - EndWord) return false;
  if ((Buffer.OldWord(Table.size()) & EntryOffsetMask) != End) return false;
  return End <= static_cast<int64_t>(Buffer.Size()) - DirectoryBase;
}

// The final end's problem, if any: the tighter limit, the image end on a tie.
inline bool EndProblem(const TImageBuffer& Buffer, int64_t NewEnd, onebyone::TReplaceRefusal& Refusal, int64_t& Excess) {
  const int64_t ImageExcess = NewEnd - (static_cast<int64_t>(Buffer.Size()) - DirectoryBase);
  const int64_t RangeExcess = NewEnd - LargestOffset;
  if (ImageExcess <= 0 && RangeExcess <= 0) return false;
  Refusal = ImageExcess >= RangeExcess ? onebyone::TReplaceRefusal::PastImageEnd : onebyone::TReplaceRefusal::PastOffsetRange;
  Excess = std::max(ImageExcess, RangeExcess);
  return true;
}

// Checks an accepted replacement of Changes (ascending, distinct, all inside
// the table) against the layout worked out here: the archives back to back,
// every kept byte from its old place, new data in the changed slots, zero pad
// bytes, entry words from the records, the end word's bits 24-31 kept, every
// byte behind the new end as it was; the records in memory; and the table
// LoadArchives reads back.
inline void CheckLayout(TRomImage& Rom, const TImageBuffer& Buffer, const std::vector<TArchiveRecord>& Before,
                        std::span<const TModelChange> Changes) {
  const uint8_t* Image = Rom.Data();
  const std::size_t From = Buffer.OldFrom();
  static TBytes Expected;
  Expected.assign(Buffer.OldBytes().begin(), Buffer.OldBytes().end());
  // Whole ranges at a time: a check or a comparison per byte would be
  // traced by the coverage instrumentation and cost most of the run.
  auto Put = [&](std::size_t Position, const uint8_t* Bytes, std::size_t Length) {
    FUZZ_CHECK(Position >= From && Position - From <= Expected.size() && Length <= Expected.size() - (Position - From));
    if (Length > 0) std::memcpy(&Expected[Position - From], Bytes, Length);
  };
  const uint8_t Zero = 0;

  int64_t Position = FirstArchiveOffset(Before.size());
  auto Next = Changes.begin();
  std::vector<TArchiveRecord> Want = Before;
  for (std::size_t k = 0; k < Before.size(); ++k) {
    TArchiveRecord& Record = Want[k];
    const auto Offset = static_cast<std::size_t>(DirectoryBase + Position);
    const bool Changed = Next != Changes.end() && Next->Index == k;
    if (Changed) {
      const std::size_t Length = Next->Data.size();
      Record.Size = static_cast<uint16_t>(StoredSize(Length));
      Record.IsPadded = Length % 2 != 0;
      Record.IsRaw = Next->IsRaw;
      Put(Offset, Next->Data.data(), Length);
      ++Next;
    } else if (Offset != Record.Offset) {
      FUZZ_CHECK(Record.Offset >= From && Record.Offset - From + KeptBytes(Record) <= Buffer.OldBytes().size());
      Put(Offset, &Buffer.OldBytes()[Record.Offset - From], KeptBytes(Record));
    }
    if (Record.IsPadded && Record.Size > 0) {
      // A huge image's fixed archives have no pad byte to zero.
      Put(Offset + Record.Size - 1, &Zero, 1);
    }
    Record.Offset = static_cast<uint32_t>(Offset);
    Position += Record.Size;
  }
  const auto End = static_cast<std::size_t>(DirectoryBase + Position);

  // The bytes compared: a small image's whole archive area, a huge one's
  // last fixed bytes and all behind them.
  FUZZ_CHECK(static_cast<std::size_t>(Rom.Size()) == Buffer.Size());
  const std::size_t Compared = Buffer.Size() > From ? Buffer.Size() - From : 0;
  // The directory is compared word by word below.
  for (std::size_t Word = 0; Word <= Before.size(); ++Word) {
    const std::size_t At = dirmodel::WordPosition(Word);
    if (At >= From) std::memcpy(&Expected[At - From], Image + At, DirectoryWordSize);
  }
  FUZZ_CHECK(Compared == 0 || std::memcmp(Image + From, Expected.data(), Compared) == 0);
  FUZZ_CHECK(End <= Buffer.Size());

  for (std::size_t k = 0; k < Before.size(); ++k) {
    const TArchiveRecord& Record = Want[k];
    const uint32_t Flags = (Record.IsPadded ? EntryPaddedFlag : 0) | (Record.IsRaw ? EntryRawFlag : 0);
    FUZZ_CHECK(Rom.ReadBE32(static_cast<int32_t>(dirmodel::WordPosition(k))) == ((Record.Offset - DirectoryBase) | Flags));
  }
  const uint32_t EndWord = Rom.ReadBE32(static_cast<int32_t>(dirmodel::WordPosition(Before.size())));
  FUZZ_CHECK(EndWord == ((Buffer.OldWord(Before.size()) & ~EntryOffsetMask) | static_cast<uint32_t>(End - DirectoryBase)));

  // The records in memory: a changed archive's first word read from the result.
  auto LE16 = [&](std::size_t At) {
    const std::size_t Size = Buffer.Size();
    return static_cast<uint16_t>((At < Size ? Image[At] : 0) | (At + 1 < Size ? Image[At + 1] : 0) << 8);
  };
  Next = Changes.begin();
  for (std::size_t k = 0; k < Before.size(); ++k) {
    if (Next != Changes.end() && Next->Index == k) {
      Want[k].FirstWord = LE16(Want[k].Offset);
      ++Next;
    }
    FUZZ_CHECK(Rom.Archives()[k] == Want[k]);
  }

  // Loading the directory again gives the same table. An untouched archive's
  // first word survives a move when both of its bytes are data.
  const int32_t Total = Rom.LoadArchives();
  int64_t WantTotal = 0;
  for (const TArchiveRecord& Record : Want) WantTotal += Record.Size;
  FUZZ_CHECK(Total == static_cast<int32_t>(WantTotal));
  FUZZ_CHECK(Rom.Archives().size() == Want.size());
  for (std::size_t k = 0; k < Want.size(); ++k) {
    const TArchiveRecord& Read = Rom.Archives()[k];
    FUZZ_CHECK(Read.Offset == Want[k].Offset && Read.Size == Want[k].Size);
    FUZZ_CHECK(Read.IsRaw == Want[k].IsRaw && Read.IsPadded == Want[k].IsPadded);
  }
}

// After a refusal: the image and the table exactly as they were.
inline void CheckUnchanged(const TRomImage& Rom, const TImageBuffer& Buffer, const std::vector<TArchiveRecord>& Before) {
  FUZZ_CHECK(static_cast<std::size_t>(Rom.Size()) == Buffer.Size());
  const std::size_t From = Buffer.OldFrom();
  if (Buffer.Size() > From) FUZZ_CHECK(std::memcmp(Rom.Data() + From, Buffer.OldBytes().data(), Buffer.Size() - From) == 0);
  for (std::size_t k = 0; k <= Before.size(); ++k) {
    FUZZ_CHECK(Rom.ReadBE32(static_cast<int32_t>(dirmodel::WordPosition(k))) == Buffer.OldWord(k));
  }
  FUZZ_CHECK(Rom.Archives() == Before);
}

// Where a target makes the changes one at a time: a copy of a small image
// (the archive area of Buffer behind DirectoryBase bytes that are never read)
// with Growth bytes of room behind it, so that no step is refused on the way,
// loaded. The storage is kept across runs: hand it back with ReturnRoomyModel.
inline TBytes& RoomyModelBytes() {
  static TBytes Bytes;
  return Bytes;
}

inline TRomImage RoomyModel(const TImageBuffer& Buffer, std::size_t Growth) {
  TBytes& Bytes = RoomyModelBytes();
  if (Bytes.size() < DirectoryBase) Bytes.assign(DirectoryBase, 0);
  Bytes.resize(DirectoryBase);
  const std::span<const uint8_t> Old = Buffer.OldBytes();  // a small image: from DirectoryBase
  Bytes.insert(Bytes.end(), Old.begin(), Old.end());
  Bytes.resize(Bytes.size() + Growth);
  TRomImage Model;
  Model.Assign(std::move(Bytes));
  Model.LoadArchives();
  return Model;
}

inline void ReturnRoomyModel(TRomImage& Model) { RoomyModelBytes() = std::move(Model.MutableData()); }

// The batch's records against the model's after the same changes: the same,
// but for the first word of a changed archive, which the batch reads from the
// final image. IsChanged(k) is asked for k = 0, 1, ... in turn.
template <class TIsChanged>
void CheckRecordsAsModel(const TRomImage& Batch, const TRomImage& Model, std::size_t Count, TIsChanged&& IsChanged) {
  for (std::size_t k = 0; k < Count; ++k) {
    TArchiveRecord Want = Model.Archives()[k];
    if (IsChanged(k)) Want.FirstWord = Batch.Archives()[k].FirstWord;
    FUZZ_CHECK(Batch.Archives()[k] == Want);
  }
}

}  // namespace genrom
