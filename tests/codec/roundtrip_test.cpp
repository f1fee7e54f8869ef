// Decompress(Compress(x)) == x over a table of data shapes and sizes up to the
// largest input, with the stream read exactly to its end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codecrun.h"
#include "sampledata.h"

using namespace codecrun;

namespace {

struct TShape {
  const char* Name;
  std::function<TBytes(std::size_t)> Make;
};

const std::vector<TShape>& Shapes() {
  static const std::vector<TShape> shapes = {
      {"zeros", [](std::size_t n) { return sample::Filled(n, 0x00); }},
      {"run61", [](std::size_t n) { return sample::Filled(n, 0x61); }},
      {"runs", [](std::size_t n) { return sample::Runs(n, 40, 11); }},
      {"period3", [](std::size_t n) { return sample::Periodic(n, 3, 12); }},
      {"period4097", [](std::size_t n) { return sample::Periodic(n, 4097, 13); }},
      {"random256", [](std::size_t n) { return sample::Random(n, 256, 14); }},
      {"random2", [](std::size_t n) { return sample::Random(n, 2, 15); }},
      {"text", [](std::size_t n) { return sample::Text(n, 16); }},
      {"mixed", [](std::size_t n) { return sample::Mixed(n, 17); }},
  };
  return shapes;
}

// Around the match lengths, the window size and the stream's limits.
const std::size_t Sizes[] = {1, 2, 3, 17, 18, 19, 100, 4095, 4096, 4097, 4100, 10000, 58251, 65535};

using TRoundTripCase = std::tuple<std::size_t, std::size_t>;  // shape index, size

class RoundTrip : public testing::TestWithParam<TRoundTripCase> {};

TEST_P(RoundTrip, GivesTheInputBack) {
  const auto& [shapeIndex, size] = GetParam();
  const TBytes data = Shapes()[shapeIndex].Make(size);

  const TCompressed packed = RunCompress(data, TMatchSearch::Fast);
  if (packed.Status == TCodecStatus::DestinationFull) {
    // Only an input above the always-fitting length may fail to fit.
    EXPECT_GT(size, MaxAlwaysFittingInput);
    EXPECT_EQ(packed.Result, 0);
    return;
  }
  ASSERT_EQ(packed.Status, TCodecStatus::Ok);
  ASSERT_LE(packed.Result, WorstCaseStreamLength(size));

  // Stored with its pad byte; decoded into exactly the unpacked size, so the
  // last reference's overrun has no room and is dropped.
  const TDecompressed unpacked = RunDecompress(WithPadByte(packed.Stream()), size);
  EXPECT_EQ(unpacked.Status, TCodecStatus::Ok);
  EXPECT_EQ(unpacked.Result, size);
  EXPECT_EQ(unpacked.Consumed, static_cast<int32_t>(MadeEven(packed.Result)));
  EXPECT_TRUE(unpacked.Buffer == data) << "decoded bytes differ from the input";
}

INSTANTIATE_TEST_SUITE_P(Codec, RoundTrip,
                         testing::Combine(testing::Range<std::size_t>(0, Shapes().size()), testing::ValuesIn(Sizes)),
                         [](const testing::TestParamInfo<TRoundTripCase>& Info) {
                           return std::string(Shapes()[std::get<0>(Info.param)].Name) + "_" +
                                  std::to_string(std::get<1>(Info.param));
                         });

}  // namespace
