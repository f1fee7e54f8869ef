// Replacing many archives of a generated directory at once (ReplaceArchives),
// as packing a folder does, against the same changes made one at a time.
//
// Input: the directory (generatedrom.h), then
//   changes    byte: how many, modulo MaxChanges + 1
//   per change index word: modulo count + 2 (so sometimes past the table, and
//              sometimes twice the same); huge: a tail archive, modulo tail + 2
//              kind byte: bits 0-1 how the data length is given (below), bit 2 raw
//              length: kind 0: byte; kind 1: word; kind 2: byte,
//              MaxArchiveDataLength - 4 plus the byte modulo 8; kind 3:
//              signed byte, added to the old size of the archive
//   data       the rest of the input, taken by each change in turn, then filler
//
// A refused batch must list exactly the problems the limits give (every data
// too long, every archive past the table or repeated, a table not contiguous,
// else the final end) and leave everything as it was; CheckArchiveChanges
// must say the same. An accepted batch must leave the layout worked out in
// generatedrom.h and, for small images, the image and table that the three
// steps of the tests' one-at-a-time model (CheckReplacement, ApplyRecordRule,
// RebuildArchives)
// leave when applied one change at a time in ascending order, in a copy of
// the image with room for every growth on the way, with the bytes behind the
// final end as they were.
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

constexpr unsigned MaxChanges = 12;
constexpr uint8_t RawKind = 0x04;
constexpr int64_t NearLimitBelow = 4;
constexpr unsigned NearLimitRange = 8;

struct TInputChange {
  std::size_t Index = 0;
  uint8_t Kind = 0;
  int64_t Length = 0;  // kind 3: the change in size
  TBytes Data;
};

// The problems ReplaceArchives must list, in its documented order.
std::vector<TRepackProblem> ExpectedProblems(const TImageBuffer& Buffer, const std::vector<TArchiveRecord>& Table,
                                             const std::vector<const TInputChange*>& Ordered) {
  std::vector<TRepackProblem> Problems;
  for (const TInputChange* Change : Ordered) {
    if (Change->Data.size() > MaxArchiveDataLength) {
      Problems.push_back({TRepackRefusal::DataTooLong, static_cast<uint16_t>(Change->Index),
                          static_cast<int64_t>(Change->Data.size() - MaxArchiveDataLength)});
    }
  }
  for (const TInputChange* Change : Ordered) {
    if (Change->Index >= Table.size()) {
      Problems.push_back({TRepackRefusal::NoSuchArchive, static_cast<uint16_t>(Change->Index), 0});
    }
  }
  for (std::size_t k = 1; k < Ordered.size(); ++k) {
    const bool First = k < 2 || Ordered[k - 2]->Index != Ordered[k]->Index;
    if (Ordered[k]->Index == Ordered[k - 1]->Index && First) {
      Problems.push_back({TRepackRefusal::RepeatedArchive, static_cast<uint16_t>(Ordered[k]->Index), 0});
    }
  }
  int64_t End = 0;
  if (!genrom::IsContiguous(Buffer, Table, End)) {
    Problems.push_back({TRepackRefusal::NotContiguous, 0, 0});
    return Problems;
  }
  if (!Problems.empty()) return Problems;
  for (const TInputChange* Change : Ordered) End += genrom::StoredSize(Change->Data.size()) - Table[Change->Index].Size;
  onebyone::TReplaceRefusal Refusal = onebyone::TReplaceRefusal::None;
  int64_t Excess = 0;
  if (genrom::EndProblem(Buffer, End, Refusal, Excess)) {
    Problems.push_back({Refusal == onebyone::TReplaceRefusal::PastImageEnd ? TRepackRefusal::PastImageEnd
                                                                 : TRepackRefusal::PastOffsetRange,
                        0, Excess});
  }
  return Problems;
}

// The changes one at a time through the model's three steps, in a copy of the
// archive area with room for every growth; the result must be the batch's.
void CheckOneAtATime(const TRomImage& Batch, const TImageBuffer& Buffer, const std::vector<TArchiveRecord>& Before,
                     const std::vector<const TInputChange*>& Ordered) {
  std::size_t Growth = 0;
  for (const TInputChange* Change : Ordered) Growth += Change->Data.size() + 1;
  TRomImage Model = genrom::RoomyModel(Buffer, Growth);
  FUZZ_CHECK(Model.Archives().size() == Before.size());
  for (const TInputChange* Change : Ordered) {
    const auto Index = static_cast<uint16_t>(Change->Index);
    FUZZ_CHECK(onebyone::CheckReplacement(Model, Index, Change->Data.size()).Fits());
    onebyone::ApplyRecordRule(Model, Index, Change->Data.size(), (Change->Kind & RawKind) != 0);
    onebyone::RebuildArchives(Model, Index, Change->Data.data());
  }
  // The archives and the directory up to the final end are the batch's.
  const TArchiveRecord* Last = Model.Archives().empty() ? nullptr : &Model.Archives().back();
  const std::size_t End = Last ? Last->Offset + Last->Size : dirmodel::WordPosition(1);
  FUZZ_CHECK(End <= static_cast<std::size_t>(Batch.Size()));
  FUZZ_CHECK(std::memcmp(Model.Data() + DirectoryBase, Batch.Data() + DirectoryBase, End - DirectoryBase) == 0);
  auto Next = Ordered.begin();
  genrom::CheckRecordsAsModel(Batch, Model, Before.size(), [&](std::size_t k) {
    const bool Changed = Next != Ordered.end() && (*Next)->Index == k;
    if (Changed) ++Next;
    return Changed;
  });
  genrom::ReturnRoomyModel(Model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  TFuzzInput Input(Data, Size);
  const genrom::TImageShape Shape = genrom::ReadImageShape(Input);
  const std::size_t Changeable = Shape.Count - Shape.FirstChangeable;

  static std::vector<TInputChange> Changes;
  Changes.resize(Input.Byte() % (MaxChanges + 1));
  for (TInputChange& Change : Changes) {
    Change.Index = Shape.FirstChangeable + Input.Word() % (Changeable + 2);
    Change.Kind = Input.Byte();
    switch (Change.Kind % 4) {
      case 0: Change.Length = Input.Byte(); break;
      case 1: Change.Length = Input.Word(); break;
      case 2: Change.Length = static_cast<int64_t>(MaxArchiveDataLength) - NearLimitBelow + Input.Byte() % NearLimitRange; break;
      default: Change.Length = static_cast<int8_t>(Input.Byte()); break;
    }
  }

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

  std::span<const uint8_t> Given = Input.Rest();
  for (std::size_t Number = 0; Number < Changes.size(); ++Number) {
    TInputChange& Change = Changes[Number];
    int64_t Length = Change.Length;
    if (Change.Kind % 4 == 3) Length += Change.Index < Before.size() ? Before[Change.Index].Size : 0;
    Change.Data.resize(static_cast<std::size_t>(std::max<int64_t>(0, Length)));
    const std::size_t FromInput = std::min(Given.size(), Change.Data.size());
    std::copy_n(Given.begin(), FromInput, Change.Data.begin());
    Given = Given.subspan(FromInput);
    Fill(std::span(Change.Data).subspan(FromInput), Seed + Number);
  }

  std::vector<const TInputChange*> Ordered;
  std::vector<TArchiveChange> Batch;
  for (const TInputChange& Change : Changes) {
    Ordered.push_back(&Change);
    Batch.push_back({static_cast<uint16_t>(Change.Index), Change.Data, (Change.Kind & RawKind) != 0});
  }
  std::stable_sort(Ordered.begin(), Ordered.end(),
                   [](const TInputChange* A, const TInputChange* B) { return A->Index < B->Index; });

  const std::vector<TRepackProblem> Want =
      Changes.empty() ? std::vector<TRepackProblem>{} : ExpectedProblems(Buffer, Before, Ordered);
  FUZZ_CHECK(CheckArchiveChanges(Rom, Batch).Problems == Want);
  const TRepackOutcome Outcome = ReplaceArchives(Rom, Batch);
  FUZZ_CHECK(Outcome.Problems == Want);

  if (Outcome.Fits() && !Changes.empty()) {
    if (!Shape.Huge) CheckOneAtATime(Rom, Buffer, Before, Ordered);
    std::vector<genrom::TModelChange> ModelChanges;
    for (const TInputChange* Change : Ordered) {
      ModelChanges.push_back({Change->Index, Change->Data, (Change->Kind & RawKind) != 0});
    }
    genrom::CheckLayout(Rom, Buffer, Before, ModelChanges);
  } else {
    genrom::CheckUnchanged(Rom, Buffer, Before);
  }
  TImageBuffer::CheckPrefix(Rom);
  Buffer.Return(Rom);
  return 0;
}
