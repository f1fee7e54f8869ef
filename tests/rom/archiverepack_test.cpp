#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "rom/archiverepack.h"
#include "samebytes.h"
#include "support/onebyonemodel.h"
#include "support/romimagebuilder.h"
#include "rom/romimage.h"

namespace {

using romtest::ImageOf;
using romtest::ImageWithArchives;
using romtest::ImageWithWords;
using romtest::Loaded;
using romtest::SameBytes;
using romtest::TArchiveShape;
using romtest::TStoredArchive;
using onebyone::TReplaceCheck;
using onebyone::TReplaceRefusal;

constexpr bool Raw = true;
constexpr bool Padded = true;
constexpr bool Compressed = false;

// New data of Length bytes, different for each replacement of a sequence.
std::vector<uint8_t> NewData(std::size_t Length, std::size_t Seed) {
  std::vector<uint8_t> Data(Length);
  for (std::size_t Byte = 0; Byte < Length; ++Byte) Data[Byte] = static_cast<uint8_t>(Byte * 0x51 + Seed * 0x17 + 0x2C);
  return Data;
}

// The tests' one-at-a-time model: check, and only when it fits, set the
// record and rebuild.
TReplaceCheck Replace(TRomImage& Rom, uint16_t Index, const std::vector<uint8_t>& Data, bool IsRaw) {
  const TReplaceCheck Check = onebyone::CheckReplacement(Rom, Index, Data.size());
  if (Check.Fits()) {
    onebyone::ApplyRecordRule(Rom, Index, Data.size(), IsRaw);
    onebyone::RebuildArchives(Rom, Index, Data.data());
  }
  return Check;
}

// The first problem the one call reports, in the model's terms: an archive
// the table does not hold is the model's NotContiguous.
TReplaceCheck AsModelCheck(const TRepackOutcome& Outcome) {
  if (Outcome.Fits()) return {};
  const TRepackProblem& First = Outcome.Problems.front();
  switch (First.Refusal) {
    case TRepackRefusal::DataTooLong: return {TReplaceRefusal::DataTooLong, First.Excess};
    case TRepackRefusal::PastImageEnd: return {TReplaceRefusal::PastImageEnd, First.Excess};
    case TRepackRefusal::PastOffsetRange: return {TReplaceRefusal::PastOffsetRange, First.Excess};
    case TRepackRefusal::NoSuchArchive:
    case TRepackRefusal::RepeatedArchive:
    case TRepackRefusal::NotContiguous: break;
  }
  return {TReplaceRefusal::NotContiguous, 0};
}

// Loading the rebuilt image again must give the table held in memory.
void ExpectReloadMatches(const TRomImage& Rom, uint16_t Replaced, int32_t ExpectedTotal) {
  TRomImage Reloaded;
  Reloaded.Assign(ImageOf(Rom));
  EXPECT_EQ(Reloaded.LoadArchives(), ExpectedTotal);
  ASSERT_EQ(Reloaded.Archives().size(), Rom.Archives().size());
  for (std::size_t Number = 0; Number < Rom.Archives().size(); ++Number) {
    const TArchiveRecord& Held = Rom.Archives()[Number];
    const TArchiveRecord& Read = Reloaded.Archives()[Number];
    EXPECT_EQ(Read.Offset, Held.Offset) << "archive " << Number;
    EXPECT_EQ(Read.Size, Held.Size) << "archive " << Number;
    EXPECT_EQ(Read.IsRaw, Held.IsRaw) << "archive " << Number;
    EXPECT_EQ(Read.IsPadded, Held.IsPadded) << "archive " << Number;
  }
  EXPECT_EQ(Reloaded.Archives()[Replaced].FirstWord, Rom.Archives()[Replaced].FirstWord);
}

TEST(RebuildArchivesTest, WorkedExample) {
  std::vector<uint8_t> Original = ImageWithWords({0x00000010, 0x60000020, 0x00000030, 0x00000050}, 0x30080);
  romtest::Patch(Original, 0x30010, {0x34, 0x12});
  romtest::Patch(Original, 0x30020, {0x00, 0x80});
  romtest::Patch(Original, 0x30030, {0xCD, 0xAB});
  TRomImage Rom = Loaded(Original);

  std::vector<uint8_t> Stream = NewData(0x21, 0);
  Stream[0] = 0x21;
  Stream[1] = 0x00;
  ASSERT_TRUE(Replace(Rom, 1, Stream, Compressed).Fits());

  // Archive 0 stays, the 0x21 bytes and a pad byte fill 0x30020-0x30041,
  // archive 2's 32 bytes move up by 0x12, the rest of the image is untouched.
  std::vector<uint8_t> Expected = Original;
  const uint32_t Words[] = {0x00000010, 0x20000020, 0x00000042, 0x00000062};
  for (std::size_t Word = 0; Word < 4; ++Word) romtest::PutBE32(Expected, DirectoryBase + 4 * Word, Words[Word]);
  romtest::Patch(Expected, 0x30020, Stream);
  Expected[0x30041] = 0x00;
  romtest::Patch(Expected, 0x30042, std::vector<uint8_t>(Original.begin() + 0x30030, Original.begin() + 0x30050));
  EXPECT_TRUE(SameBytes(ImageOf(Rom), Expected));

  const std::vector<TArchiveRecord> Table = {{0x30010, 0x10, 0x1234, false, false},
                                             {0x30020, 0x22, 0x0021, false, Padded},
                                             {0x30042, 0x20, 0xABCD, false, false}};
  EXPECT_EQ(Rom.Archives(), Table);
  ExpectReloadMatches(Rom, 1, 82);
}

struct TReplacement {
  uint16_t Index;
  std::size_t Length;
  bool IsRaw;
};

struct TRepackCase {
  std::string Name;
  std::vector<TArchiveShape> Shapes;  // the archives before any replacement
  std::size_t TailRoom;               // image bytes behind the last archive
  uint32_t EndHighBits;               // bits 24-31 of the end word, to be kept
  std::vector<TReplacement> Replacements;
};

void PrintTo(const TRepackCase& Case, std::ostream* Out) { *Out << Case.Name; }

class RepackTest : public ::testing::TestWithParam<TRepackCase> {};

// Each replacement is checked against an image built afresh from the expected
// archive list: the new data (and a zero pad byte) in the replaced slot, every
// other archive's bytes with its pad byte zeroed, no stray entry bits, and
// everything behind the new end as it was before.
TEST_P(RepackTest, MovesArchivesIntactAndRewritesDirectory) {
  const TRepackCase& Case = GetParam();
  std::vector<TStoredArchive> Archives = romtest::Generate(Case.Shapes);
  std::vector<uint8_t> Expected = ImageWithArchives(Archives, Case.TailRoom, Case.EndHighBits);
  TRomImage Rom;
  Rom.Assign(Expected);
  int32_t Total = Rom.LoadArchives();
  // The same replacements through the one call, a batch of one.
  TRomImage Single = Rom;

  for (std::size_t Step = 0; Step < Case.Replacements.size(); ++Step) {
    const TReplacement& Replacement = Case.Replacements[Step];
    SCOPED_TRACE("replacement " + std::to_string(Step));
    const std::vector<uint8_t> Data = NewData(Replacement.Length, Step);
    ASSERT_TRUE(Replace(Rom, Replacement.Index, Data, Replacement.IsRaw).Fits());
    ASSERT_TRUE(RepackArchive(Single, Replacement.Index, Data, Replacement.IsRaw).Fits());

    TStoredArchive& Replaced = Archives[Replacement.Index];
    const bool Odd = Data.size() % 2 == 1;
    Total += static_cast<int32_t>(Data.size() + Odd) - static_cast<int32_t>(Replaced.Bytes.size());
    Replaced = {Data, Odd, Replacement.IsRaw, 0};
    if (Odd) Replaced.Bytes.push_back(0);
    for (TStoredArchive& Archive : Archives) {
      Archive.StrayBits = 0;
      if (Archive.Padded && !Archive.Bytes.empty()) Archive.Bytes.back() = 0;
    }
    romtest::LayOut(Expected, Archives, Case.EndHighBits);

    EXPECT_TRUE(SameBytes(ImageOf(Rom), Expected));
    EXPECT_TRUE(SameBytes(ImageOf(Single), Expected));
    EXPECT_EQ(Single.Archives(), Rom.Archives());
    const TArchiveRecord& Record = Rom.Archives()[Replacement.Index];
    EXPECT_EQ(std::size_t{Record.Size}, Data.size() + Odd);
    EXPECT_EQ(Record.IsPadded, Odd);
    EXPECT_EQ(Record.IsRaw, Replacement.IsRaw);
    EXPECT_EQ(Record.FirstWord, romtest::LE16At(Expected, Record.Offset));
    ExpectReloadMatches(Rom, Replacement.Index, Total);
  }
}

std::vector<TRepackCase> RepackCases() {
  const TArchiveShape Small{0x10};
  return {
      {"GrowsPastSeveralArchives",
       {{0x20, Padded, Raw}, {0x10}, {0x08, Padded}, {0x06}, {0x04, false, Raw}, {0x10}},
       0x400, 0, {{1, 0x300, Compressed}}},
      {"Shrinks", {{0x40}, {0x200, false, Raw}, {0x30, Padded}, {0x22}}, 0x10, 0, {{1, 0x21, Compressed}}},
      {"SameStoredSize", {Small, {0x20}, {0x10, Padded}}, 0, 0, {{1, 0x1F, Raw}}},
      {"LastArchiveGrows", {Small, {0x10, Padded}, {0x20}}, 0x200, 0xAB000000, {{2, 0x101, Compressed}}},
      {"LastArchiveShrinks", {Small, {0x10, Padded}, {0x20}}, 0, 0xAB000000, {{2, 4, Raw}}},
      {"FirstArchive", {{0x30, Padded}, Small, {0x10, Padded}}, 0x40, 0, {{0, 0x51, Compressed}}},
      {"OnlyArchive", {{0x0A, Padded}}, 0x20, 0, {{0, 0x1C, Compressed}}},
      {"OneByteRaw", {Small, Small, Small}, 0, 0, {{1, 1, Raw}}},
      // An empty archive's first word is the next archive's first two bytes,
      // or for the last archive the two bytes behind the end.
      {"EmptyData", {Small, Small, Small}, 0, 0, {{1, 0, Compressed}}},
      {"EmptyDataLastArchive", {Small, Small}, 0x10, 0, {{1, 0, Raw}}},
      {"LargestData", {Small, Small, Small}, 0x10000, 0, {{1, 65534, Compressed}}},
      {"FillsImageExactly", {Small, Small}, 0x20, 0, {{0, 0x30, Compressed}}},
      // No archive moves, yet every pad byte, before and behind, becomes 0.
      {"PadBytesZeroedEverywhere", {{0x12, Padded}, {0x0E, Padded, Raw}, {0x10}, {0x08, Padded}}, 0, 0,
       {{2, 0x10, Compressed}}},
      {"StrayBitsCleared",
       {{0x10, false, false, 0x80000000}, {0x10, Padded, Raw, 0x9F000000}, {0x10, false, Raw, 0x1F000000}},
       0x20, 0xFF000000, {{0, 0x12, Compressed}}},
      // The table stays in step with the image, so replacements can follow
      // one another without loading the directory again.
      {"SeveralInARow",
       {Small, {0x20, false, Raw}, {0x30, Padded}, Small},
       0x300, 0x5A000000, {{1, 0x41, Compressed}, {3, 3, Raw}, {0, 0, Raw}, {2, 0x100, Compressed}, {1, 2, Raw}}},
  };
}

INSTANTIATE_TEST_SUITE_P(Layouts, RepackTest, ::testing::ValuesIn(RepackCases()),
                         [](const auto& Info) { return Info.param.Name; });

// --- Refusals -------------------------------------------------------------

struct TRefusalCase {
  std::string Name;
  std::vector<uint8_t> (*MakeImage)();
  uint16_t Index;
  std::size_t Length;
  TReplaceRefusal Refusal;
  int64_t Excess;
};

void PrintTo(const TRefusalCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Three archives of 0x10 with no room behind them.
std::vector<uint8_t> Full() { return ImageWithArchives(romtest::Generate({{0x10}, {0x10}, {0x10}}), 0); }
std::vector<uint8_t> RoomFor0x20() { return ImageWithArchives(romtest::Generate({{0x10}, {0x10}}), 0x20); }

// 256 archives ending at 0xFFFFFC, just below the 24-bit offset limit: 255 of
// 0xFFFE behind a directory of 0x404 bytes, then one of 65014.
std::vector<TStoredArchive> NearOffsetLimit() {
  std::vector<TArchiveShape> Shapes(255, TArchiveShape{0xFFFE});
  Shapes.push_back({65014});
  return romtest::Generate(Shapes);
}
// Room behind them to 0x1000100, so that the offset limit binds before the image end.
std::vector<uint8_t> NearOffsetLimitLargeImage() { return ImageWithArchives(NearOffsetLimit(), 0x104); }
// Room behind them to exactly 0xFFFFFC, so that the image end binds first.
std::vector<uint8_t> NearOffsetLimitImageEnd() { return ImageWithArchives(NearOffsetLimit(), 0); }

std::vector<TRefusalCase> RefusalCases() {
  using enum TReplaceRefusal;
  return {
      {"DataOneByteTooLong", Full, 1, 65535, DataTooLong, 1},
      {"DataFarTooLong", Full, 1, 70000, DataTooLong, 70000 - 65534},
      {"DataTooLongComesFirst", [] { return ImageWithWords({0x10, 0x30, 0x20, 0x40}, 0x30080); }, 0, 65535,
       DataTooLong, 1},
      {"SameSizeInFullImage", Full, 1, 0x10, None, 0},
      {"PastImageEnd", Full, 1, 0x12, PastImageEnd, 2},
      {"PastImageEndCountsPadByte", Full, 1, 0x13, PastImageEnd, 4},
      {"FillsImageExactly", RoomFor0x20, 0, 0x30, None, 0},
      {"OneEvenStepPastImageEnd", RoomFor0x20, 0, 0x32, PastImageEnd, 2},
      {"LargestDataPastImageEnd", RoomFor0x20, 1, 65534, PastImageEnd, 65534 - 0x10 - 0x20},
      {"BelowOffsetLimit", NearOffsetLimitLargeImage, 255, 65016, None, 0},
      {"ReachesOffsetLimit", NearOffsetLimitLargeImage, 255, 65017, PastOffsetRange, 1},
      {"OffsetLimitTighterThanImageEnd", NearOffsetLimitLargeImage, 255, 65534, PastOffsetRange, 0x1000204 - 0xFFFFFF},
      {"ImageEndTighterThanOffsetLimit", NearOffsetLimitImageEnd, 255, 65534, PastImageEnd, 65534 - 65014},
      // Tables the layout would not reproduce.
      {"DescendingOffsets", [] { return ImageWithWords({0x10, 0x30, 0x20, 0x40}, 0x30080); }, 0, 4, NotContiguous,
       0},
      {"StepOf65536Inside", [] { return ImageWithWords({0x10, 0x20, 0x10030, 0x10040}, 0x40080); }, 0, 4,
       NotContiguous, 0},
      // The records look contiguous; only the end word shows the long step.
      {"StepOf65536ToEndWord", [] { return ImageWithWords({0x0C, 0x10, 0x10020}, 0x40040); }, 0, 4, NotContiguous,
       0},
      {"StepOfExactly65536", [] { return ImageWithWords({0x0C, 0x1000C, 0x1001C}, 0x40040); }, 1, 4, NotContiguous,
       0},
      {"Word0NotBehindEndWord", [] { return ImageWithWords({0x40010, 0x40020, 0x40030, 0x40040}, 0x70080); }, 0, 4,
       NotContiguous, 0},
      {"Word0BelowFour", [] { return ImageWithWords({2, 0x10, 0x20}, 0x30040); }, 0, 4, NotContiguous, 0},
      {"TableCutByImage", [] { return ImageWithWords({0x10, 0x20, 0x30, 0x50}, 0x3000C); }, 0, 4, NotContiguous, 0},
      {"EndBeyondImage", [] { return ImageWithWords({0x10, 0x20, 0x30, 0x100}, 0x30080); }, 0, 0x10, NotContiguous,
       0},
      {"NoSuchArchive", Full, 3, 4, NotContiguous, 0},
      {"NoImage", [] { return std::vector<uint8_t>(); }, 0, 4, NotContiguous, 0},
  };
}

class RefusalTest : public ::testing::TestWithParam<TRefusalCase> {};

TEST_P(RefusalTest, CheckComesBeforeAnyChange) {
  const TRefusalCase& Case = GetParam();
  TRomImage Rom = Loaded(Case.MakeImage());
  const std::vector<uint8_t> ImageBefore = ImageOf(Rom);
  const std::vector<TArchiveRecord> TableBefore = Rom.Archives();

  TRomImage Single = Rom;
  const TReplaceCheck Check = Replace(Rom, Case.Index, NewData(Case.Length, 0), Raw);
  EXPECT_EQ(Check.Refusal, Case.Refusal);
  EXPECT_EQ(Check.Excess, Case.Excess);
  if (!Check.Fits()) {
    EXPECT_TRUE(SameBytes(ImageOf(Rom), ImageBefore));
    EXPECT_EQ(Rom.Archives(), TableBefore);
  }

  // The one call gives the same answer, and leaves the same image either way.
  const TReplaceCheck SingleCheck = AsModelCheck(RepackArchive(Single, Case.Index, NewData(Case.Length, 0), Raw));
  EXPECT_EQ(SingleCheck.Refusal, Case.Refusal);
  EXPECT_EQ(SingleCheck.Excess, Case.Excess);
  EXPECT_TRUE(SameBytes(ImageOf(Single), ImageOf(Rom)));
}

INSTANTIATE_TEST_SUITE_P(Limits, RefusalTest, ::testing::ValuesIn(RefusalCases()),
                         [](const auto& Info) { return Info.param.Name; });

// The signed excess over the tightest limit: what a front end reports as the
// bytes to lose or to spare.
TEST(ChangesExcessTest, IsTheLargestExcessOrMinusTheRoomLeft) {
  const TRomImage Rom = Loaded(RoomFor0x20());
  const std::vector<uint8_t> Data = NewData(70000, 0);
  const auto Excess = [&](uint16_t Index, std::size_t Length) {
    const TArchiveChange Change{Index, std::span(Data).first(Length), Raw};
    return ChangesExcess(Rom, std::span(&Change, 1));
  };
  EXPECT_EQ(Excess(0, 0x10), -0x20);             // same size: the room behind the archives
  EXPECT_EQ(Excess(0, 0x2F), 0);                 // padded to 0x30: it fills the image
  EXPECT_EQ(Excess(1, 0x34), 4);                 // past the image end
  EXPECT_EQ(Excess(1, 70000), 70000 - 0x10 - 0x20);  // the end binds harder than the data length
  EXPECT_EQ(Excess(2, 4), std::nullopt);         // no such archive
  const TArchiveChange Twice[] = {{0, std::span(Data).first(4), Raw}, {0, std::span(Data).first(4), Raw}};
  EXPECT_EQ(ChangesExcess(Rom, Twice), std::nullopt);
  EXPECT_EQ(ChangesExcess(Loaded(ImageWithWords({0x10, 0x30, 0x20, 0x40}, 0x30080)), {}), std::nullopt);
}

// Memory safety does not rest on the caller alone: a record set for data that
// cannot fit, rebuilt without asking first, leaves the image as it was.
TEST(RebuildArchivesTest, WritesNothingWhenCopiesWouldLeaveImage) {
  TRomImage Rom = Loaded(Full());
  const std::vector<uint8_t> Before = ImageOf(Rom);
  const std::vector<uint8_t> Data = NewData(0x40, 0);

  onebyone::ApplyRecordRule(Rom, 1, Data.size(), Compressed);
  onebyone::RebuildArchives(Rom, 1, Data.data());
  EXPECT_TRUE(SameBytes(ImageOf(Rom), Before));

  onebyone::RebuildArchives(Rom, 3, Data.data());
  EXPECT_TRUE(SameBytes(ImageOf(Rom), Before));
}

}  // namespace
