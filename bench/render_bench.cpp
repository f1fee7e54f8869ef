// Drawing an archive's tiles: the picture the viewer shows and `render`
// writes, for the largest archive there is (65535 stored bytes), in each
// format at zoom 1 and in 4 bpp at the largest zoom. The budget for 4 bpp at
// zoom 1 is 20 ms: the viewer redraws at every change of a setting.
//
// And the way back: `render`'s work (the picture drawn and encoded as a PNG
// file) beside `import`'s (the PNG file decoded, its pixels made tile bytes
// again and the archive replaced), for one edited pixel of that archive's
// picture, of the largest archive a replacement may store (65534 bytes).
// The budget: import at most twice render.
//
//   render_bench --benchmark_filter=Planar4/1
//   render_bench --benchmark_filter='PngOf|ImportOf'
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "document/replacement.h"
#include "rom/archiverepack.h"
#include "drawing/pngfile.h"
#include "drawing/tileimport.h"
#include "drawing/tileview.h"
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
    benchmark::DoNotOptimize(view.Picture.Pixels.data());
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * LargestArchive);
}

BENCHMARK_CAPTURE(BM_Render, Bpp1, TTileFormat::Bpp1)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, Planar2, TTileFormat::Planar2)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, Planar3, TTileFormat::Planar3)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, Planar4, TTileFormat::Planar4)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, Planar8, TTileFormat::Planar8)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, Linear8, TTileFormat::Linear8)->Arg(1)->Unit(benchmark::kMillisecond);

TRomImage LargestReplaceableImage();

void BM_PngOf(benchmark::State& State, TTileFormat Format) {
  const TRomImage rom = LargestReplaceableImage();
  TTileViewSettings settings;
  settings.Format = Format;
  for (auto _ : State) {
    const TTileView view = RenderTileView(rom, 0, settings);
    std::vector<uint8_t> png = EncodePng(view.Picture, view.Palette);
    benchmark::DoNotOptimize(png.data());
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(MaxArchiveDataLength));
}

// The largest archive a replacement may store: 65534 bytes, not padded.
TRomImage LargestReplaceableImage() {
  std::vector<uint8_t> bytes(MaxArchiveDataLength);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 73 + (i >> 5));
  bytes[0] = 0x00;
  bytes[1] = 0xFF;
  return romtest::Loaded(romtest::ImageWithArchives({{.Bytes = bytes}}));
}

void BM_ImportOf(benchmark::State& State, TTileFormat Format) {
  const TRomImage rom = LargestReplaceableImage();
  TTileViewSettings settings;
  settings.Format = Format;
  TTileView view = RenderTileView(rom, 0, settings);
  view.Picture.Pixels[0] ^= 1;  // one pixel edited: the archive changes
  const std::vector<uint8_t> png = EncodePng(view.Picture, view.Palette);
  for (auto _ : State) {
    const TPicture picture = DecodePng(png, QStringLiteral("tiles.png"));
    const TImportOutcome outcome = PlanTileImport(rom, 0, picture, settings, {});
    TRomImage changed = rom;
    const TChangeOutcome replaced = ReplaceArchiveData(changed, 0, outcome.Data, TEncoding::Raw);
    if (!replaced.Done()) State.SkipWithError("the import was refused");
    benchmark::DoNotOptimize(changed.Data());
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(MaxArchiveDataLength));
}

BENCHMARK_CAPTURE(BM_PngOf, Planar4, TTileFormat::Planar4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportOf, Planar4, TTileFormat::Planar4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PngOf, Bpp1, TTileFormat::Bpp1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportOf, Bpp1, TTileFormat::Bpp1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PngOf, Linear8, TTileFormat::Linear8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportOf, Linear8, TTileFormat::Linear8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
