// The smallest stream of arbitrary data: it decodes back to exactly the data
// with nothing written past it (no reference runs past the end), and it is
// never longer than the greedy stream. On data of at most CoverCheckLength
// bytes it is also as short as the cheapest cover over the longest matches
// found by trying every distance: on one input in CoverSampleRate, chosen by
// a hash of the input, and on every one in the corpus replay. Trying every
// distance costs too much for a check on every input.
//
// Input:
//   bytes 0-1  length of a periodic run put in front of the data
//              (little-endian): with bit 15 set, bits 0-14 modulo
//              MaxRunLength + 1, so that short inputs reach past one window
//              of data and make long stretches of full-length matches;
//              otherwise bits 0-7, a short run, which keeps most inputs quick
//   byte  2    the run's pattern: period 1 + (byte mod 8), bytes made from it
//   bytes 3..  the data after the run, cut to MaxTailLength bytes
//
// The lengths are kept small enough for a few thousand inputs a second.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/plainlongestmatch.h"
#include "codec/smallestencoder.h"
#include "codec/ucompressor.h"
#include "fuzzsupport.h"

namespace {

constexpr std::size_t MaxRunLength = WindowSize + 128;
constexpr uint16_t LongRunFlag = 0x8000;
constexpr std::size_t MaxTailLength = 384;
constexpr unsigned MaxRunPeriod = 8;
constexpr unsigned RunByteStep = 37;  // between the bytes of one period

constexpr std::size_t CoverCheckLength = 1024;
constexpr uint64_t CoverSampleRate = 8;

// Fills the destination of the decoder: bytes past the data must keep it.
constexpr uint8_t Untouched = 0xEE;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  TFuzzInput Input(Data, Size);
  const uint16_t RunWord = Input.Word();
  const std::size_t RunLength =
      (RunWord & LongRunFlag) != 0 ? (RunWord & ~LongRunFlag) % (MaxRunLength + 1) : RunWord & 0xFF;
  const uint8_t Pattern = Input.Byte();
  const std::span<const uint8_t> Tail = Input.Rest();

  const std::size_t TailLength = std::min(Tail.size(), MaxTailLength);
  TBytes Src(RunLength + TailLength);
  const unsigned Period = 1 + Pattern % MaxRunPeriod;
  for (std::size_t i = 0; i < RunLength; ++i) Src[i] = static_cast<uint8_t>(Pattern + (i % Period) * RunByteStep);
  std::copy(Tail.begin(), Tail.begin() + static_cast<std::ptrdiff_t>(TailLength), Src.begin() + static_cast<std::ptrdiff_t>(RunLength));
  const std::size_t n = Src.size();

  const std::vector<uint8_t> Smallest = CompressSmallest(Src);
  const std::size_t Greedy = GreedyStreamLength(Src);
  FUZZ_CHECK(Smallest.size() >= 2 && Smallest[0] == (n & 0xFF) && Smallest[1] == (n >> 8));
  if (n == 0) {
    FUZZ_CHECK(Smallest.size() == 2 && Greedy == 2);
    return 0;
  }
  FUZZ_CHECK(Smallest.size() <= Greedy);
  if (n <= CoverCheckLength && (CorpusReplay || InputHash(Data, Size) % CoverSampleRate == 0)) {
    const std::size_t Bits = PlainFewestBits(Src);
    FUZZ_CHECK(Smallest.size() == StreamLength(Bits));
  }

  // Decoded with room for an overrun, which must stay unwritten; the stream
  // is read exactly to its end (Consumed counts it up to an even length).
  TBytes Unpacked(n + DecodeOverrun, Untouched);
  int32_t Consumed = -1;
  TCompressor Decoder;
  const uint16_t UnpackedSize =
      Decoder.Decompress(Smallest.data(), Smallest.size(), Unpacked.data(), Unpacked.size(), Consumed);
  FUZZ_CHECK(Decoder.Status() == TCodecStatus::Ok);
  FUZZ_CHECK(UnpackedSize == n);
  FUZZ_CHECK(static_cast<std::size_t>(Consumed) == Smallest.size() + Smallest.size() % 2);
  FUZZ_CHECK(std::equal(Src.begin(), Src.end(), Unpacked.begin()));
  FUZZ_CHECK(std::all_of(Unpacked.begin() + static_cast<std::ptrdiff_t>(n), Unpacked.end(),
                         [](uint8_t b) { return b == Untouched; }));
  return 0;
}
