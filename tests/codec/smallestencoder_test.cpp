// The smallest stream: its length against a search over every parse of short
// inputs, against an independent longest-match parse of medium ones, never
// above the greedy stream, and always decoding back to exactly the data with
// nothing written past it. Also the greedy stream's length beyond the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/smallestencoder.h"
#include "codecrun.h"
#include "plainlongestmatch.h"
#include "sampledata.h"

using namespace codecrun;

namespace {

TBytes Text(const std::string& Chars) { return TBytes(Chars.begin(), Chars.end()); }

// Whether some window slot, before data position Pos, reproduces the Length
// bytes from Pos when copied the decoder's way. The window then holds the
// bytes produced so far, whatever items produced them, in a cleared window.
bool SomeSlotReproduces(const TBytes& Data, std::size_t Pos, std::size_t Length) {
  std::array<uint8_t, WindowSize> window{};
  for (std::size_t i = 0; i < Pos; ++i) window[i % WindowSize] = Data[i];
  for (std::size_t slot = 0; slot < WindowSize; ++slot) {
    std::array<uint8_t, WindowSize> copy = window;
    std::size_t i = 0;
    for (; i < Length; ++i) {
      const uint8_t c = copy[(slot + i) % WindowSize];
      if (c != Data[Pos + i]) break;
      copy[(Pos + i) % WindowSize] = c;
    }
    if (i == Length) return true;
  }
  return false;
}

// The fewest bits of items over every parse of the data: each sequence of a
// literal or a reference of 3 to 18 bytes, none past the end, is tried.
std::size_t FewestBitsOfAllParses(const TBytes& Data) {
  const std::size_t n = Data.size();
  std::vector<std::array<bool, MaxMatch + 1>> possible(n);
  for (std::size_t p = 0; p < n; ++p) {
    for (std::size_t length = MinMatch; length <= MaxMatch && p + length <= n; ++length) {
      possible[p][length] = SomeSlotReproduces(Data, p, length);
    }
  }
  std::size_t best = SIZE_MAX;
  const auto parse = [&](auto&& Self, std::size_t Pos, std::size_t Bits) -> void {
    if (Pos == n) {
      best = std::min(best, Bits);
      return;
    }
    Self(Self, Pos + 1, Bits + LiteralBits);
    for (std::size_t length = MinMatch; length <= MaxMatch && Pos + length <= n; ++length) {
      if (possible[Pos][length]) Self(Self, Pos + length, Bits + ReferenceBits);
    }
  };
  parse(parse, 0, 0);
  return best;
}

// The stream gives the data back, read to its end, with room for an overrun
// left untouched: no reference runs past the end.
void ExpectDecodesExactly(const TBytes& Stream, const TBytes& Data) {
  const TDecompressed got = RunDecompress(Stream, Data.size() + DecodeOverrun);
  EXPECT_EQ(got.Status, TCodecStatus::Ok);
  EXPECT_EQ(got.Result, Data.size());
  EXPECT_EQ(static_cast<std::size_t>(got.Consumed), MadeEven(Stream.size()));
  EXPECT_TRUE(got.Output() == Data);
  EXPECT_TRUE(std::all_of(got.Buffer.begin() + static_cast<std::ptrdiff_t>(Data.size()), got.Buffer.end(),
                          [](uint8_t b) { return b == Untouched; }))
      << "a reference ran past the end of the data";
}

struct TShortCase {
  const char* Name;
  TBytes Data;
};

void PrintTo(const TShortCase& Case, std::ostream* os) { *os << Case.Name; }

std::vector<TShortCase> ShortCases() {
  return {
      {"one_byte", Text("a")},
      {"three_equal_bytes", Text("aaa")},
      {"run_of_14", TBytes(14, 0x61)},
      {"zeros_from_the_cleared_window", TBytes(14, 0x00)},
      {"two_zero_bytes", TBytes(2, 0x00)},
      {"zeros_then_text", {0, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0}},
      {"text_between_zeros", {'a', 0, 0, 0, 'b', 'c', 0, 0, 0, 'a', 0, 0, 0, 'b'}},
      {"overlapping_copy", Text("abcabcabcabcab")},
      {"period_2", Text("abababababab")},
      {"no_match", Text("abcdefghijklmn")},
      {"nine_items", Text("abcdefghij")},
      {"match_cut_by_the_end", Text("abcdxabcdabc")},
      {"greedy_not_smallest", Text("bbaabbababba")},
  };
}

class SmallestShort : public testing::TestWithParam<TShortCase> {};

TEST_P(SmallestShort, IsTheShortestOfAllParses) {
  const TBytes& data = GetParam().Data;
  const TBytes stream = CompressSmallest(data);
  EXPECT_EQ(stream.size(), StreamLength(FewestBitsOfAllParses(data)));
  ExpectDecodesExactly(stream, data);
}

INSTANTIATE_TEST_SUITE_P(Codec, SmallestShort, testing::ValuesIn(ShortCases()),
                         [](const testing::TestParamInfo<TShortCase>& Info) { return Info.param.Name; });

TEST(SmallestShort, BeatsGreedyWhereGreedyIsNotOptimal) {
  const TBytes data = Text("bbaabbababba");
  EXPECT_LT(CompressSmallest(data).size(), GreedyStreamLength(data));
}

TEST(SmallestShort, EmptyDataIsTheSizeWordAlone) {
  EXPECT_EQ(CompressSmallest({}), (TBytes{0x00, 0x00}));
}

// Shapes for the larger inputs: long stretches of full matches broken
// here and there, which take the encoder's shortcut, and data with few or
// many short matches, which does not.
TBytes Shape(unsigned Kind, std::size_t Length, uint64_t Seed) {
  sample::TRandom rng(Seed);
  switch (Kind) {
    case 0: return sample::Random(Length, static_cast<unsigned>(1 + rng.Below(8)), Seed);
    case 1: return sample::Periodic(Length, 1 + rng.Below(40), Seed);
    case 2: return sample::Runs(Length, 1 + rng.Below(300), Seed);
    case 3: return sample::Text(Length, Seed);
    case 4: return sample::Mixed(Length, Seed);
    default: {
      // A pattern repeated with a byte changed now and then.
      TBytes data = sample::Periodic(Length, 1 + rng.Below(6), Seed);
      for (std::size_t i = 0; i < Length / 50; ++i) data[rng.Below(Length)] ^= 0x01;
      return data;
    }
  }
}
constexpr unsigned ShapeKinds = 6;

TEST(SmallestMedium, EqualsTheCheapestCoverOverLongestMatches) {
  sample::TRandom rng(20240715);
  for (int i = 0; i < 36; ++i) {
    const std::size_t length = rng.Below(10) < 6 ? rng.Below(400) : rng.Below(5000);
    const TBytes data = Shape(static_cast<unsigned>(i % ShapeKinds), length, rng.Next());
    SCOPED_TRACE("case " + std::to_string(i) + ", " + std::to_string(length) + " bytes");
    const TBytes stream = CompressSmallest(data);
    EXPECT_EQ(stream.size(), StreamLength(PlainFewestBits(data)));
    ExpectDecodesExactly(stream, data);
    if (HasFailure()) return;
  }
}

void ExpectNoLongerThanGreedyAndDecodes(const TBytes& Data) {
  const TBytes stream = CompressSmallest(Data);
  EXPECT_LE(stream.size(), GreedyStreamLength(Data));
  ExpectDecodesExactly(stream, Data);
}

TEST(SmallestLarge, NeverLongerThanGreedyOverASweepOfShapes) {
  sample::TRandom rng(20240716);
  for (int i = 0; i < 60; ++i) {
    const std::size_t length = 1 + rng.Below(MaxUnpackedSize);
    const TBytes data = Shape(static_cast<unsigned>(i % ShapeKinds), length, rng.Next());
    SCOPED_TRACE("case " + std::to_string(i) + ", " + std::to_string(length) + " bytes");
    ExpectNoLongerThanGreedyAndDecodes(data);
    if (HasFailure()) return;
  }
}

TEST(SmallestLarge, NeverLongerThanGreedyOnTheSampleData) {
  const std::vector<TBytes> inputs = {
      sample::Filled(MaxUnpackedSize, 0x00), sample::Random(MaxUnpackedSize, 2, 1),
      sample::Text(MaxUnpackedSize, 2),      sample::Mixed(MaxUnpackedSize, 3),
      sample::Mixed(4100, 4),                sample::Periodic(MaxUnpackedSize, 4097, 5),
      sample::WithoutMatches(MaxUnpackedSize),
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE("input " + std::to_string(i));
    ExpectNoLongerThanGreedyAndDecodes(inputs[i]);
  }
}

TEST(SmallestLarge, ReturnsTheWholeStreamBeyondTheLimit) {
  // No 3-byte match anywhere: every item a literal, 73729 bytes.
  const TBytes data = sample::WithoutMatches(MaxUnpackedSize);
  const TBytes stream = CompressSmallest(data);
  EXPECT_EQ(stream.size(), WorstCaseStreamLength(data.size()));
  ExpectDecodesExactly(stream, data);
}

TEST(SmallestLarge, RefusesDataLongerThanTheSizeWord) {
  const TBytes data(MaxUnpackedSize + 1, 0x00);
  EXPECT_THROW(CompressSmallest(data), std::length_error);
  EXPECT_THROW(GreedyStreamLength(data), std::length_error);
}

// --- The greedy stream's length ---------------------------------------

// Compress fits in exactly that many bytes and not one fewer.
TEST(GreedyLength, IsWhatCompressWritesWhereItFits) {
  sample::TRandom rng(20240717);
  for (int i = 0; i < 40; ++i) {
    const std::size_t length = 1 + rng.Below(MaxAlwaysFittingInput);
    const TBytes data = Shape(static_cast<unsigned>(i % ShapeKinds), length, rng.Next());
    SCOPED_TRACE("case " + std::to_string(i) + ", " + std::to_string(length) + " bytes");
    const std::size_t expected = GreedyStreamLength(data);
    const TCompressed exact = RunCompress(data, TMatchSearch::Fast, expected);
    EXPECT_EQ(exact.Status, TCodecStatus::Ok);
    EXPECT_EQ(exact.Result, expected);
    const TCompressed short1 = RunCompress(data, TMatchSearch::Fast, expected - 1);
    EXPECT_EQ(short1.Status, TCodecStatus::DestinationFull);
    if (HasFailure()) return;
  }
  EXPECT_EQ(GreedyStreamLength({}), 2u);  // the size word alone, as Compress gives
}

TEST(GreedyLength, CountsOnPastTheLimit) {
  // All literals: the worst case, 8192 bytes beyond the limit.
  const TBytes literals = sample::WithoutMatches(MaxUnpackedSize);
  EXPECT_EQ(GreedyStreamLength(literals), WorstCaseStreamLength(MaxUnpackedSize));
  EXPECT_EQ(RunCompress(literals, TMatchSearch::Fast).Status, TCodecStatus::DestinationFull);

  // The longest data that always fits, and one literal more, which misses
  // by one byte.
  const TBytes fits = sample::WithoutMatches(MaxAlwaysFittingInput);
  const TBytes misses = sample::WithoutMatches(MaxAlwaysFittingInput + 1);
  EXPECT_EQ(GreedyStreamLength(fits), MaxStreamLength);
  EXPECT_EQ(GreedyStreamLength(misses), MaxStreamLength + 1);
  EXPECT_EQ(RunCompress(misses, TMatchSearch::Fast).Status, TCodecStatus::DestinationFull);
}

// One encoding gives both: the stream where it fits (in room to spare or
// exactly), else the whole length with nothing written past the room.
TEST(GreedyLength, IntoGivesTheStreamOrTheWholeLength) {
  sample::TRandom rng(20261221);
  const struct {
    const char* Name;
    TBytes Data;
  } cases[] = {
      {"text", Shape(0, 3000, rng.Next())},
      {"longest that fits", sample::WithoutMatches(MaxAlwaysFittingInput)},
      {"one literal more", sample::WithoutMatches(MaxAlwaysFittingInput + 1)},
      {"every literal", sample::WithoutMatches(MaxUnpackedSize)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::size_t length = GreedyStreamLength(c.Data);
    const TCompressed compressed = RunCompress(c.Data, TMatchSearch::Fast);
    for (const std::size_t room : {WorstCaseStreamLength(c.Data.size()), length, std::size_t{100}}) {
      TBytes dst(room + 16, Untouched);
      EXPECT_EQ(GreedyStreamInto(c.Data, std::span(dst).first(room)), length);
      const bool whole = length <= std::min(room, MaxStreamLength);
      if (whole) {
        EXPECT_EQ(TBytes(dst.begin(), dst.begin() + static_cast<std::ptrdiff_t>(length)), compressed.Stream());
      }
      const std::size_t written = std::min({room, MaxStreamLength, whole ? length : room});
      EXPECT_TRUE(std::all_of(dst.begin() + static_cast<std::ptrdiff_t>(written), dst.end(),
                              [](uint8_t b) { return b == Untouched; }));
    }
  }
}

}  // namespace
