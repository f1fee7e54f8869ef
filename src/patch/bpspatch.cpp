#include "patch/bpspatch.h"
#include "patch/gcryptsetup.h"

#include <gcrypt.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace bps {

void PutNumber(std::vector<uint8_t>& Out, uint64_t Value) {
  for (;;) {
    const auto Low = static_cast<uint8_t>(Value & 0x7F);
    Value >>= 7;
    if (Value == 0) {
      Out.push_back(static_cast<uint8_t>(0x80 | Low));
      return;
    }
    Out.push_back(Low);
    --Value;
  }
}

// libgcrypt's CRC-32 is zlib's, computed with the processor's carry-less
// multiply: four to five times zlib's speed, and applying a patch takes a
// CRC of each image (making one takes them once, for the patch and its
// check).
uint32_t Crc32(std::span<const uint8_t> Bytes) {
  SetUpGcrypt();
  std::array<uint8_t, 4> Digest{};  // the CRC, most significant byte first
  gcry_md_hash_buffer(GCRY_MD_CRC32, Digest.data(), Bytes.data(), Bytes.size());
  return uint32_t{Digest[0]} << 24 | uint32_t{Digest[1]} << 16 | uint32_t{Digest[2]} << 8 | Digest[3];
}

std::size_t ActionCost(TAction Kind, uint64_t Length, uint64_t Offset) {
  const std::size_t Number = NumberSize((Length - 1) << ActionBits | Kind);
  switch (Kind) {
    case SourceRead: return Number;
    case TargetRead: return Number + Length;
    default: return Number + NumberSize(Offset);
  }
}

void PutAction(std::vector<uint8_t>& Out, TAction Kind, uint64_t Length, uint64_t Offset) {
  PutNumber(Out, (Length - 1) << ActionBits | Kind);
  if (Kind == SourceCopy || Kind == TargetCopy) PutNumber(Out, Offset);
}

}  // namespace bps

namespace {

using namespace bps;

constexpr uint64_t ActionMask = 3;

uint32_t CrcAt(std::span<const uint8_t> Patch, std::size_t Position) {
  uint32_t Crc = 0;
  for (std::size_t Byte = 0; Byte < CrcSize; ++Byte) Crc |= uint32_t{Patch[Position + Byte]} << (8 * Byte);
  return Crc;
}

// ---- Application ----

// Reads a number from Patch[Position, End). More than MaxNumberBytes bytes
// would pass 2^63, beyond any size or offset a buffer can have.
constexpr std::size_t MaxNumberBytes = 9;

TPatchApplyRefusal ReadNumber(std::span<const uint8_t> Patch, std::size_t& Position, std::size_t End,
                              uint64_t& Value) {
  Value = 0;
  uint64_t Shift = 1;
  for (std::size_t Count = 1;; ++Count) {
    if (Position >= End) return TPatchApplyRefusal::Truncated;
    const uint8_t Byte = Patch[Position++];
    Value += (Byte & 0x7Fu) * Shift;
    if ((Byte & 0x80) != 0) return TPatchApplyRefusal::None;
    if (Count == MaxNumberBytes) return TPatchApplyRefusal::NumberTooLarge;
    Shift <<= 7;
    Value += Shift;
  }
}

// Moves Cursor by a relative offset, within [0, Limit].
bool MoveCursor(uint64_t& Cursor, uint64_t Offset, uint64_t Limit) {
  const uint64_t Magnitude = Offset >> 1;
  if ((Offset & 1) != 0) {
    if (Magnitude > Cursor) return false;
    Cursor -= Magnitude;
  } else {
    if (Magnitude > Limit - Cursor) return false;
    Cursor += Magnitude;
  }
  return true;
}

// Where the actions put the target: a vector that grows (applying), or the
// target the patch is meant to give, compared byte for byte as the actions
// make it (checking a patch just written, without a second target in memory).
// Both take what an action writes and copy within what is written.
class TBuiltTarget {
 public:
  explicit TBuiltTarget(std::vector<uint8_t>& Out) : FOut(Out) {}
  std::size_t Size() const { return FOut.size(); }
  void Append(const uint8_t* Bytes, std::size_t Count) { FOut.insert(FOut.end(), Bytes, Bytes + Count); }
  void CopyWithin(std::size_t From, std::size_t Count) {
    const std::size_t At = FOut.size();
    FOut.resize(At + Count);
    // Byte by byte where the copy overlaps its own output, as a run does.
    if (At - From >= Count) {
      std::memcpy(FOut.data() + At, FOut.data() + From, Count);
    } else {
      for (std::size_t k = 0; k < Count; ++k) FOut[At + k] = FOut[From + k];
    }
  }

 private:
  std::vector<uint8_t>& FOut;
};

class TComparedTarget {
 public:
  explicit TComparedTarget(std::span<const uint8_t> Expected) : FExpected(Expected) {}
  std::size_t Size() const { return FSize; }
  // The caller keeps every action within the declared size, which is the
  // expected target's.
  void Append(const uint8_t* Bytes, std::size_t Count) {
    if (FSame && std::memcmp(FExpected.data() + FSize, Bytes, Count) != 0) FSame = false;
    FSize += Count;
  }
  // While every byte so far is the expected one, what is written is the
  // expected target itself: a copy within it, overlapping or not, gives the
  // expected bytes exactly when they equal the ones it copies.
  void CopyWithin(std::size_t From, std::size_t Count) {
    if (FSame && std::memcmp(FExpected.data() + FSize, FExpected.data() + From, Count) != 0) FSame = false;
    FSize += Count;
  }
  bool Same() const { return FSame; }

 private:
  std::span<const uint8_t> FExpected;
  std::size_t FSize = 0;
  bool FSame = true;
};

template <typename TOut>
TPatchApplyRefusal RunActions(std::span<const uint8_t> Patch, std::size_t Position, std::span<const uint8_t> Source,
                              uint64_t TargetSize, TOut& Out) {
  const std::size_t End = Patch.size() - FooterSize;
  uint64_t SourceCursor = 0;
  uint64_t TargetCursor = 0;
  while (Position < End) {
    uint64_t Action = 0;
    if (const auto Refusal = ReadNumber(Patch, Position, End, Action); Refusal != TPatchApplyRefusal::None) {
      return Refusal;
    }
    const uint64_t Length = (Action >> ActionBits) + 1;
    if (Length > TargetSize - Out.Size()) return TPatchApplyRefusal::TargetSizeMismatch;
    const auto Count = static_cast<std::size_t>(Length);
    switch (Action & ActionMask) {
      case SourceRead: {
        const std::size_t At = Out.Size();
        if (At > Source.size() || Count > Source.size() - At) return TPatchApplyRefusal::OutsideSource;
        Out.Append(Source.data() + At, Count);
        break;
      }
      case TargetRead:
        if (Count > End - Position) return TPatchApplyRefusal::Truncated;
        Out.Append(Patch.data() + Position, Count);
        Position += Count;
        break;
      case SourceCopy: {
        uint64_t Offset = 0;
        if (const auto Refusal = ReadNumber(Patch, Position, End, Offset); Refusal != TPatchApplyRefusal::None) {
          return Refusal;
        }
        if (!MoveCursor(SourceCursor, Offset, Source.size()) || Length > Source.size() - SourceCursor) {
          return TPatchApplyRefusal::OutsideSource;
        }
        Out.Append(Source.data() + SourceCursor, Count);
        SourceCursor += Length;
        break;
      }
      default: {  // TargetCopy
        uint64_t Offset = 0;
        if (const auto Refusal = ReadNumber(Patch, Position, End, Offset); Refusal != TPatchApplyRefusal::None) {
          return Refusal;
        }
        if (!MoveCursor(TargetCursor, Offset, Out.Size()) || TargetCursor >= Out.Size()) {
          return TPatchApplyRefusal::OutsideTarget;
        }
        Out.CopyWithin(static_cast<std::size_t>(TargetCursor), Count);
        TargetCursor += Length;
        break;
      }
    }
  }
  return Out.Size() == TargetSize ? TPatchApplyRefusal::None : TPatchApplyRefusal::TargetSizeMismatch;
}

// Checks the patch CRC, the header against Source and MaxTargetSize, and
// skips the metadata: Position is then at the first action. SourceCrc points
// to the source's CRC where the caller has it; where it is null the CRC is
// computed here (only once the patch CRC and the sizes hold).
TPatchApplyRefusal OpenPatch(std::span<const uint8_t> Patch, std::span<const uint8_t> Source, uint64_t MaxTargetSize,
                             const uint32_t* SourceCrc, std::size_t& Position, uint64_t& TargetSize) {
  if (Patch.size() < sizeof Magic || std::memcmp(Patch.data(), Magic, sizeof Magic) != 0) {
    return TPatchApplyRefusal::UnknownFormat;
  }
  if (Patch.size() - sizeof Magic < FooterSize) return TPatchApplyRefusal::Truncated;
  const std::size_t Footer = Patch.size() - FooterSize;
  if (Crc32(Patch.first(Patch.size() - CrcSize)) != CrcAt(Patch, Patch.size() - CrcSize)) {
    return TPatchApplyRefusal::PatchCrcMismatch;
  }

  Position = sizeof Magic;
  uint64_t SourceSize = 0;
  uint64_t MetadataSize = 0;
  for (uint64_t* Number : {&SourceSize, &TargetSize, &MetadataSize}) {
    if (const auto Refusal = ReadNumber(Patch, Position, Footer, *Number); Refusal != TPatchApplyRefusal::None) {
      return Refusal;
    }
  }
  if (SourceSize != Source.size()) return TPatchApplyRefusal::SourceSizeMismatch;
  if ((SourceCrc ? *SourceCrc : Crc32(Source)) != CrcAt(Patch, Footer)) return TPatchApplyRefusal::SourceCrcMismatch;
  if (TargetSize > MaxTargetSize || TargetSize > std::numeric_limits<std::size_t>::max()) {
    return TPatchApplyRefusal::TargetTooLarge;
  }
  if (MetadataSize > Footer - Position) return TPatchApplyRefusal::Truncated;
  Position += static_cast<std::size_t>(MetadataSize);
  return TPatchApplyRefusal::None;
}

uint32_t TargetCrcOf(std::span<const uint8_t> Patch) { return CrcAt(Patch, Patch.size() - FooterSize + CrcSize); }

}  // namespace

std::optional<TBpsHeader> ReadBpsHeader(std::span<const uint8_t> Patch) {
  if (Patch.size() < sizeof Magic + FooterSize || std::memcmp(Patch.data(), Magic, sizeof Magic) != 0) return std::nullopt;
  const std::size_t Footer = Patch.size() - FooterSize;
  std::size_t Position = sizeof Magic;
  TBpsHeader Header;
  for (uint64_t* Number : {&Header.SourceSize, &Header.TargetSize}) {
    if (ReadNumber(Patch, Position, Footer, *Number) != TPatchApplyRefusal::None) return std::nullopt;
  }
  Header.SourceCrc = CrcAt(Patch, Footer);
  Header.TargetCrc = CrcAt(Patch, Footer + CrcSize);
  return Header;
}

TPatchApplied ApplyBpsPatch(std::span<const uint8_t> Patch, std::span<const uint8_t> Source, uint64_t MaxTargetSize) {
  auto Refused = [](TPatchApplyRefusal Refusal) { return TPatchApplied{Refusal, {}}; };
  std::size_t Position = 0;
  uint64_t TargetSize = 0;
  if (const auto Refusal = OpenPatch(Patch, Source, MaxTargetSize, nullptr, Position, TargetSize);
      Refusal != TPatchApplyRefusal::None) {
    return Refused(Refusal);
  }
  std::vector<uint8_t> Out;
  // A hint only, within what the inputs hold; copies may make the target larger.
  Out.reserve(static_cast<std::size_t>(std::min<uint64_t>(TargetSize, Source.size() + Patch.size())));
  TBuiltTarget Built(Out);
  if (const auto Refusal = RunActions(Patch, Position, Source, TargetSize, Built); Refusal != TPatchApplyRefusal::None) {
    return Refused(Refusal);
  }
  if (Crc32(Out) != TargetCrcOf(Patch)) return Refused(TPatchApplyRefusal::TargetCrcMismatch);
  return {TPatchApplyRefusal::None, std::move(Out)};
}

namespace {

TBpsCheck CheckBpsPatch(std::span<const uint8_t> Patch, std::span<const uint8_t> Source,
                        std::span<const uint8_t> Target, const TBpsImageCrcs* Crcs) {
  std::size_t Position = 0;
  uint64_t TargetSize = 0;
  if (const auto Refusal = OpenPatch(Patch, Source, Target.size(), Crcs ? &Crcs->Source : nullptr, Position, TargetSize);
      Refusal != TPatchApplyRefusal::None) {
    return {Refusal, false};
  }
  if (TargetSize != Target.size()) return {TPatchApplyRefusal::None, false};
  TComparedTarget Compared(Target);
  if (const auto Refusal = RunActions(Patch, Position, Source, TargetSize, Compared);
      Refusal != TPatchApplyRefusal::None) {
    return {Refusal, false};
  }
  if ((Crcs ? Crcs->Target : Crc32(Target)) != TargetCrcOf(Patch)) {
    return {TPatchApplyRefusal::TargetCrcMismatch, false};
  }
  return {TPatchApplyRefusal::None, Compared.Same()};
}

}  // namespace

TBpsCheck CheckBpsPatch(std::span<const uint8_t> Patch, std::span<const uint8_t> Source,
                        std::span<const uint8_t> Target) {
  return CheckBpsPatch(Patch, Source, Target, nullptr);
}

TBpsCheck CheckBpsPatch(std::span<const uint8_t> Patch, std::span<const uint8_t> Source,
                        std::span<const uint8_t> Target, const TBpsImageCrcs& Crcs) {
  return CheckBpsPatch(Patch, Source, Target, &Crcs);
}

TBpsImageCrcs ImageCrcs(std::span<const uint8_t> Source, std::span<const uint8_t> Target) {
  return {Crc32(Source), Crc32(Target)};
}
