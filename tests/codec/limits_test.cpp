// The codec at the edges of its buffers: a stream cut short, a destination
// too small, an input whose stream does not fit, and operations one after
// the other sharing the one window. Every buffer is exactly as large as the
// call is told, so an access outside it is an AddressSanitizer error.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codecrun.h"
#include "sampledata.h"

using namespace codecrun;

namespace {

const TMatchSearch BothSearches[] = {TMatchSearch::Exhaustive, TMatchSearch::Fast};

const TBytes A54Stream = {0x36, 0x00, 0x01, 0x61, 0x00, 0xF0, 0x12, 0xF0, 0x00, 0xE0};

// --- Decompress: the stream needs more source than there is -------------

TEST(CodecCutShort, FewerThanTwoBytesGiveSizeZero) {
  for (std::size_t length : {0u, 1u}) {
    SCOPED_TRACE(length);
    const TDecompressed got = RunDecompress(TBytes(length, 0x05), 64);
    EXPECT_EQ(got.Status, TCodecStatus::SourceCutShort);
    EXPECT_EQ(got.Result, 0);
    EXPECT_EQ(got.Consumed, static_cast<int32_t>(MadeEven(length)));
    EXPECT_EQ(got.Buffer, TBytes(64, Untouched));
  }
}

// Every cut of real streams, inside the size word, a flag byte, a literal or
// either byte of a reference: reported, with all the readable bytes counted (made even)
// and the bytes produced so far a prefix of the data.
TEST(CodecCutShort, EveryCutOfAStreamIsReported) {
  const std::vector<TBytes> inputs = {sample::Text(3000, 1), sample::Random(300, 4, 2), TBytes(54, 0x61)};
  for (const TBytes& data : inputs) {
    const TBytes stream = RunCompress(data, TMatchSearch::Fast).Stream();
    ASSERT_FALSE(stream.empty());
    for (std::size_t cut = 2; cut < stream.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(stream.size()));
      const TDecompressed got = RunDecompress(TBytes(stream.begin(), stream.begin() + cut), data.size());
      ASSERT_EQ(got.Status, TCodecStatus::SourceCutShort);
      ASSERT_EQ(got.Result, data.size());
      ASSERT_EQ(got.Consumed, static_cast<int32_t>(MadeEven(cut)));
      const auto produced = std::find(got.Buffer.begin(), got.Buffer.end(), Untouched);
      ASSERT_TRUE(std::equal(got.Buffer.begin(), produced, data.begin())) << "output is not a prefix of the data";
    }
  }
}

// A reference whose second byte is missing is not half-applied, and the cut
// is reported even when the destination is too small as well.
TEST(CodecCutShort, IsReportedBeforeDestinationFull) {
  const TBytes cut = {0x36, 0x00, 0x01, 0x61, 0x00, 0xF0, 0x12};  // A54Stream cut inside (18, 18)
  const TDecompressed roomy = RunDecompress(cut, 54 + DecodeOverrun);
  EXPECT_EQ(roomy.Status, TCodecStatus::SourceCutShort);
  TBytes expected(roomy.Buffer.size(), Untouched);
  std::fill_n(expected.begin(), 19, 0x61);
  EXPECT_EQ(roomy.Buffer, expected);

  const TDecompressed tight = RunDecompress(cut, 10);
  EXPECT_EQ(tight.Status, TCodecStatus::SourceCutShort);
  EXPECT_EQ(tight.Consumed, 8);
}

// Consumed is a count, made even for the pad byte that follows data of odd
// length, even when that byte lies beyond the readable source: a stream of
// odd length at the very end of it, or one cut short there.
TEST(CodecCutShort, ConsumedIsEvenWhenTheSourceEndsOdd) {
  const struct {
    const char* Name;
    TBytes Source;
    TCodecStatus Status;
    int32_t Consumed;
  } cases[] = {
      {"reference from the cleared window", {0x03, 0x00, 0x00, 0x00, 0x00}, TCodecStatus::Ok, 6},
      {"eight literals", {0x08, 0x00, 0xFF, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68}, TCodecStatus::Ok, 12},
      {"one byte of the size word", {0x05}, TCodecStatus::SourceCutShort, 2},
      {"cut inside a reference", {0x36, 0x00, 0x01, 0x61, 0x00, 0xF0, 0x12}, TCodecStatus::SourceCutShort, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TDecompressed got = RunDecompress(c.Source, 64);
    EXPECT_EQ(got.Status, c.Status);
    EXPECT_EQ(got.Consumed, c.Consumed);
  }
}

// Bytes behind the stream are not read: a zero source with the size FFFF is
// 21845 references (0, 3) and their flag bytes, and decoding stops there.
TEST(CodecCutShort, ReadsOnlyWhatTheItemsNeed) {
  TBytes source(MaxStreamLength, 0x00);
  source[0] = 0xFF;
  source[1] = 0xFF;
  const TDecompressed got = RunDecompress(source, MaxUnpackedSize);
  EXPECT_EQ(got.Status, TCodecStatus::Ok);
  EXPECT_EQ(got.Result, 65535);
  const std::size_t items = (65535 + 2) / 3;
  EXPECT_EQ(got.Consumed, static_cast<int32_t>(MadeEven(2 + (items + 7) / 8 + 2 * items)));
  EXPECT_EQ(got.Buffer, TBytes(got.Buffer.size(), 0x00));
}

// --- Decompress: the destination is smaller than the unpacked size -------

TEST(CodecDestinationFull, DecompressFillsWhatThereIsAndReadsTheWholeStream) {
  for (std::size_t capacity : {0u, 1u, 10u, 53u}) {
    SCOPED_TRACE(capacity);
    const TDecompressed got = RunDecompress(A54Stream, capacity);
    EXPECT_EQ(got.Status, TCodecStatus::DestinationFull);
    EXPECT_EQ(got.Result, 54);
    EXPECT_EQ(got.Consumed, 10);
    EXPECT_EQ(got.Buffer, TBytes(capacity, 0x61));
  }
}

// Room for S bytes but not for the last reference's overrun is enough.
TEST(CodecDestinationFull, OverrunWithoutRoomIsDroppedNotReported) {
  const TDecompressed got = RunDecompress({0x05, 0x00, 0x01, 0x61, 0x00, 0xF0}, 5);
  EXPECT_EQ(got.Status, TCodecStatus::Ok);
  EXPECT_EQ(got.Result, 5);
  EXPECT_EQ(got.Buffer, TBytes(5, 0x61));
}

// --- Compress: the stream does not fit ----------------------------------

// A stream one byte longer than the room never writes past it.
TEST(CodecDoesNotFit, EveryCapacityBelowTheStreamLength) {
  const TBytes data = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
  const std::size_t length = 14;
  for (TMatchSearch search : BothSearches) {
    for (std::size_t capacity = 0; capacity <= length; ++capacity) {
      SCOPED_TRACE(std::string(SearchName(search)) + " capacity " + std::to_string(capacity));
      const TCompressed got = RunCompress(data, search, capacity);
      if (capacity < length) {
        EXPECT_EQ(got.Status, TCodecStatus::DestinationFull);
        EXPECT_EQ(got.Result, 0);
      } else {
        EXPECT_EQ(got.Status, TCodecStatus::Ok);
        EXPECT_EQ(got.Result, length);
      }
    }
  }
}

TEST(CodecDoesNotFit, EmptyInputNeedsRoomForTheSizeWord) {
  for (std::size_t capacity : {0u, 1u, 2u}) {
    SCOPED_TRACE(capacity);
    const TCompressed got = RunCompress({}, TMatchSearch::Fast, capacity);
    EXPECT_EQ(got.Result, capacity < 2 ? 0 : 2);
    EXPECT_EQ(got.Status, capacity < 2 ? TCodecStatus::DestinationFull : TCodecStatus::Ok);
  }
}

// Without a single match every item is a literal: 58251 bytes give exactly
// the longest stream, one byte more gives one too many.
TEST(CodecDoesNotFit, TheLongestStreamFitsAndOneByteMoreDoesNot) {
  const TBytes fits = sample::WithoutMatches(MaxAlwaysFittingInput);
  const TCompressed longest = RunCompress(fits, TMatchSearch::Fast, MaxStreamLength);
  EXPECT_EQ(longest.Status, TCodecStatus::Ok);
  EXPECT_EQ(longest.Result, MaxStreamLength);
  const TDecompressed back = RunDecompress(longest.Stream(), fits.size());
  EXPECT_EQ(back.Status, TCodecStatus::Ok);
  EXPECT_TRUE(back.Buffer == fits);

  const TBytes tooLong = sample::WithoutMatches(MaxAlwaysFittingInput + 1);
  const TCompressed over = RunCompress(tooLong, TMatchSearch::Fast);  // room for 65536 bytes
  EXPECT_EQ(over.Status, TCodecStatus::DestinationFull);
  EXPECT_EQ(over.Result, 0);
  EXPECT_EQ(over.Buffer[MaxStreamLength], Untouched) << "byte 65536 of the stream was written";
}

TEST(CodecDoesNotFit, RandomInputOfTheLargestSize) {
  const TBytes data = sample::Random(MaxUnpackedSize, 256, 3);
  const TCompressed got = RunCompress(data, TMatchSearch::Fast);
  EXPECT_EQ(got.Status, TCodecStatus::DestinationFull);
  EXPECT_EQ(got.Result, 0);
  const TBytes beyond(got.Buffer.begin() + MaxStreamLength, got.Buffer.end());
  EXPECT_EQ(beyond, TBytes(beyond.size(), Untouched)) << "written past the longest stream";
}

// --- One operation after another ----------------------------------------

// Each operation starts from a cleared window: had the previous one's bytes
// stayed in it, these golden results would come out differently.
TEST(CodecSequence, EachOperationIsAsIfAlone) {
  for (TMatchSearch search : BothSearches) {
    SCOPED_TRACE(SearchName(search));
    // Leaves the window full of 61.
    EXPECT_EQ(RunCompress(TBytes(4096, 0x61), search).Status, TCodecStatus::Ok);
    // A kept window would start with a reference instead of the literal.
    EXPECT_EQ(RunCompress(TBytes(21, 0x61), search).Stream(),
              (TBytes{0x15, 0x00, 0x0D, 0x61, 0x00, 0xF0, 0x61, 0x61}));
    // A kept window would give 61 61 61.
    EXPECT_EQ(RunDecompress({0x03, 0x00, 0x00, 0x00, 0x00}, 3).Buffer, TBytes(3, 0x00));
    EXPECT_EQ(RunDecompress(A54Stream, 54).Buffer, TBytes(54, 0x61));
    // Decoding left 61 everywhere; five zero bytes still pair with slot 1.
    EXPECT_EQ(RunCompress(TBytes(5, 0x00), search).Stream(), (TBytes{0x05, 0x00, 0x00, 0x01, 0x20}));
    // Two large inputs in turn: the second gives what it gives alone.
    const TBytes text = sample::Text(20000, 5);
    const TBytes first = RunCompress(text, search).Stream();
    RunCompress(sample::Mixed(20000, 6), search);
    EXPECT_EQ(RunCompress(text, search).Stream(), first);
  }
}

}  // namespace
