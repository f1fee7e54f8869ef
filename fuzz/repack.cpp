// Replacing one archive of a generated directory: ReplaceArchive (the one
// call, a batch of one) and the three steps of the tests' one-at-a-time model
// (CheckReplacement, then ApplyRecordRule and RebuildArchives, in
// tests/support/onebyonemodel.h).
//
// Input: the directory (generatedrom.h), then
//   index      word: the archive replaced, modulo count + 2 (so sometimes
//              past the table); huge: a tail archive, modulo tail + 2
//   kind       byte: bits 0-1 how the data length is given (below), bit 2 raw
//   length     kind 0: byte; kind 1: word; kind 2: byte, MaxArchiveDataLength
//              - 4 plus the byte modulo 8; kind 3: signed byte, added to the
//              old size of the replaced archive
//   data       the rest of the input, then filler, up to the data length
//
// A refusal must be the one the limits give, with the same excess, from
// the model's CheckReplacement and ReplaceArchive alike, and leave everything as it was.
// An accepted replacement must leave exactly the layout worked out in
// generatedrom.h, and the three steps the same image as the one call. A
// refused one is then forced through the model's RebuildArchives anyway, which must
// write nothing in the cases its last guard covers, and nothing outside the
// image in any case.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "directorymodel.h"
#include "fuzzsupport.h"
#include "generatedrom.h"
#include "rom/archiverepack.h"
#include "rom/romimage.h"

namespace {

using genrom::TImageBuffer;

constexpr uint8_t RawKind = 0x04;
constexpr int64_t NearLimitBelow = 4;
constexpr unsigned NearLimitRange = 8;

// The refusal the limits give, checked in the documented order.
onebyone::TReplaceCheck ExpectedCheck(const TImageBuffer& Buffer, const std::vector<TArchiveRecord>& Table, std::size_t Index,
                            std::size_t DataLength) {
  if (DataLength > MaxArchiveDataLength) {
    return {onebyone::TReplaceRefusal::DataTooLong, static_cast<int64_t>(DataLength - MaxArchiveDataLength)};
  }
  int64_t End = 0;
  if (Index >= Table.size() || !genrom::IsContiguous(Buffer, Table, End)) return {onebyone::TReplaceRefusal::NotContiguous, 0};
  onebyone::TReplaceCheck Check;
  genrom::EndProblem(Buffer, End - Table[Index].Size + genrom::StoredSize(DataLength), Check.Refusal, Check.Excess);
  return Check;
}

// Whether the one call's first problem is the model's refusal: an archive
// the table does not hold is the model's NotContiguous.
bool SameRefusal(const TRepackProblem& Problem, const onebyone::TReplaceCheck& Check, bool InTable) {
  switch (Check.Refusal) {
    case onebyone::TReplaceRefusal::None: return false;
    case onebyone::TReplaceRefusal::DataTooLong:
      return Problem.Refusal == TRepackRefusal::DataTooLong && Problem.Excess == Check.Excess;
    case onebyone::TReplaceRefusal::NotContiguous:
      return Problem.Refusal == (InTable ? TRepackRefusal::NotContiguous : TRepackRefusal::NoSuchArchive);
    case onebyone::TReplaceRefusal::PastImageEnd:
      return Problem.Refusal == TRepackRefusal::PastImageEnd && Problem.Excess == Check.Excess;
    case onebyone::TReplaceRefusal::PastOffsetRange:
      return Problem.Refusal == TRepackRefusal::PastOffsetRange && Problem.Excess == Check.Excess;
  }
  return false;
}

// Whether the model's RebuildArchives' last guard stops it, for the table after the record
// rule: the archives up to Index out of their slots, the run behind Index not
// contiguous in itself, or a copy reaching outside the image or the offsets.
bool GuardStops(const std::vector<TArchiveRecord>& Table, std::size_t Index, std::size_t ImageSize) {
  if (Index >= Table.size()) return true;
  int64_t Position = genrom::FirstArchiveOffset(Table.size());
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
  return NewEnd > Size - DirectoryBase || NewEnd > genrom::LargestOffset || OldRunStart > Size ||
         RunLength > Size - OldRunStart;
}

// A caller that ignores the refusal: the guard must hold where it promises
// to, and AddressSanitizer watches the rest.
void CheckForcedRebuild(TRomImage& Rom, const TImageBuffer& Buffer, const std::vector<TArchiveRecord>& Before,
                        std::size_t Index, const TBytes& NewData, bool IsRaw) {
  const auto Number = static_cast<uint16_t>(Index);
  onebyone::ApplyRecordRule(Rom, Number, NewData.size(), IsRaw);
  const bool Stops = GuardStops(Rom.Archives(), Index, Buffer.Size());
  const std::vector<TArchiveRecord> Set = Rom.Archives();
  onebyone::RebuildArchives(Rom, Number, NewData.data());
  FUZZ_CHECK(static_cast<std::size_t>(Rom.Size()) == Buffer.Size());
  if (!Stops) return;
  Rom.MutableArchives() = Before;
  genrom::CheckUnchanged(Rom, Buffer, Before);
  Rom.MutableArchives() = Set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  TFuzzInput Input(Data, Size);
  const genrom::TImageShape Shape = genrom::ReadImageShape(Input);
  const std::size_t Changeable = Shape.Count - Shape.FirstChangeable;
  const std::size_t Index = Shape.FirstChangeable + Input.Word() % (Changeable + 2);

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

  // One buffer for small images and one for huge ones, kept across runs.
  static TImageBuffer Small;
  static TImageBuffer Huge;
  TImageBuffer& Buffer = Shape.Huge ? Huge : Small;
  const uint64_t Seed = InputHash(Data, Size);
  Buffer.Build(Shape, Seed);
  const std::vector<TArchiveRecord> Expected = Buffer.Table();

  TRomImage Rom;
  Buffer.Lend(Rom);
  Rom.LoadArchives();
  const std::vector<TArchiveRecord> Before = Rom.Archives();
  FUZZ_CHECK(Before == Expected);

  if (RelativeToOldSize) DataLength = (Index < Before.size() ? Before[Index].Size : 0) + SizeDelta;
  DataLength = std::max<int64_t>(0, DataLength);
  static TBytes NewData;
  NewData.resize(static_cast<std::size_t>(DataLength));
  const std::span<const uint8_t> Given = Input.Rest();
  const std::size_t FromInput = std::min(Given.size(), NewData.size());
  std::copy_n(Given.begin(), FromInput, NewData.begin());
  Fill(std::span(NewData).subspan(FromInput), Seed + 1);

  const onebyone::TReplaceCheck Want = ExpectedCheck(Buffer, Before, Index, NewData.size());
  const onebyone::TReplaceCheck Check = onebyone::CheckReplacement(Rom, static_cast<uint16_t>(Index), NewData.size());
  FUZZ_CHECK(Check.Refusal == Want.Refusal);
  // A directory out of order has no excess to tell.
  if (Check.Refusal != onebyone::TReplaceRefusal::NotContiguous) FUZZ_CHECK(Check.Excess == Want.Excess);

  const TRepackOutcome Done = RepackArchive(Rom, static_cast<uint16_t>(Index), NewData, IsRaw);
  FUZZ_CHECK(Done.Fits() == Check.Fits());
  if (!Done.Fits()) FUZZ_CHECK(SameRefusal(Done.Problems.front(), Check, Index < Before.size()));
  if (Done.Fits()) {
    const genrom::TModelChange Change{Index, NewData, IsRaw};
    genrom::CheckLayout(Rom, Buffer, Before, std::span(&Change, 1));
    // The three steps give the same: undo by building again, then step.
    // Only small images, as a huge one would be built twice.
    if (!Shape.Huge) {
      static TBytes OneCall;
      OneCall.assign(Rom.Data() + DirectoryBase, Rom.Data() + Rom.Size());
      const std::vector<TArchiveRecord> OneCallTable = Rom.Archives();
      Buffer.Return(Rom);
      Buffer.Build(Shape, Seed);
      Buffer.Lend(Rom);
      Rom.LoadArchives();
      onebyone::ApplyRecordRule(Rom, static_cast<uint16_t>(Index), NewData.size(), IsRaw);
      onebyone::RebuildArchives(Rom, static_cast<uint16_t>(Index), NewData.data());
      FUZZ_CHECK(std::equal(OneCall.begin(), OneCall.end(), Rom.Data() + DirectoryBase));
      Rom.LoadArchives();
      for (std::size_t k = 0; k < Before.size(); ++k) {
        FUZZ_CHECK(Rom.Archives()[k].Offset == OneCallTable[k].Offset && Rom.Archives()[k].Size == OneCallTable[k].Size);
      }
    }
  } else {
    genrom::CheckUnchanged(Rom, Buffer, Before);
    CheckForcedRebuild(Rom, Buffer, Before, Index, NewData, IsRaw);
  }
  TImageBuffer::CheckPrefix(Rom);
  Buffer.Return(Rom);
  return 0;
}
