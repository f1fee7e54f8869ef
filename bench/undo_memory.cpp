// The window's memory over many edits: opens an image in the document with
// its undo history (the layer the window works through), replaces archive 0
// Count times with data of another size each time, alternately longer and
// shorter than the one before (every archive behind it moves each time), and
// prints the peak resident set's growth over its peak after opening, as a
// multiple of the image. Then undoes every step and checks that the image is
// the one opened, byte for byte. Linux (the peak is read from /proc).
//
//   undo_memory IMAGE [COUNT]   (COUNT: replacements, default 100)
//
// Exits 1 when the image cannot be opened, a replacement is refused or the
// undo does not give the image back.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "document/romdocument.h"
#include "document/sha256.h"
#include "system/operationerror.h"

namespace {

// The peak resident set of this process so far, in bytes (VmHWM).
long long PeakResident() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    if (Line.rfind("VmHWM:", 0) == 0) return std::atoll(Line.c_str() + 6) * 1024;
  }
  return -1;
}

// Data for replacement Step: sizes that alternate around the archive's own,
// bytes that differ from step to step.
std::vector<uint8_t> Replacement(std::size_t Step, std::size_t Around) {
  const std::size_t Size = Around + (Step % 2 == 0 ? 300 : 40) + Step;
  std::vector<uint8_t> Data(Size);
  for (std::size_t k = 0; k < Size; ++k) Data[k] = static_cast<uint8_t>(k * 7 + Step * 13 + (k >> 5));
  return Data;
}

}  // namespace

int main(int Count, char** Arguments) {
  if (Count < 2 || Count > 3) {
    std::fprintf(stderr, "usage: undo_memory IMAGE [COUNT]\n");
    return 2;
  }
  const int Steps = Count == 3 ? std::atoi(Arguments[2]) : 100;
  TRomDocument Document;
  try {
    Document.Open(QString::fromLocal8Bit(Arguments[1]));
  } catch (const TOperationError& Error) {
    std::fprintf(stderr, "undo_memory: %s\n", qPrintable(Error.Message()));
    return 1;
  }
  // The image as opened, to check the undo against: its SHA-256 (a copy
  // would add an image to both peaks), and the document's bytes as opened,
  // which no edit writes.
  const QString Opened = Sha256Hex(Document.Bytes());
  const auto Image = static_cast<long long>(Document.Bytes().size());
  const long long AfterOpening = PeakResident();
  const std::size_t Around = Document.Image().Archives().empty() ? 0 : Document.Image().Archives()[0].Size;

  for (int Step = 0; Step < Steps; ++Step) {
    const std::vector<uint8_t> Data = Replacement(static_cast<std::size_t>(Step), Around);
    if (!Document.ReplaceArchive(0, Data, TEncoding::Raw).Done()) {
      std::fprintf(stderr, "undo_memory: replacement %d refused\n", Step + 1);
      return 1;
    }
  }
  const long long AfterEdits = PeakResident();
  const std::size_t HistoryBytes = Document.History().Bytes();
  int Undone = 0;
  while (Document.CanUndo()) {
    Document.Undo();
    ++Undone;
  }
  const bool Exact = Sha256Hex(Document.Bytes()) == Opened && std::ranges::equal(Document.Bytes(), Document.OpenedBytes());

  const auto Show = [Image](const char* Name, double Bytes) {
    std::printf("%-28s %7.1f MiB  %5.2f x the image\n", Name, Bytes / 1048576.0, Bytes / static_cast<double>(Image));
  };
  std::printf("image: %lld bytes\n", Image);
  Show("peak after opening:", static_cast<double>(AfterOpening));
  Show((std::string("after ") + std::to_string(Steps) + " replacements:").c_str(), static_cast<double>(AfterEdits));
  Show("growth:", static_cast<double>(AfterEdits - AfterOpening));
  Show("of it the undo history:", static_cast<double>(HistoryBytes));
  std::printf("undo of %d steps: %s\n", Undone, Exact && Undone == Steps ? "the image as opened, byte for byte" : "NOT the image as opened");
  return Exact && Undone == Steps ? 0 : 1;
}
