// What the fuzz targets share: whether this is a corpus replay, a failed
// check that every runner sees as a crash, a reader that takes fields from the front of the fuzz input, and
// filler bytes for images.
//
// A target's input is read field by field; a field past the end of the input
// reads as 0, so every input, however short, describes one case.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "support/testbytes.h"

using testbytes::TBytes;

// Set in the corpus replays that ctest runs (CMakeLists.txt): with a few
// inputs each, they can afford on every input the checks a fuzzing process
// makes only on a sample.
#ifdef BAM_FUZZ_REPLAY
inline constexpr bool CorpusReplay = true;
#else
inline constexpr bool CorpusReplay = false;
#endif

// Ends the run: libFuzzer keeps the input as a crash, the corpus replay fails.
[[noreturn]] inline void FuzzFail(const char* File, int Line, const char* Condition) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", File, Line, Condition);
  std::abort();
}

#define FUZZ_CHECK(Condition) \
  ((Condition) ? static_cast<void>(0) : FuzzFail(__FILE__, __LINE__, #Condition))

class TFuzzInput {
 public:
  TFuzzInput(const uint8_t* Data, std::size_t Size) : FBytes(Data, Size) {}

  uint8_t Byte() {
    if (FPos >= FBytes.size()) return 0;
    return FBytes[FPos++];
  }
  uint16_t Word() {  // little-endian
    const unsigned Low = Byte();
    return static_cast<uint16_t>(Low | Byte() << 8);
  }
  int16_t SignedWord() { return static_cast<int16_t>(Word()); }
  uint32_t Word24() {
    const uint32_t Low = Word();
    return Low | static_cast<uint32_t>(Byte()) << 16;
  }
  // Everything not read yet.
  std::span<const uint8_t> Rest() const { return FBytes.subspan(FPos); }

 private:
  std::span<const uint8_t> FBytes;
  std::size_t FPos = 0;
};

// Filler bytes: one block of FillerPeriod bytes from xorshift64, repeated
// from a point the seed picks. Copying the block keeps filling megabytes
// cheap. The period is prime and longer than any archive, so no move of the
// archives maps filler onto itself and a byte moved to the wrong place shows.
inline constexpr std::size_t FillerPeriod = 65537;

inline const TBytes& FillerBlock() {
  static const TBytes Block = [] {
    TBytes Bytes(FillerPeriod);
    uint64_t State = 0x9E3779B97F4A7C15u;
    for (uint8_t& Byte : Bytes) Byte = static_cast<uint8_t>(testbytes::XorShift64(State) >> 24);
    return Bytes;
  }();
  return Block;
}

inline void Fill(std::span<uint8_t> Bytes, uint64_t Seed) {
  const TBytes& Block = FillerBlock();
  std::size_t From = Seed % FillerPeriod;
  for (std::size_t Done = 0; Done < Bytes.size();) {
    const std::size_t Count = std::min(Bytes.size() - Done, FillerPeriod - From);
    std::memcpy(Bytes.data() + Done, Block.data() + From, Count);
    Done += Count;
    From = 0;
  }
}

// A seed for the filler taken from the whole input (FNV-1a).
inline uint64_t InputHash(const uint8_t* Data, std::size_t Size) {
  uint64_t Hash = 0xcbf29ce484222325u;
  for (std::size_t i = 0; i < Size; ++i) Hash = (Hash ^ Data[i]) * 0x100000001b3u;
  return Hash;
}
