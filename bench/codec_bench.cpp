// Compress with both match searches on the same inputs in one run, the
// smallest-stream encoder beside them, and Decompress throughput. After the
// usual report two tables give, per input, how many times faster the fast
// search is than the exhaustive one, and how many times longer the smallest
// stream takes than the fast greedy one (timed in alternating calls) and how
// many bytes it saves.
//
//   codec_bench                                   everything
//   codec_bench --benchmark_filter=Compress/Fast  only the fast search
//   codec_bench --benchmark_filter=SmallestAgainstGreedy  the smallest-stream table alone
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "sampledata.h"
#include "codec/smallestencoder.h"
#include "codec/ucompressor.h"

namespace {

using sample::TBytes;

struct TInput {
  const char* Name;
  TBytes Data;
};

TBytes Repeated(std::string_view Pattern, std::size_t Len) {
  TBytes out(Len);
  for (std::size_t i = 0; i < Len; ++i) out[i] = static_cast<uint8_t>(Pattern[i % Pattern.size()]);
  return out;
}

// A random pattern of Period bytes repeated, with a bit flipped in Flips
// places: long repeats, broken every few dozen bytes.
TBytes NoisyPeriodic(std::size_t Len, std::size_t Period, std::size_t Flips) {
  TBytes out = sample::Periodic(Len, Period, 3);
  sample::TRandom rng(5);
  for (std::size_t i = 0; i < Flips; ++i) out[rng.Below(out.size())] ^= 0x01;
  return out;
}

const std::vector<TInput>& Inputs() {
  static const std::vector<TInput> inputs = {
      {"random58251", sample::Random(MaxAlwaysFittingInput, 256, 1)},
      {"twosymbol65535", sample::Random(MaxUnpackedSize, 2, 2)},
      {"zeros65535", sample::Filled(MaxUnpackedSize, 0x00)},
      {"text65535", sample::Text(MaxUnpackedSize, 3)},
      {"mixed4100", sample::Mixed(4100, 4)},
      // A short pattern repeated: every distance that is a multiple of four
      // matches in full, which makes naive match chains explode.
      {"aaax65535", Repeated("AAAx", MaxUnpackedSize)},
      // Beyond the inputs above, two that are hard on the smallest stream:
      // short matches everywhere, and long repeats broken too often for
      // its shortcut over full-length matches.
      {"random16sym65535", sample::Random(MaxUnpackedSize, 16, 7)},
      {"noisyperiod65535", NoisyPeriodic(MaxUnpackedSize, 300, 2000)},
  };
  return inputs;
}

constexpr int Repetitions = 5;

const char* SearchName(TMatchSearch Search) { return Search == TMatchSearch::Fast ? "Fast" : "Exhaustive"; }

void BM_Compress(benchmark::State& State, TMatchSearch Search, const TBytes* Data) {
  TBytes dst(WorstCaseStreamLength(Data->size()));
  uint16_t result = 0;
  for (auto _ : State) {
    TCompressor compressor(Search);
    result = compressor.Compress(Data->data(), dst.data(), static_cast<uint16_t>(Data->size()), dst.size());
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Data->size()));
  State.counters["stream"] = result;
}

void BM_Smallest(benchmark::State& State, const TBytes* Data) {
  std::size_t length = 0;
  for (auto _ : State) {
    const std::vector<uint8_t> stream = CompressSmallest(*Data);
    length = stream.size();
    benchmark::DoNotOptimize(stream.data());
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Data->size()));
  State.counters["stream"] = static_cast<double>(length);
}

// The greedy and the smallest stream of the same input, one call after the
// other in every iteration; the fastest call of each stands for it. Calls so
// close together run under the same conditions, and on a shared machine a
// fastest call is the one least disturbed, so their ratio holds steady where
// the times of separate benchmarks drift with the load.
void BM_SmallestAgainstGreedy(benchmark::State& State, const TBytes* Data) {
  using TClock = std::chrono::steady_clock;
  TBytes dst(WorstCaseStreamLength(Data->size()));
  double greedyBest = std::numeric_limits<double>::infinity();
  double smallestBest = greedyBest;
  for (auto _ : State) {
    const auto start = TClock::now();
    TCompressor compressor(TMatchSearch::Fast);
    benchmark::DoNotOptimize(
        compressor.Compress(Data->data(), dst.data(), static_cast<uint16_t>(Data->size()), dst.size()));
    benchmark::ClobberMemory();
    const auto greedyEnd = TClock::now();
    const std::vector<uint8_t> stream = CompressSmallest(*Data);
    benchmark::DoNotOptimize(stream.data());
    benchmark::ClobberMemory();
    const auto smallestEnd = TClock::now();
    greedyBest = std::min(greedyBest, std::chrono::duration<double, std::nano>(greedyEnd - start).count());
    smallestBest = std::min(smallestBest, std::chrono::duration<double, std::nano>(smallestEnd - greedyEnd).count());
  }
  State.counters["greedy_ns"] = greedyBest;
  State.counters["smallest_ns"] = smallestBest;
}

void BM_Decompress(benchmark::State& State, const TBytes* Data) {
  TBytes stream(WorstCaseStreamLength(Data->size()));
  TCompressor packer;
  stream.resize(packer.Compress(Data->data(), stream.data(), static_cast<uint16_t>(Data->size()), stream.size()));
  if (stream.empty()) {
    State.SkipWithError("input does not compress into a stream");
    return;
  }
  TBytes dst(Data->size() + DecodeOverrun);
  for (auto _ : State) {
    TCompressor compressor;
    int32_t consumed = 0;
    benchmark::DoNotOptimize(compressor.Decompress(stream.data(), stream.size(), dst.data(), dst.size(), consumed));
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Data->size()));
}

// Keeps the console report and remembers each Compress time for the table.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& run : Runs) {
      if (run.error_occurred) continue;
      // With repetitions, the median stands for the input; without, the one run.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Iteration && FSeenAggregate.count(name)) continue;
      if (run.run_type == Run::RT_Aggregate) FSeenAggregate[name] = true;
      FNanoseconds[name] = run.GetAdjustedRealTime() * Scale(run.time_unit);
      for (const char* counter : {"greedy_ns", "smallest_ns"}) {
        const auto found = run.counters.find(counter);
        if (found != run.counters.end()) FNanoseconds[name + "/" + counter] = found->second;
      }
    }
  }

  void PrintRatios() const {
    std::printf("\nCompress, time per call (real time)\n");
    std::printf("%-16s %14s %14s %10s\n", "input", "exhaustive", "fast", "speed-up");
    for (const TInput& input : Inputs()) {
      const auto slow = FNanoseconds.find(std::string("Compress/Exhaustive/") + input.Name);
      const auto fast = FNanoseconds.find(std::string("Compress/Fast/") + input.Name);
      if (slow == FNanoseconds.end() || fast == FNanoseconds.end()) continue;
      std::printf("%-16s %11.3f ms %11.3f ms %9.1fx\n", input.Name, slow->second / 1e6, fast->second / 1e6,
                  slow->second / fast->second);
    }
    std::printf("match search: scalar, 64-bit word compares; hardware threads: %u\n",
                std::thread::hardware_concurrency());

    std::printf("\nSmallest stream against the fast greedy one (fastest of alternating calls; stream bytes)\n");
    std::printf("%-16s %11s %11s %7s %8s %8s %7s\n", "input", "greedy", "smallest", "ratio", "greedy", "smallest",
                "saved");
    for (const TInput& input : Inputs()) {
      const std::string pair = std::string("SmallestAgainstGreedy/") + input.Name;
      const auto fast = FNanoseconds.find(pair + "/greedy_ns");
      const auto smallest = FNanoseconds.find(pair + "/smallest_ns");
      if (fast == FNanoseconds.end() || smallest == FNanoseconds.end()) continue;
      const std::size_t greedyBytes = GreedyStreamLength(input.Data);
      const std::size_t smallestBytes = CompressSmallest(input.Data).size();
      std::printf("%-16s %8.3f ms %8.3f ms %6.2fx %8zu %8zu %7zu\n", input.Name, fast->second / 1e6,
                  smallest->second / 1e6, smallest->second / fast->second, greedyBytes, smallestBytes,
                  greedyBytes - smallestBytes);
    }
  }

 private:
  static double Scale(benchmark::TimeUnit Unit) {
    switch (Unit) {
      case benchmark::kNanosecond: return 1;
      case benchmark::kMicrosecond: return 1e3;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kSecond: return 1e9;
    }
    return 1;
  }

  std::map<std::string, double> FNanoseconds;
  std::map<std::string, bool> FSeenAggregate;
};

// Registers a benchmark in real time, repeated, with only its aggregates
// reported.
template <class... TArgs>
void RegisterRepeated(const std::string& Name, TArgs&&... Args) {
  benchmark::RegisterBenchmark(Name.c_str(), std::forward<TArgs>(Args)...)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime()
      ->Repetitions(Repetitions)
      ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
  // Both searches on one input one right after the other, so that a ratio
  // compares times taken under the same conditions; the median of a few
  // repetitions stands for each.
  for (const TInput& input : Inputs()) {
    for (TMatchSearch search : {TMatchSearch::Exhaustive, TMatchSearch::Fast}) {
      RegisterRepeated(std::string("Compress/") + SearchName(search) + "/" + input.Name, BM_Compress, search,
                       &input.Data);
    }
  }
  for (const TInput& input : Inputs()) RegisterRepeated(std::string("Smallest/") + input.Name, BM_Smallest, &input.Data);
  for (const TInput& input : Inputs()) {
    RegisterRepeated(std::string("SmallestAgainstGreedy/") + input.Name, BM_SmallestAgainstGreedy, &input.Data);
  }
  for (const TInput& input : Inputs()) {
    const std::string name = std::string("Decompress/") + input.Name;
    benchmark::RegisterBenchmark(name.c_str(), BM_Decompress, &input.Data)->Unit(benchmark::kMicrosecond);
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
