// Makes the BPS patch from one image file to another as the program does
// (the patch applied in memory and compared before it is written), and says
// its size and the time it took: for measuring memory with a tool that
// watches the whole process, /usr/bin/time -v for one, and its time beside
// another program's whole run.
//
//   bps_create SOURCE TARGET PATCH
//
// Files go through C's stdio, not streams: a stream's first use sets up the
// locales and binds a few hundred of the C++ library's functions, which took
// more of a small image's run than the patch did.
#include <chrono>
#include <cstdio>
#include <memory>
#include <span>

#include "patch/patchformat.h"

namespace {

struct TFileCloser {
  void operator()(std::FILE* File) const { std::fclose(File); }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

// The whole file, read into a buffer that nothing writes before the read.
struct TImage {
  std::unique_ptr<uint8_t[]> Bytes;
  std::size_t Size = 0;

  std::span<const uint8_t> View() const { return {Bytes.get(), Size}; }
};

bool Read(const char* Path, TImage& Image) {
  const TFile File(std::fopen(Path, "rb"));
  if (!File || std::fseek(File.get(), 0, SEEK_END) != 0) return false;
  const long Size = std::ftell(File.get());
  if (Size < 0 || std::fseek(File.get(), 0, SEEK_SET) != 0) return false;
  Image.Size = static_cast<std::size_t>(Size);
  Image.Bytes = std::make_unique_for_overwrite<uint8_t[]>(Image.Size);
  return std::fread(Image.Bytes.get(), 1, Image.Size, File.get()) == Image.Size;
}

}  // namespace

int main(int Count, char** Arguments) {
  if (Count != 4) {
    std::fprintf(stderr, "usage: bps_create SOURCE TARGET PATCH\n");
    return 2;
  }
  TImage Source;
  TImage Target;
  if (!Read(Arguments[1], Source) || !Read(Arguments[2], Target)) {
    std::fprintf(stderr, "bps_create: cannot read the images\n");
    return 1;
  }
  const auto Start = std::chrono::steady_clock::now();
  const TPatchOutcome Outcome = MakePatch(TPatchFormat::Bps, Source.View(), Target.View());
  const std::chrono::duration<double, std::milli> Took = std::chrono::steady_clock::now() - Start;
  if (!Outcome.Made()) {
    std::fprintf(stderr, "bps_create: no patch made\n");
    return 1;
  }
  const TFile Out(std::fopen(Arguments[3], "wb"));
  if (!Out || std::fwrite(Outcome.Bytes.data(), 1, Outcome.Bytes.size(), Out.get()) != Outcome.Bytes.size() ||
      std::fflush(Out.get()) != 0) {
    std::fprintf(stderr, "bps_create: cannot write the patch\n");
    return 1;
  }
  std::printf("%zu bytes in %.1f ms\n", Outcome.Bytes.size(), Took.count());
  return 0;
}
