// The fast match search against the exhaustive one: the same stream, byte
// for byte, on a table of data shapes chosen for the tie rules (equal lengths
// at many distances, full-length matches, the cleared window's zero bytes,
// the window's wrap, the lookahead cut at the end) and on a seeded sweep.
// Sizes are kept where the exhaustive search stays quick: it examines every
// slot for each item of data with few long matches.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codecrun.h"
#include "sampledata.h"

using namespace codecrun;

namespace {

struct TShapeCase {
  std::string Name;
  TBytes Data;
};

void PrintTo(const TShapeCase& Case, std::ostream* os) { *os << Case.Name << " (" << Case.Data.size() << " bytes)"; }

// Mostly zero bytes with others strewn in: the zero bytes in front of the
// input then tie with the input's own.
TBytes Sparse(std::size_t Len, uint64_t Seed) {
  sample::TRandom rng(Seed);
  TBytes out(Len, 0x00);
  for (auto& b : out) {
    if (rng.Below(6) == 0) b = static_cast<uint8_t>(1 + rng.Below(3));
  }
  return out;
}

// Pieces copied from earlier at all distances around the window's size, some
// with one byte changed, between short random and constant stretches: many
// matches of equal length at different distances.
TBytes Patchwork(std::size_t Len, uint64_t Seed) {
  sample::TRandom rng(Seed);
  TBytes out;
  out.reserve(Len + 64);
  const unsigned alphabet = rng.Below(2) == 0 ? 4 : 256;
  while (out.size() < Len) {
    const std::size_t piece = 1 + rng.Below(40);
    switch (rng.Below(4)) {
      case 0:
        for (std::size_t i = 0; i < piece; ++i) out.push_back(static_cast<uint8_t>(rng.Below(alphabet)));
        break;
      case 1:
        out.insert(out.end(), piece, static_cast<uint8_t>(rng.Below(2) * 0x61));
        break;
      default: {
        if (out.empty()) break;
        // Distances up to a little beyond the window, clustered at its edge.
        const std::size_t distance =
            rng.Below(3) == 0 ? WindowSize - 20 + rng.Below(40) : 1 + rng.Below(std::min<std::size_t>(out.size(), 5000));
        if (distance > out.size()) break;
        const std::size_t from = out.size() - distance;
        for (std::size_t i = 0; i < piece; ++i) out.push_back(out[from + i]);  // may overlap, like a reference
        if (rng.Below(3) == 0) out.back() ^= 0x01;
        break;
      }
    }
  }
  out.resize(Len);
  return out;
}

std::vector<TShapeCase> ShapeCases() {
  std::vector<TShapeCase> cases = {
      {"alphabet1_zeros", sample::Filled(MaxUnpackedSize, 0x00)},
      {"alphabet1_61", sample::Filled(MaxUnpackedSize, 0x61)},
      {"alphabet2", sample::Random(MaxUnpackedSize, 2, 21)},
      {"alphabet2_short", sample::Random(5000, 2, 22)},
      {"alphabet4", sample::Random(20000, 4, 23)},
      {"alphabet16", sample::Random(12000, 16, 24)},
      {"alphabet256", sample::Random(9000, 256, 25)},
      {"runs", sample::Runs(MaxUnpackedSize, 40, 26)},
      {"runs_long", sample::Runs(30000, 300, 27)},
      {"sparse_zeros", Sparse(12000, 28)},
      {"text", sample::Text(MaxUnpackedSize, 29)},
      {"mixed4100", sample::Mixed(4100, 30)},
      {"mixed", sample::Mixed(30000, 31)},
      {"patchwork", Patchwork(30000, 32)},
      // 58252 bytes without a match: both searches find the stream too long.
      {"does_not_fit", sample::WithoutMatches(MaxAlwaysFittingInput + 1)},
  };
  for (std::size_t period : {1u, 2u, 3u, 17u, 18u, 19u, 36u, 4095u, 4096u, 4097u}) {
    const std::size_t size = period >= 4095 ? 12000 : 30000;
    cases.push_back({"period" + std::to_string(period), sample::Periodic(size, period, 40 + period)});
  }
  // Every length up to a few full matches, and the lookahead cut at every
  // point of the last one: runs, a period of 3 and repeated text.
  for (std::size_t length = 0; length <= 60; ++length) {
    const std::string n = std::to_string(length);
    cases.push_back({"len" + n + "_run", sample::Filled(length, 0x61)});
    cases.push_back({"len" + n + "_zeros", sample::Filled(length, 0x00)});
    cases.push_back({"len" + n + "_period3", sample::Periodic(length, 3, 7)});
    cases.push_back({"len" + n + "_text", sample::Text(length, 8)});
  }
  // A few zero bytes in data without repeats, just before the window is
  // first full: they tie with the slots still cleared.
  for (std::size_t at : {4088u, 4090u, 4091u, 4092u, 4093u, 4094u, 4095u}) {
    TBytes data = sample::Random(4200, 256, 50 + at);
    std::fill_n(data.begin() + static_cast<std::ptrdiff_t>(at), 3, 0x00);
    cases.push_back({"zeros_at" + std::to_string(at), std::move(data)});
  }
  // Tails cut inside a match at the window's wrap.
  for (std::size_t length : {4095u, 4096u, 4097u, 4113u, 4114u, 4115u, 8191u, 8192u, 8193u}) {
    cases.push_back({"wrap" + std::to_string(length), sample::Periodic(length, 4096, 9)});
  }
  return cases;
}

// Where two streams first differ, for a readable failure.
std::string Mismatch(const TBytes& Fast, const TBytes& Exhaustive) {
  const std::size_t common = std::min(Fast.size(), Exhaustive.size());
  std::size_t i = 0;
  while (i < common && Fast[i] == Exhaustive[i]) ++i;
  return "streams of " + std::to_string(Fast.size()) + " and " + std::to_string(Exhaustive.size()) +
         " bytes first differ at byte " + std::to_string(i);
}

void ExpectSameStream(const TBytes& Data) {
  const TCompressed fast = RunCompress(Data, TMatchSearch::Fast);
  const TCompressed exhaustive = RunCompress(Data, TMatchSearch::Exhaustive);
  EXPECT_EQ(fast.Status, exhaustive.Status);
  EXPECT_EQ(fast.Result, exhaustive.Result);
  EXPECT_TRUE(fast.Buffer == exhaustive.Buffer) << Mismatch(fast.Buffer, exhaustive.Buffer);
}

class FastSearch : public testing::TestWithParam<TShapeCase> {};

TEST_P(FastSearch, GivesTheExhaustiveStream) { ExpectSameStream(GetParam().Data); }

INSTANTIATE_TEST_SUITE_P(Codec, FastSearch, testing::ValuesIn(ShapeCases()),
                         [](const testing::TestParamInfo<TShapeCase>& Info) { return Info.param.Name; });

// Random shapes, lengths and seeds; mostly short inputs, where the cleared
// window's zero bytes and the end of the input are never far away.
TEST(FastSearchSweep, GivesTheExhaustiveStreamOnSeededInputs) {
  sample::TRandom rng(20240601);
  for (int i = 0; i < 400; ++i) {
    const uint64_t seed = rng.Next();
    const std::size_t length = rng.Below(10) < 7 ? rng.Below(300) : rng.Below(6000);
    TBytes data;
    switch (rng.Below(6)) {
      case 0: data = sample::Random(length, static_cast<unsigned>(1 + rng.Below(8)), seed); break;
      case 1: data = sample::Periodic(length, 1 + rng.Below(40), seed); break;
      case 2: data = sample::Runs(length, 1 + rng.Below(30), seed); break;
      case 3: data = Sparse(length, seed); break;
      case 4: data = sample::Text(length, seed); break;
      default: data = Patchwork(length, seed); break;
    }
    SCOPED_TRACE("case " + std::to_string(i) + ", " + std::to_string(length) + " bytes");
    ExpectSameStream(data);
    if (HasFailure()) return;
  }
}

// The greedy streams of text as this encoder has always made them, kept as
// the stream's length and FNV-1a digest: work on the fast search for text's
// sake must leave them byte for byte as they were. The inputs run one after
// the other, as the chains carry over from one Compress to the next.
uint64_t Fnv1a(const TBytes& Bytes) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (uint8_t b : Bytes) hash = (hash ^ b) * 0x100000001B3ull;
  return hash;
}

TEST(FastSearchText, KeepsTheStreamsItAlwaysMade) {
  struct TTextCase {
    std::size_t Length;
    uint64_t Seed;
    uint16_t StreamLength;
    uint64_t Digest;
  };
  const TTextCase cases[] = {
      {65535, 3, 28511, 0x4ea5da5e7fb9258bull},   {65535, 101, 28556, 0xfbd771513a375636ull},
      {58251, 102, 25483, 0x7aa1c22c5565c250ull}, {20000, 103, 8967, 0x3fd0593de2eb2deeull},
      {4097, 104, 2118, 0xc4c4bf59d3f2606full},   {1000, 105, 661, 0x699adf0c39136cc9ull},
  };
  for (const TTextCase& c : cases) {
    SCOPED_TRACE("text of " + std::to_string(c.Length) + " bytes, seed " + std::to_string(c.Seed));
    const TCompressed fast = RunCompress(sample::Text(c.Length, c.Seed), TMatchSearch::Fast);
    ASSERT_EQ(fast.Result, c.StreamLength);
    EXPECT_EQ(Fnv1a(fast.Stream()), c.Digest);
  }
}

}  // namespace
