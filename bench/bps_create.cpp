// Makes the BPS patch from one image file to another as the program does
// (the patch applied in memory and compared before it is written), and says
// its size and the time it took: for measuring memory with a tool that
// watches the whole process, /usr/bin/time -v for one.
//
//   bps_create SOURCE TARGET PATCH
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "patch/patchformat.h"

namespace {

bool Read(const char* Path, std::vector<uint8_t>& Bytes) {
  std::error_code Error;
  const auto Size = std::filesystem::file_size(Path, Error);
  if (Error) return false;
  Bytes.resize(static_cast<std::size_t>(Size));
  std::ifstream File(Path, std::ios::binary);
  File.read(reinterpret_cast<char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  return File.gcount() == static_cast<std::streamsize>(Bytes.size());
}

}  // namespace

int main(int Count, char** Arguments) {
  if (Count != 4) {
    std::fprintf(stderr, "usage: bps_create SOURCE TARGET PATCH\n");
    return 2;
  }
  std::vector<uint8_t> Source;
  std::vector<uint8_t> Target;
  if (!Read(Arguments[1], Source) || !Read(Arguments[2], Target)) {
    std::fprintf(stderr, "bps_create: cannot read the images\n");
    return 1;
  }
  const auto Start = std::chrono::steady_clock::now();
  const TPatchOutcome Outcome = MakePatch(TPatchFormat::Bps, Source, Target);
  const std::chrono::duration<double, std::milli> Took = std::chrono::steady_clock::now() - Start;
  if (!Outcome.Made()) {
    std::fprintf(stderr, "bps_create: no patch made\n");
    return 1;
  }
  std::ofstream Out(Arguments[3], std::ios::binary);
  Out.write(reinterpret_cast<const char*>(Outcome.Bytes.data()), static_cast<std::streamsize>(Outcome.Bytes.size()));
  if (!Out.flush()) {
    std::fprintf(stderr, "bps_create: cannot write the patch\n");
    return 1;
  }
  std::printf("%zu bytes in %.1f ms\n", Outcome.Bytes.size(), Took.count());
  return 0;
}
