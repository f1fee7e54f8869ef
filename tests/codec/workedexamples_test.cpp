// Golden streams, byte for byte, each with its decoding. One table: the rows
// from the compressor are checked in both directions and with both match
// searches, the decoder-only rows (streams the compressor would not make) in
// the decoding direction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecrun.h"

using namespace codecrun;

namespace {

struct TWorkedExample {
  std::string Name;
  TBytes Data;                  // the unpacked bytes
  TBytes Stream;                // the whole stream; or only its last bytes when StreamLength is larger
  std::size_t StreamLength = 0;
  bool FromCompressor = false;  // Compress(Data) gives this stream
  TBytes Written;               // all that Decompress writes, the last reference's overrun included; empty: Data
};

void PrintTo(const TWorkedExample& Row, std::ostream* os) { *os << Row.Name; }

TBytes Text(const std::string& s) { return TBytes(s.begin(), s.end()); }
TBytes Repeat(std::size_t n, uint8_t b) { return TBytes(n, b); }

TWorkedExample Encoded(std::string Name, TBytes Data, TBytes Stream) {
  const std::size_t length = Stream.size();
  return {std::move(Name), std::move(Data), std::move(Stream), length, true, {}};
}

TWorkedExample DecoderOnly(std::string Name, TBytes Stream, TBytes Data, TBytes Written = {}) {
  const std::size_t length = Stream.size();
  return {std::move(Name), std::move(Data), std::move(Stream), length, false, std::move(Written)};
}

// 4100 bytes of 64 with a few others placed so that the window's wrap decides
// the last items.
TBytes WrapExampleInput() {
  TBytes in(4100, 0x64);
  const uint8_t head[] = {0x61, 0x62, 0x63, 0x78};
  const uint8_t middle[] = {0x78, 0x78, 0x78, 0x62};
  const uint8_t tail[] = {0x78, 0x78, 0x78, 0x71};
  std::copy(std::begin(head), std::end(head), in.begin());
  std::copy(std::begin(middle), std::end(middle), in.begin() + 2004);
  in[4095] = 0x7A;
  std::copy(std::begin(tail), std::end(tail), in.begin() + 4096);
  return in;
}

const std::vector<TWorkedExample>& Examples() {
  static const std::vector<TWorkedExample> table = {
      // literals 61 62 63; reference (0, 6), whose last three bytes are its own
      Encoded("abcabcabc", Text("abcabcabc"), {0x09, 0x00, 0x07, 0x61, 0x62, 0x63, 0x00, 0x30}),
      // literal 61; (0, 18) and (18, 18) end their searches at once; (0, 17): the last slot taken of equals
      Encoded("a54", Repeat(54, 0x61), {0x36, 0x00, 0x01, 0x61, 0x00, 0xF0, 0x12, 0xF0, 0x00, 0xE0}),
      // literal 61; (0, 18); two bytes left: literals 61, 61
      Encoded("a21", Repeat(21, 0x61), {0x15, 0x00, 0x0D, 0x61, 0x00, 0xF0, 0x61, 0x61}),
      // eight literals under one full flag byte, nothing after the last item
      Encoded("abcdefgh", Text("abcdefgh"), {0x08, 0x00, 0xFF, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68}),
      // ten literals; the second flag byte 03 follows the eighth item
      Encoded("abcdefghij", Text("abcdefghij"),
              {0x0A, 0x00, 0xFF, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x03, 0x69, 0x6A}),
      // literals 61 62 63 58; (0, 3): slots 4 and 0 tie, 0 is taken later; literal 59; (0, 3)
      Encoded("abcXabcYabc", Text("abcXabcYabc"),
              {0x0B, 0x00, 0x2F, 0x61, 0x62, 0x63, 0x58, 0x00, 0x00, 0x59, 0x00, 0x00}),
      // the lookahead is cut to the bytes left: matches of 2 and 1, three literals
      Encoded("aaa", Text("aaa"), {0x03, 0x00, 0x07, 0x61, 0x61, 0x61}),
      // every cleared slot matches all five; the last taken, slot 1, wins: (1, 5)
      Encoded("zeros5", Repeat(5, 0x00), {0x05, 0x00, 0x00, 0x01, 0x20}),
      // one literal
      Encoded("a1", Text("a"), {0x01, 0x00, 0x01, 0x61}),
      // Len 0: result 0, the size word 00 00 alone is written
      Encoded("empty", {}, {0x00, 0x00}),
      // ... (4, 17); literal 7A; (2004, 3); literal 71. At w = 0 slots 1-3 hold
      // 62 63 78, the oldest bytes, so slot 1 matches nothing.
      {"wrap4100", WrapExampleInput(), {0x04, 0xE0, 0x7A, 0xD4, 0x07, 0x71}, 500, true, {}},

      // flag 00: reference (0, 3) copies three 00 from the cleared window
      DecoderOnly("ref_cleared_window", {0x03, 0x00, 0x00, 0x00, 0x00}, Repeat(3, 0x00)),
      // literal 61; (0, 18) is read whole although S = 5: 19 bytes are written
      DecoderOnly("overrun", {0x05, 0x00, 0x01, 0x61, 0x00, 0xF0}, Repeat(5, 0x61), Repeat(19, 0x61)),
      // literals 43 44 45; (4094, 5) reads slots 4094, 4095, 0, 1, 2 in turn
      DecoderOnly("ref_wraps_4094", {0x08, 0x00, 0x07, 0x43, 0x44, 0x45, 0xFE, 0x2F},
                  {0x43, 0x44, 0x45, 0x00, 0x00, 0x43, 0x44, 0x45}),
  };
  return table;
}

std::string RowName(const testing::TestParamInfo<TWorkedExample>& Info) { return Info.param.Name; }

class WorkedExampleDecode : public testing::TestWithParam<TWorkedExample> {};

// The stream that Decompress reads for a row: the golden one, or for a row
// known only by its tail, the compressor's (checked against the tail below).
TBytes StreamOf(const TWorkedExample& Row) {
  if (Row.StreamLength == Row.Stream.size()) return Row.Stream;
  return RunCompress(Row.Data, TMatchSearch::Exhaustive).Stream();
}

TEST_P(WorkedExampleDecode, GivesTheBytesBackAndConsumesTheStreamMadeEven) {
  const TWorkedExample& row = GetParam();
  const TBytes stream = StreamOf(row);
  ASSERT_EQ(stream.size(), row.StreamLength);
  const TBytes written = row.Written.empty() ? row.Data : row.Written;

  // As an archive holds it: a pad byte after a stream of odd length.
  const TDecompressed got = RunDecompress(WithPadByte(stream), row.Data.size() + DecodeOverrun);
  EXPECT_EQ(got.Status, TCodecStatus::Ok);
  EXPECT_EQ(got.Result, row.Data.size());
  EXPECT_EQ(got.Consumed, static_cast<int32_t>(MadeEven(row.StreamLength)));
  EXPECT_EQ(got.Output(), row.Data);
  TBytes expectedBuffer = written;
  expectedBuffer.resize(got.Buffer.size(), Untouched);
  EXPECT_EQ(got.Buffer, expectedBuffer) << "bytes written beyond the decoded ones";
}

INSTANTIATE_TEST_SUITE_P(Codec, WorkedExampleDecode, testing::ValuesIn(Examples()), RowName);

using TEncodeCase = std::tuple<TMatchSearch, TWorkedExample>;

class WorkedExampleEncode : public testing::TestWithParam<TEncodeCase> {};

TEST_P(WorkedExampleEncode, GivesTheGoldenStream) {
  const auto& [search, row] = GetParam();
  // One byte more than the stream: the place the last flush reserves must stay untouched.
  const TCompressed got = RunCompress(row.Data, search, row.StreamLength + 1);
  EXPECT_EQ(got.Status, TCodecStatus::Ok);
  EXPECT_EQ(got.Result, row.StreamLength);
  EXPECT_EQ(got.Buffer[row.StreamLength], Untouched) << "the place after the stream was written";
  const TBytes stream(got.Buffer.begin(), got.Buffer.begin() + row.StreamLength);
  const TBytes tail(stream.end() - row.Stream.size(), stream.end());
  EXPECT_EQ(tail, row.Stream);
  if (row.StreamLength > row.Stream.size()) {
    EXPECT_EQ(stream[0] | stream[1] << 8, row.Data.size()) << "size word";
  }
}

std::vector<TEncodeCase> EncodeCases() {
  std::vector<TEncodeCase> cases;
  for (TMatchSearch search : {TMatchSearch::Exhaustive, TMatchSearch::Fast}) {
    for (const TWorkedExample& row : Examples()) {
      if (row.FromCompressor) cases.emplace_back(search, row);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Codec, WorkedExampleEncode, testing::ValuesIn(EncodeCases()),
                         [](const testing::TestParamInfo<TEncodeCase>& Info) {
                           return std::string(SearchName(std::get<0>(Info.param))) + "_" +
                                  std::get<1>(Info.param).Name;
                         });

}  // namespace
