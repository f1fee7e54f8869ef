// Compressing arbitrary data with the fast match search, on every input: the
// stream decodes back to the data and is read exactly to its end; it is never
// longer than every item a literal; nothing is written behind it (empty data
// gives just the size word 00 00); and with room around its length it comes
// out the same when the room suffices and is refused otherwise.
//
// It is also compared byte for byte with the stream of the exhaustive search,
// on every input whose data after the run is at most ExhaustiveTailLength
// bytes and on one in ExhaustiveSampleRate of the others, chosen by a hash of
// the input so that a saved input always takes the same path; the corpus
// replay compares on every input. The exhaustive search looks at all 4096
// slots for every item that no full-length match settles, which on every
// input kept the target to a few hundred runs a second.
//
// Input:
//   bytes 0-1  length of a periodic run put in front of the data
//              (little-endian, modulo MaxRunLength + 1), so that short inputs
//              reach past one window of data, where the window has wrapped
//   byte  2    the run's pattern: period 1 + (byte mod 8), bytes made from it
//   byte  3    the room of one more Compress, relative to the stream's length
//              (signed): it must fit exactly when the room suffices and be
//              refused otherwise
//   bytes 4..  the data after the run
//
// The data is cut to MaxDataLength bytes, which keeps every run quick.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzzsupport.h"
#include "codec/ucompressor.h"

namespace {

constexpr std::size_t MaxDataLength = 8192;
constexpr std::size_t MaxRunLength = WindowSize + 128;
constexpr unsigned MaxRunPeriod = 8;
constexpr unsigned RunByteStep = 37;  // between the bytes of one period

// Which inputs the exhaustive search checks: short data after the run (a run
// costs it little, as a full match at the period ends each item's search),
// and a sample of the rest.
constexpr std::size_t ExhaustiveTailLength = 16;
constexpr uint64_t ExhaustiveSampleRate = 64;

// Fills destinations before a call: bytes past the stream must keep it.
constexpr uint8_t Untouched = 0xEE;

// The size word Compress writes even for empty data.
constexpr std::size_t SizeWordLength = 2;

// Every item a literal: the size word, the data, one flag byte per 8 items.
std::size_t LongestStream(std::size_t n) { return SizeWordLength + n + (n + 7) / 8; }

struct TCompressed {
  uint16_t Result = 0;
  TCodecStatus Status = TCodecStatus::Ok;
  TBytes Dst;
};

TCompressed RunCompress(const TBytes& Src, TMatchSearch Search, std::size_t Room) {
  TCompressed Out;
  Out.Dst.assign(Room, Untouched);
  TCompressor Compressor(Search);
  Out.Result = Compressor.Compress(Src.data(), Out.Dst.data(), static_cast<uint16_t>(Src.size()), Out.Dst.size());
  Out.Status = Compressor.Status();
  return Out;
}

bool AllUntouched(std::span<const uint8_t> Bytes) {
  const TBytes Unwritten(Bytes.size(), Untouched);
  return std::equal(Bytes.begin(), Bytes.end(), Unwritten.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  TFuzzInput Input(Data, Size);
  const std::size_t RunLength = Input.Word() % (MaxRunLength + 1);
  const uint8_t Pattern = Input.Byte();
  const int RoomDelta = static_cast<int8_t>(Input.Byte());
  const std::span<const uint8_t> Tail = Input.Rest();

  // Exactly Len bytes, so that a read past them is seen.
  const std::size_t TailLength = std::min(Tail.size(), MaxDataLength - RunLength);
  TBytes Src(RunLength + TailLength);
  const unsigned Period = 1 + Pattern % MaxRunPeriod;
  for (std::size_t i = 0; i < RunLength; ++i) Src[i] = static_cast<uint8_t>(Pattern + (i % Period) * RunByteStep);
  std::copy(Tail.begin(), Tail.begin() + TailLength, Src.begin() + RunLength);
  const std::size_t n = Src.size();
  const std::size_t Longest = LongestStream(n);

  const TCompressed Fast = RunCompress(Src, TMatchSearch::Fast, Longest);
  FUZZ_CHECK(Fast.Status == TCodecStatus::Ok);
  FUZZ_CHECK(Fast.Result <= Longest);
  // Empty data gives the size word 00 00 alone, a stream of 2 bytes.
  FUZZ_CHECK(Fast.Result >= SizeWordLength);
  FUZZ_CHECK((Fast.Result == SizeWordLength) == (n == 0));
  // Nothing is written behind the stream.
  const std::size_t Written = Fast.Result;
  FUZZ_CHECK(AllUntouched(std::span(Fast.Dst).subspan(Written)));
  if (n == 0) FUZZ_CHECK(Fast.Dst[0] == 0 && Fast.Dst[1] == 0);

  if (CorpusReplay || TailLength <= ExhaustiveTailLength || InputHash(Data, Size) % ExhaustiveSampleRate == 0) {
    const TCompressed Exhaustive = RunCompress(Src, TMatchSearch::Exhaustive, Longest);
    FUZZ_CHECK(Exhaustive.Status == TCodecStatus::Ok);
    FUZZ_CHECK(Exhaustive.Result == Fast.Result);
    FUZZ_CHECK(std::equal(Fast.Dst.begin(), Fast.Dst.begin() + Written, Exhaustive.Dst.begin()));
  }

  if (n > 0) {
    // The stream alone, and room for the data alone: the last reference's
    // overrun is dropped, and the stream is read exactly to its end (the count made even).
    const TBytes Stream(Fast.Dst.begin(), Fast.Dst.begin() + Fast.Result);
    TBytes Unpacked(n);
    int32_t Consumed = -1;
    TCompressor Decoder;
    const uint16_t UnpackedSize = Decoder.Decompress(Stream.data(), Stream.size(), Unpacked.data(), Unpacked.size(), Consumed);
    FUZZ_CHECK(Decoder.Status() == TCodecStatus::Ok);
    FUZZ_CHECK(UnpackedSize == n);
    FUZZ_CHECK(static_cast<std::size_t>(Consumed) == Stream.size() + Stream.size() % 2);
    FUZZ_CHECK(Unpacked == Src);
  }

  // Room around what the stream needs: the same stream when it suffices,
  // otherwise refused with nothing written outside the room.
  const auto Room = static_cast<std::size_t>(std::max<int64_t>(0, static_cast<int64_t>(Written) + RoomDelta));
  const TCompressed Limited = RunCompress(Src, TMatchSearch::Fast, Room);
  if (Room >= Written) {
    FUZZ_CHECK(Limited.Status == TCodecStatus::Ok);
    FUZZ_CHECK(Limited.Result == Fast.Result);
    FUZZ_CHECK(std::equal(Limited.Dst.begin(), Limited.Dst.begin() + Written, Fast.Dst.begin()));
  } else {
    FUZZ_CHECK(Limited.Status == TCodecStatus::DestinationFull);
    FUZZ_CHECK(Limited.Result == 0);
  }
  return 0;
}
