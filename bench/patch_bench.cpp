// Patch creation and application on a 16 MiB image edited the way a
// replacement edits it: a few archives get new bytes of another length, the
// archives behind each move, and their directory words change. The counters
// give the patch's size and the bytes that are genuinely new, so the
// overhead of a patch shows beside its speed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "patch/bpspatch.h"
#include "patch/ipspatch.h"

namespace {

using TBytes = std::vector<uint8_t>;

constexpr std::size_t ImageSize = std::size_t{16} << 20;
constexpr std::size_t WordsStart = 0x30000;
constexpr std::size_t ArchivesStart = 0x32000;
constexpr std::size_t ArchiveCount = 400;
constexpr std::size_t ArchiveSize = 30000;

void Random(TBytes& Bytes, std::size_t From, std::size_t Count, uint64_t Seed) {
  uint64_t State = Seed * 0x9E3779B97F4A7C15u + 1;
  for (std::size_t k = From; k < From + Count; ++k) {
    State ^= State << 13;
    State ^= State >> 7;
    State ^= State << 17;
    Bytes[k] = static_cast<uint8_t>(State >> 32);
  }
}

struct TEdit {
  std::size_t Archive;
  std::size_t NewSize;
};

// Returns the image, and adds the new archives' sizes to NewBytes.
TBytes Image(const std::vector<TEdit>& Edits, std::size_t& NewBytes) {
  TBytes Bytes(ImageSize, 0xFF);
  Random(Bytes, 0, WordsStart, 1);
  std::size_t Position = ArchivesStart;
  for (std::size_t k = 0; k < ArchiveCount; ++k) {
    for (int Byte = 0; Byte < 4; ++Byte) {
      Bytes[WordsStart + 4 * k + static_cast<std::size_t>(Byte)] = static_cast<uint8_t>(Position >> (24 - 8 * Byte));
    }
    std::size_t Size = ArchiveSize;
    uint64_t Seed = 100 + k;
    for (const TEdit& Edit : Edits) {
      if (Edit.Archive == k) {
        Size = Edit.NewSize;
        Seed = 10000 + k;
        NewBytes += Size;
      }
    }
    Random(Bytes, Position, Size, Seed);
    Position += Size;
  }
  return Bytes;
}

struct TImages {
  TBytes Source;
  TBytes Target;
  std::size_t NewBytes = 0;
};

const TImages& Images() {
  static const TImages Pair = [] {
    TImages Made;
    std::size_t Unused = 0;
    Made.Source = Image({}, Unused);
    Made.Target = Image({{30, 31000}, {150, 29000}, {320, 30500}}, Made.NewBytes);
    return Made;
  }();
  return Pair;
}

void BM_CreateBps(benchmark::State& State) {
  const TImages& Pair = Images();
  std::size_t Size = 0;
  for (auto _ : State) {
    const TBytes Patch = CreateBpsPatch(Pair.Source, Pair.Target);
    Size = Patch.size();
    benchmark::DoNotOptimize(Patch.data());
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Pair.Target.size()));
  State.counters["patch"] = static_cast<double>(Size);
  State.counters["new"] = static_cast<double>(Pair.NewBytes);
}

void BM_ApplyBps(benchmark::State& State) {
  const TImages& Pair = Images();
  const TBytes Patch = CreateBpsPatch(Pair.Source, Pair.Target);
  for (auto _ : State) {
    const TPatchApplied Applied = ApplyBpsPatch(Patch, Pair.Source);
    if (Applied.Bytes != Pair.Target) State.SkipWithError("the patch does not give the target");
    benchmark::DoNotOptimize(Applied.Bytes.data());
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Pair.Target.size()));
}

void BM_CreateIps(benchmark::State& State) {
  const TImages& Pair = Images();
  std::size_t Size = 0;
  for (auto _ : State) {
    const TPatchOutcome Outcome = CreateIpsPatch(Pair.Source, Pair.Target);
    Size = Outcome.Bytes.size();
    benchmark::DoNotOptimize(Outcome.Bytes.data());
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Pair.Target.size()));
  State.counters["patch"] = static_cast<double>(Size);
}

BENCHMARK(BM_CreateBps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyBps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateIps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
