// Replacing one archive of a generated directory, as Compress & Replace does:
// CheckReplacement, then ApplyRecordRule and RebuildArchives when it fits.
//
// Input, field by field (fields past the end of the input read as 0):
//   count      byte: archives, modulo MaxCount + 1; HugeMarker instead makes
//              the directory huge: archives of 60 KiB and more, so that the
//              end nears the 24-bit offset limit, as many as HugeMinCount plus
//              the mode byte's bits 2-7 modulo HugeCountRange (a value of its
//              own, as images of 16 MiB are slow to fuzz)
//   mode       byte: bit 0 move one directory word; bits 2-7 see count
//   index      word: the archive replaced, modulo count + 2 (so sometimes
//              past the table)
//   kind       byte: bits 0-1 how the data length is given (below), bit 2 raw
//   length     kind 0: byte; kind 1: word; kind 2: byte, MaxArchiveDataLength
//              - 4 plus the byte modulo 8; kind 3: signed byte, added to the
//              old size of the replaced archive
//   slack      signed word: bytes between the end of the archives and the end
//              of the image, before it when negative (huge: unsigned word)
//   end bits   byte: bits 24-31 of the end word
//   archives   per archive: its size (byte; 0xFF: a word follows while the
//              archives so far take less than BigSizeBudget bytes; huge: word,
//              at least HugeMinSize) and a flag byte (bit 0 padded, bit 1 raw,
//              bits 2-6 into bits 24-28 and bit 7 into bit 31 of its entry word)
//   moved word when mode bit 0: word number (modulo count + 1), then a 24-bit
//              amount added to that word's offset field
//   data       the rest of the input, then filler, up to the data length
//
// The archives lie back to back behind the directory; the bytes before
// DirectoryBase are 0, and every other byte is filler. A refusal must be the
// one the limits give, with the same excess. An accepted replacement must
// leave exactly the image worked out here byte for byte, and LoadArchives
// must read back the table held in memory. A refused one is then forced
// through RebuildArchives anyway, which must write nothing in the cases its
// last guard covers, and nothing outside the image in any case.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "rom/archiverepack.h"
#include "directorymodel.h"
#include "fuzzsupport.h"
#include "rom/romimage.h"
#include "support/romimagebuilder.h"

namespace {

constexpr unsigned MaxCount = 48;
constexpr unsigned HugeMinCount = 250;
constexpr unsigned HugeCountRange = 32;
constexpr uint32_t HugeMinSize = 0xF000;
constexpr uint32_t HugeSizeRange = 0x1000;
constexpr uint8_t HugeMarker = 0xFF;
constexpr unsigned HugeCountShift = 2;
constexpr uint8_t MoveWordMode = 0x01;
constexpr uint8_t RawKind = 0x04;
constexpr uint8_t BigSizeMarker = 0xFF;
constexpr int64_t BigSizeBudget = 0x10000;  // keeps most images small, so fuzzing stays fast
constexpr int64_t NearLimitBelow = 4;
constexpr unsigned NearLimitRange = 8;

constexpr uint8_t PaddedBit = 0x01;
constexpr uint8_t RawBit = 0x02;
constexpr unsigned UnusedLowFirstBit = 2;   // flag byte bits 2-6 go to bits 24-28
constexpr uint8_t UnusedTopFlag = 0x80;     // flag byte bit 7 goes to bit 31
constexpr uint32_t UnusedLowBits = 0x1F000000;  // bits 24-28 of an entry word
constexpr uint32_t UnusedTopBit = 0x80000000;   // bit 31
constexpr unsigned UnusedLowShift = 24;
constexpr unsigned EndBitsShift = 24;
constexpr uint32_t LargestOffset = DirectoryOffsetLimit - 1;

// A word that does not lie wholly inside the image is not written.
void PutWord(TBytes& Image, std::size_t Position, uint32_t Value) {
  if (Position > Image.size() || DirectoryWordSize > Image.size() - Position) return;
  romtest::PutBE32(Image, Position, Value);
}

int64_t StoredSize(std::size_t DataLength) { return static_cast<int64_t>(DataLength + DataLength % 2); }

int64_t FirstArchiveOffset(std::size_t Count) { return static_cast<int64_t>(DirectoryWordSize * (Count + 1)); }

// The bytes of an archive that a move keeps: all but the pad byte.
std::size_t KeptBytes(const TArchiveRecord& Record) {
  return Record.IsPadded && Record.Size > 0 ? Record.Size - 1u : Record.Size;
}

bool ImageIs(const TRomImage& Rom, const TBytes& Image) {
  return static_cast<std::size_t>(Rom.Size()) == Image.size() &&
         (Image.empty() || std::memcmp(Rom.Data(), Image.data(), Image.size()) == 0);
}

// The refusal the limits give, checked in the documented order.
TReplaceCheck ExpectedCheck(const TBytes& Image, const std::vector<TArchiveRecord>& Table, std::size_t Index,
                            std::size_t DataLength) {
  if (DataLength > MaxArchiveDataLength) {
    return {TReplaceRefusal::DataTooLong, static_cast<int64_t>(DataLength - MaxArchiveDataLength)};
  }
  if (Index >= Table.size()) return {TReplaceRefusal::NotContiguous, 0};
  int64_t End = FirstArchiveOffset(Table.size());
  for (const TArchiveRecord& Record : Table) {
    if (Record.Offset != DirectoryBase + End) return {TReplaceRefusal::NotContiguous, 0};
    End += Record.Size;
  }
  if ((dirmodel::DirectoryWord(Image, Table.size()) & EntryOffsetMask) != End) return {TReplaceRefusal::NotContiguous, 0};
  const int64_t Room = static_cast<int64_t>(Image.size()) - DirectoryBase;
  if (End > Room) return {TReplaceRefusal::NotContiguous, 0};

  const int64_t NewEnd = End - Table[Index].Size + StoredSize(DataLength);
  const int64_t ImageExcess = NewEnd - Room;
  const int64_t RangeExcess = NewEnd - LargestOffset;
  if (ImageExcess <= 0 && RangeExcess <= 0) return {};
  if (ImageExcess >= RangeExcess) return {TReplaceRefusal::PastImageEnd, ImageExcess};
  return {TReplaceRefusal::PastOffsetRange, RangeExcess};
}

// Whether RebuildArchives' last guard stops it, for the table after the record
// rule: the archives up to Index out of their slots, the run behind Index not
// contiguous in itself, or a copy reaching outside the image or the offsets.
bool GuardStops(const std::vector<TArchiveRecord>& Table, std::size_t Index, std::size_t ImageSize) {
  if (Index >= Table.size()) return true;
  int64_t Position = FirstArchiveOffset(Table.size());
  for (std::size_t k = 0; k <= Index; ++k) {
    if (Table[k].Offset != DirectoryBase + Position) return true;
    Position += Table[k].Size;
  }
  const int64_t OldRunStart = Index + 1 < Table.size() ? Table[Index + 1].Offset : DirectoryBase + Position;
  int64_t RunLength = 0;
  for (std::size_t k = Index + 1; k < Table.size(); ++k) {
    if (Table[k].Offset != OldRunStart + RunLength) return true;
    RunLength += Table[k].Size;
  }
  const int64_t NewEnd = Position + RunLength;
  const auto Size = static_cast<int64_t>(ImageSize);
  return NewEnd > Size - DirectoryBase || NewEnd > LargestOffset || OldRunStart > Size ||
         RunLength > Size - OldRunStart;
}

// The image a rebuild must leave: archives back to back from behind the end
// word, each with its kept bytes from the old image and a zero pad byte, the
// new data in the replaced archive's slot, every entry word rewritten from
// its record, and the end word's offset set with its bits 24-31 kept. Every
// other byte (the shrunk tail included) stays as it was.
void ExpectedImage(const TBytes& Old, const std::vector<TArchiveRecord>& Before, std::size_t Index,
                   const TArchiveRecord& Replaced, const TBytes& NewData, TBytes& Image,
                   std::vector<uint32_t>& NewOffsets) {
  Image = Old;
  int64_t Position = FirstArchiveOffset(Before.size());
  NewOffsets.clear();
  for (std::size_t k = 0; k < Before.size(); ++k) {
    const TArchiveRecord& Record = k == Index ? Replaced : Before[k];
    const auto Offset = static_cast<std::size_t>(DirectoryBase + Position);
    NewOffsets.push_back(static_cast<uint32_t>(Offset));
    if (k == Index) {
      std::copy(NewData.begin(), NewData.end(), Image.begin() + Offset);
    } else {
      std::copy_n(Old.begin() + Before[k].Offset, KeptBytes(Record), Image.begin() + Offset);
    }
    if (Record.IsPadded && Record.Size > 0) Image[Offset + Record.Size - 1] = 0;
    const uint32_t Flags = (Record.IsPadded ? EntryPaddedFlag : 0) | (Record.IsRaw ? EntryRawFlag : 0);
    PutWord(Image, dirmodel::WordPosition(k), static_cast<uint32_t>(Position) | Flags);
    Position += Record.Size;
  }
  const std::size_t EndWord = dirmodel::WordPosition(Before.size());
  PutWord(Image, EndWord, (dirmodel::WordAt(Old, EndWord) & ~EntryOffsetMask) | static_cast<uint32_t>(Position));
}

void CheckAccepted(TRomImage& Rom, const TBytes& Old, const std::vector<TArchiveRecord>& Before, std::size_t Index,
                   const TBytes& NewData, bool IsRaw) {
  const auto Number = static_cast<uint16_t>(Index);
  ApplyRecordRule(Rom, Number, NewData.size(), IsRaw);
  TArchiveRecord Replaced = Rom.Archives()[Index];
  FUZZ_CHECK(Replaced.Size == StoredSize(NewData.size()));
  FUZZ_CHECK(Replaced.IsPadded == (NewData.size() % 2 != 0));
  FUZZ_CHECK(Replaced.IsRaw == IsRaw);
  RebuildArchives(Rom, Number, NewData.data());

  // Kept from one run to the next: its pages are not handed out afresh each time.
  static TBytes Expected;
  std::vector<uint32_t> NewOffsets;
  ExpectedImage(Old, Before, Index, Replaced, NewData, Expected, NewOffsets);
  FUZZ_CHECK(ImageIs(Rom, Expected));

  // The table in memory: moved offsets, the replaced archive's first word read again.
  const std::vector<TArchiveRecord>& Table = Rom.Archives();
  FUZZ_CHECK(Table.size() == Before.size());
  for (std::size_t k = 0; k < Table.size(); ++k) {
    TArchiveRecord Want = k == Index ? Replaced : Before[k];
    Want.Offset = NewOffsets[k];
    if (k == Index) {
      Want.FirstWord = static_cast<uint16_t>(dirmodel::ByteAt(Expected, Want.Offset) |
                                             dirmodel::ByteAt(Expected, Want.Offset + 1) << 8);
    }
    FUZZ_CHECK(Table[k] == Want);
  }

  // Loading the directory again gives the same table. An untouched archive's
  // first word survives the move when both of its bytes are data, not a pad
  // byte zeroed or the next archive's bytes.
  const std::vector<TArchiveRecord> Held = Table;
  const int32_t Total = Rom.LoadArchives();
  FUZZ_CHECK(Total == dirmodel::Total(Before) - Before[Index].Size + Replaced.Size);
  FUZZ_CHECK(Rom.Archives().size() == Held.size());
  for (std::size_t k = 0; k < Held.size(); ++k) {
    const TArchiveRecord& Read = Rom.Archives()[k];
    FUZZ_CHECK(Read.Offset == Held[k].Offset && Read.Size == Held[k].Size);
    FUZZ_CHECK(Read.IsRaw == Held[k].IsRaw && Read.IsPadded == Held[k].IsPadded);
    if (k == Index || KeptBytes(Held[k]) >= 2) FUZZ_CHECK(Read.FirstWord == Held[k].FirstWord);
  }
}

// A caller that ignores the refusal: the guard must hold where it promises
// to, and AddressSanitizer watches the rest.
void CheckForcedRebuild(TRomImage& Rom, const TBytes& Old, const std::vector<TArchiveRecord>& Before,
                        std::size_t Index, const TBytes& NewData, bool IsRaw) {
  const auto Number = static_cast<uint16_t>(Index);
  ApplyRecordRule(Rom, Number, NewData.size(), IsRaw);
  const bool Stops = GuardStops(Rom.Archives(), Index, Old.size());
  RebuildArchives(Rom, Number, NewData.data());
  FUZZ_CHECK(static_cast<std::size_t>(Rom.Size()) == Old.size());
  if (!Stops) return;
  FUZZ_CHECK(ImageIs(Rom, Old));
  for (std::size_t k = 0; k < Before.size(); ++k) {
    if (k != Index) FUZZ_CHECK(Rom.Archives()[k] == Before[k]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  TFuzzInput Input(Data, Size);
  const uint8_t CountField = Input.Byte();
  const uint8_t Mode = Input.Byte();
  const bool Huge = CountField == HugeMarker;
  const std::size_t Count = Huge ? HugeMinCount + (Mode >> HugeCountShift) % HugeCountRange : CountField % (MaxCount + 1);
  const std::size_t Index = Input.Word() % (Count + 2);

  const uint8_t Kind = Input.Byte();
  const bool IsRaw = (Kind & RawKind) != 0;
  int64_t DataLength = 0;
  int64_t SizeDelta = 0;
  bool RelativeToOldSize = false;
  switch (Kind % 4) {
    case 0: DataLength = Input.Byte(); break;
    case 1: DataLength = Input.Word(); break;
    case 2: DataLength = static_cast<int64_t>(MaxArchiveDataLength) - NearLimitBelow + Input.Byte() % NearLimitRange; break;
    default:
      SizeDelta = static_cast<int8_t>(Input.Byte());
      RelativeToOldSize = true;
      break;
  }
  const int64_t Slack = Huge ? int64_t{Input.Word()} : Input.SignedWord();
  const uint32_t EndBits = static_cast<uint32_t>(Input.Byte()) << EndBitsShift;

  // The directory as generated: offsets back to back, flags, unused bits.
  std::vector<uint32_t> Words;
  int64_t End = FirstArchiveOffset(Count);
  for (std::size_t k = 0; k < Count; ++k) {
    uint32_t ArchiveSize = 0;
    if (Huge) {
      ArchiveSize = HugeMinSize + Input.Word() % HugeSizeRange;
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
    Words.push_back(Word);
    End += ArchiveSize;
  }
  Words.push_back((static_cast<uint32_t>(End) & EntryOffsetMask) | EndBits);
  if (Mode & MoveWordMode) {
    const std::size_t Moved = Input.Word() % Words.size();
    const uint32_t Amount = Input.Word24();
    Words[Moved] = (Words[Moved] & ~EntryOffsetMask) | ((Words[Moved] + Amount) & EntryOffsetMask);
  }

  const int64_t ImageLength = std::max<int64_t>(0, DirectoryBase + End + Slack);
  // Zero up to DirectoryBase, where no rebuild may write; filler behind it.
  // Only the copy the image under test gets is sized afresh; this one keeps
  // its pages from run to run.
  static TBytes Image;
  Image.assign(static_cast<std::size_t>(ImageLength), 0);
  const uint64_t Seed = InputHash(Data, Size);
  if (Image.size() > DirectoryBase) Fill(std::span(Image).subspan(DirectoryBase), Seed);
  for (std::size_t k = 0; k < Words.size(); ++k) PutWord(Image, dirmodel::WordPosition(k), Words[k]);

  TRomImage Rom;
  Rom.Assign(TBytes(Image));  // a copy of exactly the image's length
  Rom.LoadArchives();
  const std::vector<TArchiveRecord> Before = Rom.Archives();
  FUZZ_CHECK(Before == dirmodel::Table(Image));

  if (RelativeToOldSize) DataLength = (Index < Before.size() ? Before[Index].Size : 0) + SizeDelta;
  DataLength = std::max<int64_t>(0, DataLength);
  TBytes NewData(static_cast<std::size_t>(DataLength));
  const std::span<const uint8_t> Given = Input.Rest();
  const std::size_t FromInput = std::min(Given.size(), NewData.size());
  std::copy_n(Given.begin(), FromInput, NewData.begin());
  Fill(std::span(NewData).subspan(FromInput), Seed + 1);

  const TReplaceCheck Expected = ExpectedCheck(Image, Before, Index, NewData.size());
  const TReplaceCheck Check = CheckReplacement(Rom, static_cast<uint16_t>(Index), NewData.size());
  FUZZ_CHECK(Check.Refusal == Expected.Refusal);
  // A directory out of order has no excess to tell.
  if (Check.Refusal != TReplaceRefusal::NotContiguous) FUZZ_CHECK(Check.Excess == Expected.Excess);
  if (Check.Fits()) {
    CheckAccepted(Rom, Image, Before, Index, NewData, IsRaw);
  } else {
    CheckForcedRebuild(Rom, Image, Before, Index, NewData, IsRaw);
  }
  return 0;
}
