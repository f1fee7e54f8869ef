// Runs a fuzz target over saved inputs, without libFuzzer: every file named
// on the command line and every regular file inside a folder named there, in
// name order. Each input is handed over in a buffer of exactly its length. A
// failed check aborts the run, right after the name of the input that made it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size);

namespace {

namespace fs = std::filesystem;

// Sized up front, so that the buffer ends exactly where the input does.
std::vector<uint8_t> ReadFile(const fs::path& Path) {
  std::vector<uint8_t> Bytes(fs::file_size(Path));
  std::ifstream In(Path, std::ios::binary);
  In.read(reinterpret_cast<char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  if (!In) {
    std::fprintf(stderr, "cannot read %s\n", Path.string().c_str());
    std::exit(2);
  }
  return Bytes;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> Inputs;
  for (int Arg = 1; Arg < argc; ++Arg) {
    const fs::path Path(argv[Arg]);
    if (fs::is_directory(Path)) {
      for (const fs::directory_entry& Entry : fs::directory_iterator(Path)) {
        if (Entry.is_regular_file()) Inputs.push_back(Entry.path());
      }
    } else {
      Inputs.push_back(Path);
    }
  }
  std::sort(Inputs.begin(), Inputs.end());
  if (Inputs.empty()) {
    std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...: no inputs to replay\n", argv[0]);
    return 2;
  }

  for (const fs::path& Path : Inputs) {
    std::fprintf(stderr, "replaying %s\n", Path.string().c_str());
    const std::vector<uint8_t> Input = ReadFile(Path);
    LLVMFuzzerTestOneInput(Input.data(), Input.size());
  }
  std::fprintf(stderr, "%zu inputs replayed\n", Inputs.size());
  return 0;
}
