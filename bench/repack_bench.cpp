// Replacing many archives of a full-size image: the batch, which moves every
// archive once, against one replacement after another, each of which moves
// every archive behind it.
//
// The image is 16 MiB with 6000 archives of about 2.7 KiB back to back; the
// changed archives alternately grow and shrink by 16 bytes, so that the runs
// between them move both up and down. Args: archives in the image (the image
// is scaled with them) and every how many-th archive is changed.
//
//   repack_bench --benchmark_filter=Batch   only the batch
//
// Where the operations layer is built, also the undo history's step for one
// replacement (BM_HistoryStep).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rom/archiverepack.h"
#include "rom/romimage.h"
#ifdef BAM_BENCH_HISTORY
#include "document/edithistory.h"
#endif

namespace {

using TBytes = std::vector<uint8_t>;

constexpr std::size_t FullImageSize = 16u << 20;
constexpr std::size_t FullArchiveCount = 6000;
constexpr std::size_t SizeChange = 16;
constexpr std::size_t TailRoom = 0x20000;  // room for the growth of a whole batch

// Archives of even sizes around the mean that fill the image up to TailRoom.
TRomImage GeneratedImage(std::size_t Count) {
  const std::size_t ImageSize = FullImageSize / FullArchiveCount * Count;
  const std::size_t Room = ImageSize - DirectoryBase - DirectoryWordSize * (Count + 1) - TailRoom;
  const std::size_t Mean = Room / Count & ~std::size_t{1};
  TBytes Image(ImageSize);
  for (std::size_t Position = 0; Position < Image.size(); ++Position) {
    Image[Position] = static_cast<uint8_t>(Position * 31 + (Position >> 9));
  }
  std::size_t Relative = DirectoryWordSize * (Count + 1);
  auto PutWord = [&Image](std::size_t Position, uint32_t Value) {
    for (int Byte = 0; Byte < 4; ++Byte) Image[Position + Byte] = static_cast<uint8_t>(Value >> (24 - 8 * Byte));
  };
  for (std::size_t Number = 0; Number < Count; ++Number) {
    PutWord(DirectoryBase + DirectoryWordSize * Number, static_cast<uint32_t>(Relative));
    // Sizes from Mean - 64 to Mean + 62, even, averaging about Mean.
    Relative += Mean - 64 + (Number * 38 % 64) * 2;
  }
  PutWord(DirectoryBase + DirectoryWordSize * Count, static_cast<uint32_t>(Relative));
  TRomImage Rom;
  Rom.Assign(std::move(Image));
  Rom.LoadArchives();
  return Rom;
}

// New data for every Step-th archive, alternately 16 bytes longer and shorter.
std::vector<TBytes> NewData(const TRomImage& Rom, std::size_t Step) {
  std::vector<TBytes> Data;
  for (std::size_t Number = 0; Number < Rom.Archives().size(); Number += Step) {
    const std::size_t Old = Rom.Archives()[Number].Size;
    Data.emplace_back(Data.size() % 2 == 0 ? Old + SizeChange : Old - SizeChange, static_cast<uint8_t>(Number));
  }
  return Data;
}

void SetCounters(benchmark::State& State, const TRomImage& Rom, std::size_t Changed) {
  State.counters["changed"] = static_cast<double>(Changed);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * Rom.Size());
}

void BM_Batch(benchmark::State& State) {
  const TRomImage Original = GeneratedImage(static_cast<std::size_t>(State.range(0)));
  const auto Step = static_cast<std::size_t>(State.range(1));
  const std::vector<TBytes> Data = NewData(Original, Step);
  std::vector<TArchiveChange> Changes;
  for (std::size_t Number = 0; Number < Data.size(); ++Number) {
    Changes.push_back({static_cast<uint16_t>(Number * Step), Data[Number], true});
  }
  for (auto _ : State) {
    State.PauseTiming();
    TRomImage Rom = Original;
    State.ResumeTiming();
    const TRepackOutcome Outcome = ReplaceArchives(Rom, Changes);
    if (!Outcome.Fits()) State.SkipWithError("batch refused");
    benchmark::DoNotOptimize(Rom.Data());
  }
  SetCounters(State, Original, Changes.size());
}

void BM_OneAtATime(benchmark::State& State) {
  const TRomImage Original = GeneratedImage(static_cast<std::size_t>(State.range(0)));
  const auto Step = static_cast<std::size_t>(State.range(1));
  const std::vector<TBytes> Data = NewData(Original, Step);
  for (auto _ : State) {
    State.PauseTiming();
    TRomImage Rom = Original;
    State.ResumeTiming();
    for (std::size_t Number = 0; Number < Data.size(); ++Number) {
      if (!RepackArchive(Rom, static_cast<uint16_t>(Number * Step), Data[Number], true).Fits()) {
        State.SkipWithError("replacement refused");
        break;
      }
    }
    benchmark::DoNotOptimize(Rom.Data());
  }
  SetCounters(State, Original, Data.size());
}

// Full size, a third and all changed; the batch also at a quarter and half
// the size, to show its cost grows with the image, not with image x changes.
BENCHMARK(BM_Batch)
    ->ArgNames({"archives", "every"})
    ->Args({1500, 1})
    ->Args({3000, 1})
    ->Args({6000, 3})
    ->Args({6000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneAtATime)
    ->ArgNames({"archives", "every"})
    ->Args({1500, 1})
    ->Args({3000, 1})
    ->Args({6000, 3})
    ->Args({6000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

#ifdef BAM_BENCH_HISTORY
// One step of the undo history for one replacement that grows archive Arg by
// 16 bytes: the comparison of the images before and after, and the bytes the
// step keeps (counter "kept"): the directory and everything from the archive
// to the end of the archives, which moved.
void BM_HistoryStep(benchmark::State& State) {
  const TRomImage Before = GeneratedImage(FullArchiveCount);
  const auto Number = static_cast<uint16_t>(State.range(0));
  TRomImage After = Before;
  const TBytes Data(Before.Archives()[Number].Size + SizeChange, 0x5A);
  if (!RepackArchive(After, Number, Data, true).Fits()) State.SkipWithError("replacement refused");
  std::size_t Kept = 0;
  for (auto _ : State) {
    TEditHistory History;
    History.Record(Before, After, {});
    Kept = History.Bytes();
  }
  State.counters["kept"] = static_cast<double>(Kept);
}
BENCHMARK(BM_HistoryStep)->ArgName("archive")->Arg(0)->Arg(3000)->Arg(5999)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
