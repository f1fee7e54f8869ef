// Images for the patch tests: random bytes that never repeat by chance, and
// an edit shaped like an archive replacement (new bytes in one archive, the
// archives behind it moved, the directory words rewritten), plus the round
// trip that every created patch must pass.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "patch/patchformat.h"
#include "support/testbytes.h"

namespace patchtest {

using testbytes::TBytes;
using testbytes::Text;

inline TBytes RandomBytes(std::size_t Size, uint64_t Seed) {
  TBytes Bytes(Size);
  uint64_t State = Seed * 0x9E3779B97F4A7C15u + 1;
  for (uint8_t& Byte : Bytes) Byte = static_cast<uint8_t>(testbytes::XorShift64(State) >> 32);
  return Bytes;
}

inline TBytes operator+(TBytes A, const TBytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}


// An image of ImageSize random bytes whose archives sit back to back from
// ArchivesStart, Count of ArchiveSize bytes each, their big-endian offsets in a
// word table at WordsStart, and 0xFF padding behind them.
struct TArchiveImage {
  std::size_t WordsStart = 0x1000;
  std::size_t ArchivesStart = 0x2000;
  std::size_t ArchiveSize = 2000;
  std::size_t Count = 50;
  std::size_t ImageSize = 0x40000;

  TBytes Build(uint64_t Seed, std::size_t Edited = 0, std::size_t EditedSize = 0) const {
    TBytes Image = RandomBytes(ImageSize, Seed);
    std::fill(Image.begin() + static_cast<std::ptrdiff_t>(ArchivesStart), Image.end(), 0xFF);
    std::size_t Position = ArchivesStart;
    for (std::size_t k = 0; k < Count; ++k) {
      for (int Byte = 0; Byte < 4; ++Byte) {
        Image[WordsStart + 4 * k + static_cast<std::size_t>(Byte)] = static_cast<uint8_t>(Position >> (24 - 8 * Byte));
      }
      const bool IsEdited = EditedSize > 0 && k == Edited;
      const std::size_t Size = IsEdited ? EditedSize : ArchiveSize;
      const TBytes Bytes = RandomBytes(Size, IsEdited ? Seed + 1000 : Seed + 1 + k);
      std::copy(Bytes.begin(), Bytes.end(), Image.begin() + static_cast<std::ptrdiff_t>(Position));
      Position += Size;
    }
    return Image;
  }
};

// Makes the patch, which must be made, and applies it with the project's
// applier, which must give Target.
inline TBytes CreatedAndApplied(TPatchFormat Format, const TBytes& Source, const TBytes& Target) {
  const TPatchOutcome Outcome = MakePatch(Format, Source, Target);
  EXPECT_TRUE(Outcome.Made()) << static_cast<int>(Outcome.Refusal) << " " << static_cast<int>(Outcome.VerifyRefusal);
  const TPatchApplied Applied = ApplyPatch(Outcome.Bytes, Source);
  EXPECT_TRUE(Applied.Applied()) << static_cast<int>(Applied.Refusal);
  EXPECT_TRUE(Applied.Bytes == Target);
  return Outcome.Bytes;
}

}  // namespace patchtest
