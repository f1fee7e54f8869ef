// Any bytes as a BPS or IPS patch, against a source taken from the input.
//
// Input, field by field (fields past the end of the input read as 0):
//   flags   byte: for a patch that starts "BPS1" and holds its 12 bytes of
//           CRCs, bit 0 sets the source CRC to the source's and bit 1 sets
//           the patch CRC to the patch's (after bit 0), so that the fuzzer
//           reaches the actions without forging CRC-32s
//   length  word: the source's length, modulo MaxSourceLength + 1
//   source  that many bytes of the input (filler where it runs out)
//   patch   the rest of the input
//
// The applier must refuse, or give a target within MaxTarget bytes. An
// applied BPS patch must carry the CRCs of the source, the target made and
// itself. An applied IPS patch gives at least the source's length, and
// applying it again to its own result changes nothing (records write fixed
// bytes at fixed offsets). ApplyPatch must agree with the format's applier.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzzsupport.h"
#include "patch/bpspatch.h"
#include "patch/ipspatch.h"
#include "patch/patchformat.h"

namespace {

constexpr std::size_t MaxSourceLength = 4096;
constexpr uint64_t MaxTarget = uint64_t{1} << 18;  // keeps each run fast
constexpr uint8_t SetSourceCrc = 0x01;
constexpr uint8_t SetPatchCrc = 0x02;

uint32_t CrcAt(const TBytes& Patch, std::size_t Position) {
  uint32_t Crc = 0;
  for (std::size_t Byte = 0; Byte < bps::CrcSize; ++Byte) Crc |= uint32_t{Patch[Position + Byte]} << (8 * Byte);
  return Crc;
}

void PutCrcAt(TBytes& Patch, std::size_t Position, uint32_t Crc) {
  for (std::size_t Byte = 0; Byte < bps::CrcSize; ++Byte) Patch[Position + Byte] = static_cast<uint8_t>(Crc >> (8 * Byte));
}

bool StartsWith(const TBytes& Bytes, std::span<const uint8_t> Prefix) {
  return Bytes.size() >= Prefix.size() && std::equal(Prefix.begin(), Prefix.end(), Bytes.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  TFuzzInput Input(Data, Size);
  const uint8_t Flags = Input.Byte();
  const std::size_t SourceLength = Input.Word() % (MaxSourceLength + 1);
  TBytes Source(SourceLength);
  const std::span<const uint8_t> Given = Input.Rest();
  const std::size_t FromInput = std::min(Given.size(), SourceLength);
  std::copy_n(Given.begin(), FromInput, Source.begin());
  Fill(std::span(Source).subspan(FromInput), 0);
  TBytes Patch(Given.begin() + static_cast<std::ptrdiff_t>(FromInput), Given.end());

  const bool IsBps = StartsWith(Patch, bps::Magic);
  if (IsBps && Patch.size() >= sizeof bps::Magic + bps::FooterSize) {
    if (Flags & SetSourceCrc) PutCrcAt(Patch, Patch.size() - bps::FooterSize, bps::Crc32(Source));
    if (Flags & SetPatchCrc) {
      PutCrcAt(Patch, Patch.size() - bps::CrcSize, bps::Crc32(std::span(Patch).first(Patch.size() - bps::CrcSize)));
    }
  }

  const TPatchApplied Applied = IsBps ? ApplyBpsPatch(Patch, Source, MaxTarget) : ApplyIpsPatch(Patch, Source, MaxTarget);
  const TPatchApplied Again = ApplyPatch(Patch, Source, MaxTarget);
  FUZZ_CHECK(Again.Refusal == Applied.Refusal && Again.Bytes == Applied.Bytes);
  if (!Applied.Applied()) {
    FUZZ_CHECK(Applied.Bytes.empty());
    return 0;
  }
  FUZZ_CHECK(Applied.Bytes.size() <= MaxTarget);
  if (IsBps) {
    const std::size_t Footer = Patch.size() - bps::FooterSize;
    FUZZ_CHECK(CrcAt(Patch, Footer) == bps::Crc32(Source));
    FUZZ_CHECK(CrcAt(Patch, Footer + bps::CrcSize) == bps::Crc32(Applied.Bytes));
    FUZZ_CHECK(CrcAt(Patch, Footer + 2 * bps::CrcSize) == bps::Crc32(std::span(Patch).first(Footer + 2 * bps::CrcSize)));
  } else {
    FUZZ_CHECK(Applied.Bytes.size() >= Source.size());
    const TPatchApplied Twice = ApplyIpsPatch(Patch, Applied.Bytes, MaxTarget);
    FUZZ_CHECK(Twice.Applied() && Twice.Bytes == Applied.Bytes);
  }
  return 0;
}
