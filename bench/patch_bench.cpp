// Patch creation and application.
//
// The shapes: an image of 6000 packed text and tile files (16 MiB) edited
// the ways a user edits it, each file packed again and the archives laid out
// again; and a small image of 0x60000 bytes. The counters give the patch's
// size and the bytes of the image that changed. With FLIPS naming the Flips
// command line (FLIPS=/tmp/flips/flips), the same two images are also given
// to it, and its patch's size, the ratio of ours to it, its time and how many
// times faster ours is are counted beside. The edits: one file grown, files
// replaced (new streams), three bytes edited in 1 to 500 files, and text
// inserted into files packed again or stored raw.
//
// The first benchmarks time the formats on a plainer edit: three archives of
// random bytes replaced by new ones of another length.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "patch/bpspatch.h"
#include "patch/ipspatch.h"
#include "support/packedrom.h"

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

// ---- The packed shapes ----

using packedrom::TShape;

struct TShapeCase {
  const char* Name;
  bool Small;
  TShape Shape;
  std::size_t Count;
  std::size_t Bytes;
};

const TShapeCase ShapeCases[] = {
    {"grown_2400", false, TShape::Grown, 1, 2400},
    {"replaced_3x30000", false, TShape::Replaced, 3, 30000},
    {"edited_1", false, TShape::Edited, 1, 0},
    {"edited_50", false, TShape::Edited, 50, 0},
    {"edited_500", false, TShape::Edited, 500, 0},
    {"small_edited_2", true, TShape::Edited, 2, 0},
    {"inserted_text_10x400", false, TShape::Inserted, 10, 400},
    {"small_inserted_text_1x1000", true, TShape::Inserted, 1, 1000},
    {"new_streams_30x3000", false, TShape::Replaced, 30, 3000},
    {"raw_inserted_text_10x400", false, TShape::InsertedRaw, 10, 400},
    {"small_raw_inserted_text_1x1000", true, TShape::InsertedRaw, 1, 1000},
};

const packedrom::TPackedRom& Rom(bool Small) {
  static const packedrom::TPackedRom Big(ImageSize, 6000, 2000, 8000, 1);
  static const packedrom::TPackedRom Little(0x60000, 60, 2000, 8000, 2);
  return Small ? Little : Big;
}

void WriteFile(const std::filesystem::path& Path, const TBytes& Bytes) {
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()),
                                              static_cast<std::streamsize>(Bytes.size()));
}

// Flips' patch of the two images: its size and its time in milliseconds, or
// nothing when FLIPS is not set or the run fails.
struct TPeer {
  bool Ran = false;
  std::size_t Size = 0;
  double Milliseconds = 0;
};

TPeer RunFlips(const char* Name, const packedrom::TEditedRom& Images) {
  const char* Flips = std::getenv("FLIPS");
  if (Flips == nullptr || *Flips == '\0') return {};
  const std::filesystem::path Folder = std::filesystem::temp_directory_path() / "brimholt-patch-bench";
  std::filesystem::create_directories(Folder);
  const auto Source = Folder / (std::string(Name) + ".source");
  const auto Target = Folder / (std::string(Name) + ".target");
  const auto Patch = Folder / (std::string(Name) + ".bps");
  WriteFile(Source, Images.Source);
  WriteFile(Target, Images.Target);
  const std::string Command = std::string("\"") + Flips + "\" --create --bps-delta \"" + Source.string() + "\" \"" +
                              Target.string() + "\" \"" + Patch.string() + "\" > /dev/null";
  const auto Start = std::chrono::steady_clock::now();
  const int Status = std::system(Command.c_str());
  const std::chrono::duration<double, std::milli> Took = std::chrono::steady_clock::now() - Start;
  TPeer Peer;
  std::error_code Error;
  Peer.Size = static_cast<std::size_t>(std::filesystem::file_size(Patch, Error));
  Peer.Ran = Status == 0 && !Error;
  Peer.Milliseconds = Took.count();
  for (const auto& Path : {Source, Target, Patch}) std::filesystem::remove(Path, Error);
  return Peer;
}

void BM_CreateBpsShape(benchmark::State& State, const TShapeCase& Case) {
  const packedrom::TEditedRom Images = packedrom::Edit(Rom(Case.Small), Case.Shape, Case.Count, Case.Bytes);
  TBytes Patch;
  std::chrono::duration<double, std::milli> Took{};
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    Patch = CreateBpsPatch(Images.Source, Images.Target);
    Took += std::chrono::steady_clock::now() - Start;
    benchmark::DoNotOptimize(Patch.data());
  }
  const TPatchApplied Applied = ApplyBpsPatch(Patch, Images.Source);
  if (!Applied.Applied() || Applied.Bytes != Images.Target) State.SkipWithError("the patch does not give the target");
  State.counters["patch"] = static_cast<double>(Patch.size());
  State.counters["changed"] = static_cast<double>(packedrom::ChangedBytes(Images.Source, Images.Target));
  if (const TPeer Peer = RunFlips(Case.Name, Images); Peer.Ran) {
    State.counters["flips"] = static_cast<double>(Peer.Size);
    State.counters["ratio"] = static_cast<double>(Patch.size()) / static_cast<double>(Peer.Size);
    State.counters["flips_ms"] = Peer.Milliseconds;
    // How many times faster than Flips: its whole run against one call here.
    State.counters["speed"] = Peer.Milliseconds / (Took.count() / static_cast<double>(State.iterations()));
  }
}

const bool ShapesRegistered = [] {
  for (const TShapeCase& Case : ShapeCases) {
    benchmark::RegisterBenchmark((std::string("BM_CreateBpsShape/") + Case.Name).c_str(), BM_CreateBpsShape, Case)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
