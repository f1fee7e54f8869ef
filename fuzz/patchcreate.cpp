// Patches of random edits: created in both formats, then applied, they must
// give the target.
//
// Input, field by field (fields past the end of the input read as 0):
//   length  word: the source's length, modulo MaxSourceLength + 1
//   seed    byte: the source's filler
//   count   byte: edits, modulo MaxEdits + 1, each a kind byte (modulo 6)
//           and its fields; positions are modulo the target's length + 1 and
//           lengths are cut to what fits:
//     0 overwrite  position word, length byte: new bytes
//     1 insert     position word, length word (modulo MaxNewBytes + 1): new bytes
//     2 delete     position word, length word
//     3 run        position word, length word, value byte
//     4 repeat     from word, to word, length word: the target's own bytes
//                  from one place written at another
//     5 replace    position word, old length word, new length word (modulo
//                  MaxNewBytes + 1): as an
//                  archive replacement does, new bytes in place of old ones,
//                  what follows moved, and the length kept (cut, or padded
//                  with 0xFF)
// New bytes are filler from a seed of their own, so they match nothing.
//
// The BPS patch must be made and apply to the target, and cost at most
// what sending every byte would, give or take its headers (each match pays
// for the TargetRead header it adds). The IPS patch must be made and apply to
// the target, or be refused as shrinking when the target is shorter.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzzsupport.h"
#include "patch/bpspatch.h"
#include "patch/ipspatch.h"
#include "patch/patchformat.h"

namespace {

// Small images keep each run fast; anchors sit every 4 bytes at any size up
// to 32 MiB, so these find matches just as large images do.
constexpr std::size_t MaxSourceLength = 12000;
constexpr std::size_t MaxTargetLength = 16000;
constexpr unsigned MaxEdits = 8;
// New bytes are where the writer spends most time per byte, and few are
// enough to show a fault.
constexpr std::size_t MaxNewBytes = 2048;
constexpr uint8_t PaddingByte = 0xFF;
// Magic, three numbers of up to 4 bytes and the CRCs; the first TargetRead's
// header; and 3 more bytes of header per 4096 bytes of a long TargetRead.
constexpr std::size_t BpsFixedCost = 4 + 3 * 4 + bps::FooterSize + 5;
constexpr std::size_t BpsLongLiteralSpan = 1024;

TBytes NewBytes(std::size_t Length, uint64_t Seed) {
  TBytes Bytes(Length);
  Fill(Bytes, Seed);
  return Bytes;
}

void Edit(TBytes& Target, TFuzzInput& Input, uint64_t Seed) {
  const uint8_t Kind = Input.Byte() % 6;
  const std::size_t At = Input.Word() % (Target.size() + 1);
  const auto Where = static_cast<std::ptrdiff_t>(At);
  const std::size_t Room = Target.size() - At;
  const std::size_t Growth = MaxTargetLength - Target.size();
  switch (Kind) {
    case 0: {
      const TBytes Bytes = NewBytes(std::min<std::size_t>(Input.Byte(), Room), Seed);
      std::copy(Bytes.begin(), Bytes.end(), Target.begin() + Where);
      break;
    }
    case 1: {
      const TBytes Bytes = NewBytes(std::min(Input.Word() % (MaxNewBytes + 1), Growth), Seed);
      Target.insert(Target.begin() + Where, Bytes.begin(), Bytes.end());
      break;
    }
    case 2: {
      const std::size_t Length = std::min<std::size_t>(Input.Word(), Room);
      Target.erase(Target.begin() + Where, Target.begin() + Where + static_cast<std::ptrdiff_t>(Length));
      break;
    }
    case 3: {
      const std::size_t Length = std::min<std::size_t>(Input.Word(), Room);
      std::fill_n(Target.begin() + Where, Length, Input.Byte());
      break;
    }
    case 4: {
      const std::size_t To = Input.Word() % (Target.size() + 1);
      const std::size_t Length = std::min<std::size_t>({Input.Word(), Room, Target.size() - To});
      const TBytes Bytes(Target.begin() + Where, Target.begin() + Where + static_cast<std::ptrdiff_t>(Length));
      std::copy(Bytes.begin(), Bytes.end(), Target.begin() + static_cast<std::ptrdiff_t>(To));
      break;
    }
    default: {
      const std::size_t Length = Target.size();
      const std::size_t Old = std::min<std::size_t>(Input.Word(), Room);
      const TBytes Bytes = NewBytes(std::min(Input.Word() % (MaxNewBytes + 1), Growth + Old), Seed);
      Target.erase(Target.begin() + Where, Target.begin() + Where + static_cast<std::ptrdiff_t>(Old));
      Target.insert(Target.begin() + Where, Bytes.begin(), Bytes.end());
      Target.resize(Length, PaddingByte);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  TFuzzInput Input(Data, Size);
  TBytes Source(Input.Word() % (MaxSourceLength + 1));
  Fill(Source, Input.Byte());
  TBytes Target = Source;
  const unsigned Count = Input.Byte() % (MaxEdits + 1);
  for (unsigned k = 0; k < Count; ++k) Edit(Target, Input, InputHash(Data, Size) + k);

  const TPatchOutcome Bps = MakePatch(TPatchFormat::Bps, Source, Target);
  FUZZ_CHECK(Bps.Made() && Bps.Format == TPatchFormat::Bps);
  const TPatchApplied BpsApplied = ApplyBpsPatch(Bps.Bytes, Source);
  FUZZ_CHECK(BpsApplied.Applied() && BpsApplied.Bytes == Target);
  FUZZ_CHECK(Bps.Bytes.size() <= Target.size() + Target.size() / BpsLongLiteralSpan + BpsFixedCost);

  const TPatchOutcome Ips = MakePatch(TPatchFormat::Ips, Source, Target);
  if (Target.size() < Source.size()) {
    FUZZ_CHECK(Ips.Refusal == TPatchRefusal::ShrinksForIps && Ips.Size == Target.size() &&
               Ips.Limit == Source.size() && Ips.Bytes.empty());
  } else {
    FUZZ_CHECK(Ips.Made() && Ips.Format == TPatchFormat::Ips);
    const TPatchApplied IpsApplied = ApplyIpsPatch(Ips.Bytes, Source);
    FUZZ_CHECK(IpsApplied.Applied() && IpsApplied.Bytes == Target);
  }
  return 0;
}
