// IPS: how differences become records (merged, split, runs), the "EOF"
// offset, the 16 MiB limit, and a damaged or hostile patch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patch/ipspatch.h"
#include "patchimages.h"

using namespace patchtest;

namespace {

// Checks the IPS patches that the creator emits and the answers the applier gives to handmade
// ones. Creation tests take the patch from CreatedAndApplied, then compare its bytes or pass it to
// Records, which turns it back into offsets, lengths and kinds without using the applier. Apply
// tests go the other way: Ips wraps raw record bytes in header and end marker, and ApplyIpsPatch
// must return the expected bytes or a specific refusal.
struct TRecord {
  std::size_t Offset;
  std::size_t Length;  // bytes written
  bool IsRun;
};

// The records of a well-formed patch, read independently of the applier.
std::vector<TRecord> Records(const TBytes& Patch) {
  std::vector<TRecord> List;
  // Skips the five bytes of "PATCH", which are not checked here.
  std::size_t Position = 5;
  // Reads a big-endian number and moves Position past it; at() throws if the patch ends too early.
  auto Big = [&](std::size_t Bytes) {
    std::size_t Value = 0;
    while (Bytes-- > 0) Value = Value << 8 | Patch.at(Position++);
    return Value;
  };
  // The end is found by size, not by looking for "EOF": more than three bytes left means another
  // record. A record wrongly placed at the offset that spells "EOF" therefore still shows up in
  // the list.
  while (Patch.size() - Position > 3) {
    const std::size_t Offset = Big(3);
    const std::size_t Length = Big(2);
    if (Length == 0) {
      // A zero length marks a run: Big(2) reads its real length, and the increment below skips the
      // single fill byte.
      List.push_back({Offset, Big(2), true});
      ++Position;
    } else {
      List.push_back({Offset, Length, false});
      Position += Length;
    }
  }
  EXPECT_EQ(TBytes(Patch.begin() + static_cast<std::ptrdiff_t>(Position), Patch.end()), Text("EOF"));
  return List;
}

TBytes Ips(const TBytes& Records) { return Text("PATCH") + Records + Text("EOF"); }

TEST(IpsCreate, GoldenRecordAndUnchangedImage) {
  const TBytes Source(16, 0);
  TBytes Target = Source;
  Target[2] = 0x11;
  Target[4] = 0x22;
  // One record from offset 2, length 3: the equal byte between is cheaper
  // than a second header.
  EXPECT_EQ(CreatedAndApplied(TPatchFormat::Ips, Source, Target),
            Ips({0x00, 0x00, 0x02, 0x00, 0x03, 0x11, 0x00, 0x22}));
  EXPECT_EQ(CreatedAndApplied(TPatchFormat::Ips, Source, Source), Text("PATCHEOF"));
}

TEST(IpsCreate, GapsOfFiveEqualBytesSplitRecords) {
  const TBytes Source(32, 0);
  // With a gap of 4, one record takes 5 + 6 = 11 bytes and two take 6 + 6 = 12, so they merge.
  // With a gap of 5 both ways cost 12, and the tie goes to two records.
  for (const auto& [Gap, Count] : {std::pair{4, 1u}, std::pair{5, 2u}}) {
    TBytes Target = Source;
    Target[3] = 1;
    Target[3 + 1 + static_cast<std::size_t>(Gap)] = 2;
    EXPECT_EQ(Records(CreatedAndApplied(TPatchFormat::Ips, Source, Target)).size(), Count) << Gap;
  }
}

TEST(IpsCreate, RunsGetARecordWhereTheyPay) {
  // A run costs 8 bytes, and one inside a literal record the 5 of the header
  // it splits off too.
  const struct {
    const char* Name;
    TBytes Changed;   // written from offset 10 over zeros
    std::string Kinds;  // L literal record, R run record
  } Cases[] = {
      {"run alone", TBytes(4, 0xAA), "R"},
      {"short run alone", TBytes(3, 0xAA), "L"},
      {"run at the start", TBytes(9, 0xAA) + TBytes{1}, "RL"},
      {"short run at the start", TBytes(8, 0xAA) + TBytes{1}, "L"},
      {"run at the end", TBytes{1} + TBytes(9, 0xAA), "LR"},
      {"run in the middle", TBytes{1} + TBytes(14, 0xAA) + TBytes{2}, "LRL"},
      {"short run in the middle", TBytes{1} + TBytes(13, 0xAA) + TBytes{2}, "L"},
  };
  const TBytes Source(64, 0);
  for (const auto& Case : Cases) {
    TBytes Target = Source;
    std::copy(Case.Changed.begin(), Case.Changed.end(), Target.begin() + 10);
    std::string Kinds;
    for (const TRecord& Record : Records(CreatedAndApplied(TPatchFormat::Ips, Source, Target))) {
      Kinds += Record.IsRun ? 'R' : 'L';
    }
    EXPECT_EQ(Kinds, Case.Kinds) << Case.Name;
  }
}

TEST(IpsCreate, LongRegionsAndRunsAreSplitAt65535) {
  const TBytes Source(200000, 0);
  TBytes Target = Source;
  // Both 70000-byte regions exceed what a two-byte length field can hold, one as literal noise and
  // the other as a run, so each needs at least two records.
  const TBytes Noise = RandomBytes(70000, 1);
  std::copy(Noise.begin(), Noise.end(), Target.begin() + 100);
  std::fill(Target.begin() + 100000, Target.begin() + 170000, 0x33);
  for (const TRecord& Record : Records(CreatedAndApplied(TPatchFormat::Ips, Source, Target))) {
    EXPECT_LE(Record.Length, 0xFFFFu);
  }
}

TEST(IpsCreate, NoRecordStartsAtTheEofOffset) {
  const std::size_t Eof = ips::EofOffset;
  const TBytes Source(Eof + 64, 0);
  // The last two cases begin 65535 bytes before the forbidden offset, so a first record of full
  // length would end exactly there and the next would start on it.
  const struct {
    const char* Name;
    std::size_t Begin;
    TBytes Changed;
  } Cases[] = {
      {"one byte", Eof, {0x11}},
      {"a run", Eof, TBytes(40, 0x11)},
      {"a literal split by the length limit", Eof - 0xFFFF, RandomBytes(0xFFFF + 10, 2)},
      {"a run split by the length limit", Eof - 0xFFFF, TBytes(0xFFFF + 10, 0x22)},
  };
  for (const auto& Case : Cases) {
    TBytes Target = Source;
    std::copy(Case.Changed.begin(), Case.Changed.end(), Target.begin() + static_cast<std::ptrdiff_t>(Case.Begin));
    for (const TRecord& Record : Records(CreatedAndApplied(TPatchFormat::Ips, Source, Target))) {
      EXPECT_NE(Record.Offset, Eof) << Case.Name;
    }
  }
}

TEST(IpsCreate, SixteenMebibytesIsTheLimit) {
  // Offsets have three bytes, so 0xFFFFFF, the last index of an image this long, is the highest
  // one a record can name.
  const std::size_t Limit = std::size_t{1} << 24;
  TBytes Source(Limit, 0);
  TBytes Target = Source;
  Target.back() = 1;
  EXPECT_EQ(Records(CreatedAndApplied(TPatchFormat::Ips, Source, Target)).at(0).Offset, Limit - 1);

  Source.push_back(0);
  Target.push_back(2);
  // One byte more is refused; Size reports the length of the image and Limit the most that is
  // allowed.
  const TPatchOutcome TooLarge = CreateIpsPatch(Source, Target);
  EXPECT_EQ(TooLarge.Refusal, TPatchRefusal::TooLargeForIps);
  EXPECT_EQ(TooLarge.Size, Limit + 1);
  EXPECT_EQ(TooLarge.Limit, Limit);
  EXPECT_TRUE(TooLarge.Bytes.empty());
}

TEST(IpsCreate, LongerTargetsGrowShorterOnesAreRefused) {
  const TBytes Short = RandomBytes(100, 3);
  TBytes Long = Short;
  Long.resize(150, 0);  // zeros past the end: the applier fills a gap with them too
  Long[149] = 7;
  CreatedAndApplied(TPatchFormat::Ips, Short, Long);
  CreatedAndApplied(TPatchFormat::Ips, {}, Long);

  const TPatchOutcome Shrinks = CreateIpsPatch(Long, Short);
  EXPECT_EQ(Shrinks.Refusal, TPatchRefusal::ShrinksForIps);
  // For this refusal Size is the target's length and Limit the source's, which the target must not
  // fall below.
  EXPECT_EQ(Shrinks.Size, 100u);
  EXPECT_EQ(Shrinks.Limit, 150u);
}

TEST(IpsApply, RunsAndRecordsPastTheEnd) {
  // A run of three 'r' at 1, then 'z' at 5: the gap at 3 and 4 reads as zeros.
  const TBytes Patch = Ips({0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 'r', 0x00, 0x00, 0x05, 0x00, 0x01, 'z'});
  // The run covers 1 to 3, overwriting "bc" and growing the image by one; only index 4 is left for
  // the zero fill.
  const TPatchApplied Applied = ApplyIpsPatch(Patch, Text("abc"));
  ASSERT_TRUE(Applied.Applied());
  EXPECT_EQ(Applied.Bytes, (TBytes{'a', 'r', 'r', 'r', 0, 'z'}));
}

TEST(IpsApply, DamagedPatchesAreRefused) {
  using R = TPatchApplyRefusal;
  const TBytes Source = Text("abcdefgh");
  const TBytes Record = {0x00, 0x00, 0x02, 0x00, 0x02, 'x', 'y'};
  EXPECT_EQ(ApplyIpsPatch(Ips(Record) + TBytes{0}, Source).Refusal, R::TrailingData);
  EXPECT_EQ(ApplyIpsPatch(Text("PATCX") + Record + Text("EOF"), Source).Refusal, R::UnknownFormat);
  // The last argument caps the result: a byte written at offset 10 makes 11. The next check shows
  // the cap also counts a source that no record changes, 8 bytes against 7.
  EXPECT_EQ(ApplyIpsPatch(Ips({0x00, 0x00, 0x0A, 0x00, 0x01, 'x'}), Source, 10).Refusal, R::TargetTooLarge);
  EXPECT_EQ(ApplyIpsPatch(Ips({}), Source, 7).Refusal, R::TargetTooLarge);
  // A record at 0x454F46 reads as the end, and its bytes then trail it.
  EXPECT_EQ(ApplyIpsPatch(Ips({0x45, 0x4F, 0x46, 0x00, 0x01, 'x'}), Source).Refusal, R::TrailingData);

  const TBytes Patch = Ips(Record + TBytes{0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x04, 'r'});
  ASSERT_TRUE(ApplyIpsPatch(Patch, Source).Applied());
  // Tries each proper prefix. Below five bytes the header itself is incomplete, so the format is
  // unknown; from there on, even a cut between records or inside "EOF" counts as truncated.
  for (std::size_t Length = 0; Length < Patch.size(); ++Length) {
    const TPatchApplied Cut = ApplyIpsPatch(TBytes(Patch.begin(), Patch.begin() + static_cast<std::ptrdiff_t>(Length)), Source);
    EXPECT_EQ(Cut.Refusal, Length < 5 ? R::UnknownFormat : R::Truncated) << Length;
  }
}

}  // namespace
