// The batch replacement against the one-at-a-time replacement it must equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "rom/archiverepack.h"
#include "rom/romimage.h"
#include "samebytes.h"
#include "support/onebyonemodel.h"
#include "support/romimagebuilder.h"

namespace {

using romtest::ImageOf;
using romtest::ImageWithArchives;
using romtest::Loaded;
using romtest::SameBytes;
using romtest::TArchiveShape;

constexpr bool Raw = true;
constexpr bool Padded = true;
constexpr bool Compressed = false;

// A change as the tests write it: the data is made from its length and place.
struct TChangePlan {
  uint16_t Index;
  std::size_t Length;
  bool IsRaw;
};

std::vector<uint8_t> DataFor(const TChangePlan& Plan) {
  std::vector<uint8_t> Data(Plan.Length);
  for (std::size_t Byte = 0; Byte < Data.size(); ++Byte) {
    Data[Byte] = static_cast<uint8_t>(Byte * 0x35 + Plan.Index * 0x61 + 0x0B);
  }
  return Data;
}

// The data of every change, kept alive while TArchiveChange spans point into it.
struct TBatch {
  std::vector<std::vector<uint8_t>> Data;
  std::vector<TArchiveChange> Changes;

  explicit TBatch(const std::vector<TChangePlan>& Plans) {
    for (const TChangePlan& Plan : Plans) Data.push_back(DataFor(Plan));
    for (std::size_t Number = 0; Number < Plans.size(); ++Number) {
      Changes.push_back({Plans[Number].Index, Data[Number], Plans[Number].IsRaw});
    }
  }
};

// The replacements one at a time, in ascending archive order, through the
// three steps of the tests' one-at-a-time model. So that no step is refused on the way (only
// the final layout has to fit), they run in a copy of the image with room for
// every growth; then the image is cut back to its length and every byte behind
// the final end is put back as it was. Empty when the final layout does not fit.
std::optional<TRomImage> OneAtATime(const TRomImage& Original, std::vector<TChangePlan> Plans) {
  std::sort(Plans.begin(), Plans.end(), [](const auto& A, const auto& B) { return A.Index < B.Index; });
  std::size_t Growth = 0;
  for (const TChangePlan& Plan : Plans) Growth += Plan.Length + 1;
  std::vector<uint8_t> Roomy = ImageOf(Original);
  Roomy.resize(Roomy.size() + Growth);
  TRomImage Model = Loaded(Roomy);
  for (const TChangePlan& Plan : Plans) {
    const std::vector<uint8_t> Data = DataFor(Plan);
    if (!onebyone::CheckReplacement(Model, Plan.Index, Data.size()).Fits()) return std::nullopt;
    onebyone::ApplyRecordRule(Model, Plan.Index, Data.size(), Plan.IsRaw);
    onebyone::RebuildArchives(Model, Plan.Index, Data.data());
  }
  const int32_t EndWord = static_cast<int32_t>(DirectoryBase + 4 * Model.Archives().size());
  const uint32_t End = DirectoryBase + (Model.ReadBE32(EndWord) & EntryOffsetMask);
  if (End > static_cast<uint32_t>(Original.Size())) return std::nullopt;

  std::vector<uint8_t> Image = ImageOf(Model);
  const std::vector<uint8_t> Before = ImageOf(Original);
  Image.resize(Before.size());
  std::copy(Before.begin() + End, Before.end(), Image.begin() + End);
  TRomImage Result;
  Result.Assign(Image);
  Result.MutableArchives() = Model.Archives();
  return Result;
}

// The batch's image and table equal the model's, but for a changed archive's
// first word: the batch reads it from the final image, where the model read
// it at its own step (the two differ for an empty archive whose successor
// changes later).
void ExpectSameAsModel(const TRomImage& Batch, const TRomImage& Model, const std::vector<TChangePlan>& Plans) {
  const std::vector<uint8_t> Image = ImageOf(Batch);
  EXPECT_TRUE(SameBytes(Image, ImageOf(Model)));
  ASSERT_EQ(Batch.Archives().size(), Model.Archives().size());
  for (std::size_t Number = 0; Number < Batch.Archives().size(); ++Number) {
    TArchiveRecord Want = Model.Archives()[Number];
    const bool Changed =
        std::any_of(Plans.begin(), Plans.end(), [&](const TChangePlan& Plan) { return Plan.Index == Number; });
    if (Changed) Want.FirstWord = romtest::LE16At(Image, Want.Offset);
    EXPECT_EQ(Batch.Archives()[Number], Want) << "archive " << Number;
  }
}

struct TBatchCase {
  std::string Name;
  std::vector<TArchiveShape> Shapes;
  std::size_t TailRoom;
  std::vector<TChangePlan> Changes;
};

void PrintTo(const TBatchCase& Case, std::ostream* Out) { *Out << Case.Name; }

class BatchTest : public ::testing::TestWithParam<TBatchCase> {};

TEST_P(BatchTest, EqualsOneAtATime) {
  const TBatchCase& Case = GetParam();
  // Stray bits in entry words and the end word, so that their handling shows.
  std::vector<romtest::TStoredArchive> Archives = romtest::Generate(Case.Shapes);
  for (std::size_t Number = 0; Number < Archives.size(); Number += 3) Archives[Number].StrayBits = 0x81000000;
  const TRomImage Original = Loaded(ImageWithArchives(Archives, Case.TailRoom, 0xA5000000));
  const std::optional<TRomImage> Model = OneAtATime(Original, Case.Changes);
  ASSERT_TRUE(Model.has_value());

  TRomImage Rom = Original;
  const TBatch Batch(Case.Changes);
  ASSERT_TRUE(ReplaceArchives(Rom, Batch.Changes).Fits());
  ExpectSameAsModel(Rom, *Model, Case.Changes);
}

std::vector<TBatchCase> BatchCases() {
  const TArchiveShape Small{0x10};
  const std::vector<TArchiveShape> Mixed = {{0x20, Padded, Raw}, {0x10}, {0x08, Padded}, {0x06},
                                            {0x04, false, Raw},  {0x10}, {0x0E, Padded}, {0x30}};
  return {
      {"GrowthEverywhere", Mixed, 0x400, {{0, 0x41, Compressed}, {3, 0x100, Raw}, {7, 0x33, Compressed}}},
      {"ShrinkageEverywhere", Mixed, 0, {{0, 1, Raw}, {2, 0, Compressed}, {5, 3, Compressed}, {7, 0x10, Raw}}},
      {"GrowthThenShrinkage", Mixed, 0x20, {{1, 0x30, Compressed}, {2, 1, Raw}, {6, 0x40, Raw}, {7, 2, Compressed}}},
      {"ShrinkageThenGrowth", Mixed, 0x20, {{0, 2, Compressed}, {4, 0x11, Raw}, {6, 0, Raw}, {7, 0x50, Raw}}},
      {"NeighboursChanged", Mixed, 0x100, {{2, 0x21, Raw}, {3, 0, Compressed}, {4, 0x07, Compressed}}},
      {"EveryArchiveChanged", Mixed, 0x100,
       {{0, 5, Raw}, {1, 0x40, Compressed}, {2, 0, Raw}, {3, 0, Compressed}, {4, 0x19, Raw}, {5, 2, Raw},
        {6, 0x0F, Compressed}, {7, 0x80, Compressed}}},
      // Only the flags and the pad bytes change; nothing moves.
      {"SameStoredSizes", Mixed, 0, {{0, 0x1F, Compressed}, {2, 0x08, Raw}, {5, 0x0F, Raw}}},
      {"FirstArchiveOnly", Mixed, 0x40, {{0, 0x23, Compressed}}},
      {"LastArchiveOnly", Mixed, 0x40, {{7, 0x5F, Raw}}},
      {"LastArchiveEmptied", {Small, Small}, 0x10, {{0, 0x13, Raw}, {1, 0, Raw}}},
      {"OnlyArchive", {{0x0A, Padded}}, 0x20, {{0, 0x1C, Compressed}}},
      {"LargestData", {Small, Small, Small}, 0x10000, {{1, 65534, Compressed}, {2, 1, Raw}}},
      {"GivenInDescendingOrder", Mixed, 0x200, {{7, 0x21, Raw}, {4, 0x60, Compressed}, {1, 0, Raw}}},
      // In ascending order the first step needs 0x10 bytes the full image
      // only gets back from the second.
      {"IntermediateStepWouldOverflow", {Small, Small, {0x20}}, 0, {{0, 0x20, Compressed}, {2, 0x10, Raw}}},
  };
}

INSTANTIATE_TEST_SUITE_P(Layouts, BatchTest, ::testing::ValuesIn(BatchCases()),
                         [](const auto& Info) { return Info.param.Name; });

// Random directories and random sets of changes: accepted exactly when the
// final layout fits, and then equal to the model; refused with nothing changed.
TEST(BatchSweepTest, RandomBatchesEqualOneAtATime) {
  std::mt19937 Random(20261221);
  auto Below = [&](unsigned Limit) { return static_cast<unsigned>(Random() % Limit); };
  for (int Round = 0; Round < 300; ++Round) {
    SCOPED_TRACE("round " + std::to_string(Round));
    std::vector<TArchiveShape> Shapes(1 + Below(14));
    for (TArchiveShape& Shape : Shapes) {
      Shape.Padded = Below(3) == 0;
      Shape.Size = static_cast<uint16_t>(Below(0x60) * 2 + (Shape.Padded ? 2 : 0));
      Shape.Raw = Below(2) == 0;
    }
    std::vector<TChangePlan> Plans;
    for (std::size_t Index = 0; Index < Shapes.size(); ++Index) {
      if (Below(3) != 0) continue;
      Plans.push_back({static_cast<uint16_t>(Index), Below(4) == 0 ? 0 : Below(0x100), Below(2) == 0});
    }
    if (Below(4) == 0) std::shuffle(Plans.begin(), Plans.end(), Random);

    const TRomImage Original = Loaded(ImageWithArchives(romtest::Generate(Shapes), Below(0x180), 0x3C000000));
    const std::optional<TRomImage> Model = OneAtATime(Original, Plans);
    TRomImage Rom = Original;
    const TBatch Batch(Plans);
    const TRepackOutcome Outcome = ReplaceArchives(Rom, Batch.Changes);
    ASSERT_EQ(Outcome.Fits(), Model.has_value());
    if (Model) {
      ExpectSameAsModel(Rom, *Model, Plans);
    } else {
      ASSERT_EQ(Outcome.Problems.size(), 1u);
      EXPECT_EQ(Outcome.Problems[0].Refusal, TRepackRefusal::PastImageEnd);
      EXPECT_TRUE(SameBytes(ImageOf(Rom), ImageOf(Original)));
      EXPECT_EQ(Rom.Archives(), Original.Archives());
    }
  }
}

// Not even the directory words (stray bits, pad bytes) are rewritten.
TEST(BatchEdgeTest, EmptyBatchChangesNothing) {
  std::vector<romtest::TStoredArchive> Archives = romtest::Generate({{0x10, Padded}, {0x10}});
  Archives[0].StrayBits = 0x80000000;
  TRomImage Rom = Loaded(ImageWithArchives(Archives, 0x10));
  const std::vector<uint8_t> Before = ImageOf(Rom);
  EXPECT_TRUE(ReplaceArchives(Rom, {}).Fits());
  EXPECT_TRUE(SameBytes(ImageOf(Rom), Before));
}

// --- Refusals -------------------------------------------------------------

struct TBatchRefusalCase {
  std::string Name;
  std::vector<uint8_t> (*MakeImage)();
  std::vector<TChangePlan> Changes;
  std::vector<TRepackProblem> Problems;
};

void PrintTo(const TBatchRefusalCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Three archives of 0x10 with no room behind them.
std::vector<uint8_t> Full() { return ImageWithArchives(romtest::Generate({{0x10}, {0x10}, {0x10}}), 0); }
std::vector<uint8_t> Descending() { return romtest::ImageWithWords({0x10, 0x30, 0x20, 0x40}, 0x30080); }

// 256 archives ending at 0xFFFFFC, just below the 24-bit offset limit, with
// room behind them to 0x1000100, so that the offset limit binds first.
std::vector<uint8_t> NearOffsetLimit() {
  std::vector<TArchiveShape> Shapes(255, TArchiveShape{0xFFFE});
  Shapes.push_back({65014});
  return ImageWithArchives(romtest::Generate(Shapes), 0x104);
}

std::vector<TBatchRefusalCase> BatchRefusalCases() {
  using enum TRepackRefusal;
  return {
      {"EveryTooLongDataListed", Full, {{0, 65535, Raw}, {1, 4, Raw}, {2, 70000, Compressed}},
       {{DataTooLong, 0, 1}, {DataTooLong, 2, 70000 - 65534}}},
      {"NoSuchArchive", Full, {{1, 4, Raw}, {3, 4, Raw}, {9, 4, Raw}}, {{NoSuchArchive, 3, 0}, {NoSuchArchive, 9, 0}}},
      {"RepeatedArchiveNamedOnce", Full, {{2, 4, Raw}, {0, 4, Raw}, {2, 6, Raw}, {2, 8, Raw}},
       {{RepeatedArchive, 2, 0}}},
      {"NotContiguous", Descending, {{1, 4, Raw}}, {{NotContiguous, 0, 0}}},
      {"TooLongOnABrokenTable", Descending, {{0, 65535, Raw}, {2, 4, Raw}}, {{DataTooLong, 0, 1}, {NotContiguous, 0, 0}}},
      // Growths add up: 2 + 4 bytes past the image, the pad byte counted.
      {"GrowthsAddUpPastImageEnd", Full, {{0, 0x12, Raw}, {2, 0x13, Compressed}}, {{PastImageEnd, 0, 6}}},
      {"ShrinkageTooSmallToMakeRoom", Full, {{0, 0x20, Raw}, {1, 0x0E, Raw}, {2, 0x04, Raw}}, {{PastImageEnd, 0, 2}}},
      // 0xFFFFFC - 2 + 6 reaches 0x1000000, one byte past the largest offset.
      {"PastOffsetRange", NearOffsetLimit, {{0, 65532, Raw}, {255, 65020, Compressed}}, {{PastOffsetRange, 0, 1}}},
  };
}

class BatchRefusalTest : public ::testing::TestWithParam<TBatchRefusalCase> {};

TEST_P(BatchRefusalTest, ListsEveryProblemAndChangesNothing) {
  const TBatchRefusalCase& Case = GetParam();
  TRomImage Rom = Loaded(Case.MakeImage());
  const std::vector<uint8_t> ImageBefore = ImageOf(Rom);
  const std::vector<TArchiveRecord> TableBefore = Rom.Archives();

  const TBatch Batch(Case.Changes);
  EXPECT_EQ(ReplaceArchives(Rom, Batch.Changes).Problems, Case.Problems);
  EXPECT_TRUE(SameBytes(ImageOf(Rom), ImageBefore));
  EXPECT_EQ(Rom.Archives(), TableBefore);
}

INSTANTIATE_TEST_SUITE_P(Limits, BatchRefusalTest, ::testing::ValuesIn(BatchRefusalCases()),
                         [](const auto& Info) { return Info.param.Name; });

}  // namespace
