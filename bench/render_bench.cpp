// Drawing an archive's tiles: the picture the viewer shows and `render`
// writes, for the largest archive there is (65535 stored bytes), in each
// format at zoom 1 and in 4 bpp at the largest zoom. The budget for 4 bpp at
// zoom 1 is 20 ms: the viewer redraws at every change of a setting.
//
//   render_bench --benchmark_filter=Planar4/1
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "drawing/qtgui/tileview.h"
#include "support/romimagebuilder.h"

namespace {

constexpr uint16_t LargestArchive = 0xFFFF;

// One archive of 65534 bytes and its pad byte, whose first word (0xFFxx)
// does not look compressed, so its stored bytes are drawn.
TRomImage LargestArchiveImage() {
  std::vector<uint8_t> bytes(LargestArchive);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 73 + (i >> 5));
  bytes[0] = 0x00;
  bytes[1] = 0xFF;
  return romtest::Loaded(romtest::ImageWithArchives({{.Bytes = bytes, .Padded = true}}));
}

void BM_Render(benchmark::State& State, TTileFormat Format) {
  const TRomImage rom = LargestArchiveImage();
  TTileViewSettings settings;
  settings.Format = Format;
  settings.Zoom = static_cast<int>(State.range(0));
  for (auto _ : State) {
    TTileView view = RenderTileView(rom, 0, settings);
    benchmark::DoNotOptimize(view.Image.constBits());
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * LargestArchive);
}

BENCHMARK_CAPTURE(BM_Render, Bpp1, TTileFormat::Bpp1)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, Planar2, TTileFormat::Planar2)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, Planar3, TTileFormat::Planar3)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, Planar4, TTileFormat::Planar4)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, Planar8, TTileFormat::Planar8)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, Linear8, TTileFormat::Linear8)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
