#include "patch/bpspatch.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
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

uint32_t Crc32(std::span<const uint8_t> Bytes) {
  return static_cast<uint32_t>(crc32_z(crc32_z(0, nullptr, 0), Bytes.data(), Bytes.size()));
}

}  // namespace bps

namespace {

using namespace bps;

constexpr unsigned ActionBits = 2;
constexpr uint64_t ActionMask = 3;

std::size_t NumberSize(uint64_t Value) {
  std::size_t Size = 1;
  while ((Value >>= 7) != 0) {
    --Value;
    ++Size;
  }
  return Size;
}

uint64_t RelativeOffset(uint64_t From, uint64_t Cursor) {
  return From >= Cursor ? (From - Cursor) << 1 : ((Cursor - From) << 1) | 1;
}

void PutCrc(std::vector<uint8_t>& Out, uint32_t Crc) {
  for (std::size_t Byte = 0; Byte < CrcSize; ++Byte) Out.push_back(static_cast<uint8_t>(Crc >> (8 * Byte)));
}

uint32_t CrcAt(std::span<const uint8_t> Patch, std::size_t Position) {
  uint32_t Crc = 0;
  for (std::size_t Byte = 0; Byte < CrcSize; ++Byte) Crc |= uint32_t{Patch[Position + Byte]} << (8 * Byte);
  return Crc;
}

// ---- Creation ----

// The number of leading bytes A and B share, up to Limit. A and B may
// overlap (a TargetCopy compares the target with itself).
std::size_t CommonLength(const uint8_t* A, const uint8_t* B, std::size_t Limit) {
  std::size_t Length = 0;
  while (Limit - Length >= sizeof(uint64_t)) {
    uint64_t WordA = 0;
    uint64_t WordB = 0;
    std::memcpy(&WordA, A + Length, sizeof WordA);
    std::memcpy(&WordB, B + Length, sizeof WordB);
    if (const uint64_t Differ = WordA ^ WordB; Differ != 0) {
      const int Bit = std::endian::native == std::endian::little ? std::countr_zero(Differ) : std::countl_zero(Differ);
      return Length + static_cast<std::size_t>(Bit / 8);
    }
    Length += sizeof(uint64_t);
  }
  while (Length < Limit && A[Length] == B[Length]) ++Length;
  return Length;
}

// Anchors are hashed over their first AnchorLength bytes. Source anchors sit
// every Step bytes, so any shared run of Step + AnchorLength - 1 bytes or more
// is found; Step grows with the source so that the index stays within
// 2^MaxSourceBits entries. Target anchors are the new bytes only: what the
// target shares with the source is found in the source index.
constexpr std::size_t AnchorLength = 8;
constexpr std::size_t MinStep = 4;
constexpr unsigned MinTableBits = 10;
constexpr unsigned MaxSourceBits = 24;  // 16 Mi entries of 4 bytes
constexpr unsigned MaxTargetBits = 20;
constexpr std::size_t TargetShare = 8;  // the share of new bytes the target index is sized for
constexpr uint32_t NoAnchor = std::numeric_limits<uint32_t>::max();

// A match must save this many bytes over sending them: the action and its
// offset cost bytes, and the TargetRead it interrupts needs a new header.
constexpr int64_t MinGain = 2;

unsigned TableBits(std::size_t Entries, unsigned MaxBits) {
  unsigned Bits = MinTableBits;
  while (Bits < MaxBits && (std::size_t{1} << Bits) < 2 * Entries) ++Bits;
  return Bits;
}

class TAnchorIndex {
 public:
  explicit TAnchorIndex(unsigned Bits) : FShift(64 - Bits), FSlots(std::size_t{1} << Bits, NoAnchor) {}

  void Insert(const uint8_t* Bytes, std::size_t Position) {
    if (Position < NoAnchor) FSlots[Slot(Bytes + Position)] = static_cast<uint32_t>(Position);
  }
  uint32_t Find(const uint8_t* At) const { return FSlots[Slot(At)]; }

 private:
  std::size_t Slot(const uint8_t* At) const {
    uint64_t Word = 0;
    std::memcpy(&Word, At, sizeof Word);
    return static_cast<std::size_t>((Word * 0x9E3779B97F4A7C15u) >> FShift);
  }

  unsigned FShift;               // 64 minus the table's bits: keeps the hash's top bits
  std::vector<uint32_t> FSlots;  // the latest anchor per hash, NoAnchor when none
};

struct TMatch {
  TAction Kind = SourceRead;
  std::size_t Start = 0;   // target position of its first byte
  std::size_t From = 0;    // source or target position it copies from
  std::size_t Length = 0;  // 0: no match
  int64_t Gain = 0;        // bytes saved over sending them
};

class TBpsWriter {
 public:
  TBpsWriter(std::span<const uint8_t> Source, std::span<const uint8_t> Target)
      : FSource(Source),
        FTarget(Target),
        FStep(std::max(MinStep, (Source.size() >> (MaxSourceBits - 1)) + 1)),
        FSourceIndex(TableBits(Source.size() / FStep, MaxSourceBits)),
        FTargetIndex(TableBits(Target.size() / TargetShare, MaxTargetBits)) {}

  std::vector<uint8_t> Write() {
    FOut.insert(FOut.end(), std::begin(Magic), std::end(Magic));
    PutNumber(FOut, FSource.size());
    PutNumber(FOut, FTarget.size());
    PutNumber(FOut, 0);  // no metadata
    if (FSource.size() >= AnchorLength) {
      for (std::size_t Position = 0; Position <= FSource.size() - AnchorLength; Position += FStep) {
        FSourceIndex.Insert(FSource.data(), Position);
      }
    }

    std::size_t Position = 0;
    while (Position < FTarget.size()) {
      const TMatch Best = FindBest(Position);
      if (Best.Length > 0 && Best.Gain >= MinGain) {
        FlushLiterals(Best.Start);
        Emit(Best);
        Position = FLiteralStart = Best.Start + Best.Length;
      } else {
        if (FTarget.size() - Position >= AnchorLength) FTargetIndex.Insert(FTarget.data(), Position);
        ++Position;
      }
    }
    FlushLiterals(FTarget.size());

    PutCrc(FOut, Crc32(FSource));
    PutCrc(FOut, Crc32(FTarget));
    PutCrc(FOut, Crc32(FOut));
    return std::move(FOut);
  }

 private:
  // The longest saving among the candidates at Position: the same offset,
  // the source cursor and the last copy's displacement (both cheap to name),
  // the source and target anchors with this position's hash, and the byte
  // before (a run). Each is extended forwards, and backwards over the bytes
  // not sent yet.
  TMatch FindBest(std::size_t Position) const {
    TMatch Best;
    Consider(Best, SourceRead, Position, Position);
    Consider(Best, SourceCopy, Position, FSourceCursor);
    if (FLastDisplacement >= 0 || static_cast<uint64_t>(-FLastDisplacement) <= Position) {
      Consider(Best, SourceCopy, Position, static_cast<std::size_t>(static_cast<int64_t>(Position) + FLastDisplacement));
    }
    const bool Hashable = FTarget.size() - Position >= AnchorLength;
    if (Hashable) {
      if (const uint32_t From = FSourceIndex.Find(FTarget.data() + Position); From != NoAnchor) {
        Consider(Best, SourceCopy, Position, From);
      }
    }
    if (Position > 0) Consider(Best, TargetCopy, Position, Position - 1);
    if (FTargetCursor < Position) Consider(Best, TargetCopy, Position, FTargetCursor);
    if (Hashable) {
      if (const uint32_t From = FTargetIndex.Find(FTarget.data() + Position); From != NoAnchor && From < Position) {
        Consider(Best, TargetCopy, Position, From);
      }
    }
    return Best;
  }

  void Consider(TMatch& Best, TAction Kind, std::size_t Position, std::size_t From) const {
    const bool FromSource = Kind != TargetCopy;
    const std::span<const uint8_t> Bytes = FromSource ? FSource : FTarget;
    // Most candidates fail on their first byte, among new bytes all of them.
    if (From >= Bytes.size() || Bytes[From] != FTarget[Position]) return;
    const std::size_t Forward =
        CommonLength(Bytes.data() + From, FTarget.data() + Position,
                     std::min(Bytes.size() - From, FTarget.size() - Position));
    std::size_t Back = 0;
    const std::size_t BackLimit = std::min(Position - FLiteralStart, From);
    while (Back < BackLimit && Bytes[From - Back - 1] == FTarget[Position - Back - 1]) ++Back;

    TMatch Match{Kind, Position - Back, From - Back, Forward + Back, 0};
    Match.Gain = static_cast<int64_t>(Match.Length) - static_cast<int64_t>(Cost(Match));
    if (Match.Gain > Best.Gain || Best.Length == 0) Best = Match;
  }

  std::size_t Cost(const TMatch& Match) const {
    const std::size_t Action = NumberSize((uint64_t{Match.Length} - 1) << ActionBits | Match.Kind);
    switch (Match.Kind) {
      case SourceCopy: return Action + NumberSize(RelativeOffset(Match.From, FSourceCursor));
      case TargetCopy: return Action + NumberSize(RelativeOffset(Match.From, FTargetCursor));
      default: return Action;
    }
  }

  void Emit(const TMatch& Match) {
    PutNumber(FOut, (uint64_t{Match.Length} - 1) << ActionBits | Match.Kind);
    if (Match.Kind == SourceCopy) {
      PutNumber(FOut, RelativeOffset(Match.From, FSourceCursor));
      FSourceCursor = Match.From + Match.Length;
      FLastDisplacement = static_cast<int64_t>(Match.From) - static_cast<int64_t>(Match.Start);
    } else if (Match.Kind == TargetCopy) {
      PutNumber(FOut, RelativeOffset(Match.From, FTargetCursor));
      FTargetCursor = Match.From + Match.Length;
    }
  }

  void FlushLiterals(std::size_t End) {
    if (End == FLiteralStart) return;
    PutNumber(FOut, (uint64_t{End - FLiteralStart} - 1) << ActionBits | TargetRead);
    FOut.insert(FOut.end(), FTarget.begin() + static_cast<std::ptrdiff_t>(FLiteralStart),
                FTarget.begin() + static_cast<std::ptrdiff_t>(End));
    FLiteralStart = End;
  }

  std::span<const uint8_t> FSource;
  std::span<const uint8_t> FTarget;
  std::size_t FStep;             // distance between source anchors
  TAnchorIndex FSourceIndex;     // source positions by the hash of their bytes
  TAnchorIndex FTargetIndex;     // positions of new target bytes by hash
  std::vector<uint8_t> FOut;     // the patch so far
  std::size_t FLiteralStart = 0; // first target byte not yet sent or copied
  std::size_t FSourceCursor = 0; // where the last SourceCopy ended, as the applier keeps it
  std::size_t FTargetCursor = 0; // where the last TargetCopy ended
  int64_t FLastDisplacement = 0; // source minus target position of the last SourceCopy
};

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

TPatchApplyRefusal RunActions(std::span<const uint8_t> Patch, std::size_t Position, std::span<const uint8_t> Source,
                              uint64_t TargetSize, std::vector<uint8_t>& Out) {
  const std::size_t End = Patch.size() - FooterSize;
  uint64_t SourceCursor = 0;
  uint64_t TargetCursor = 0;
  while (Position < End) {
    uint64_t Action = 0;
    if (const auto Refusal = ReadNumber(Patch, Position, End, Action); Refusal != TPatchApplyRefusal::None) {
      return Refusal;
    }
    const uint64_t Length = (Action >> ActionBits) + 1;
    if (Length > TargetSize - Out.size()) return TPatchApplyRefusal::TargetSizeMismatch;
    const auto Count = static_cast<std::size_t>(Length);
    switch (Action & ActionMask) {
      case SourceRead: {
        const std::size_t At = Out.size();
        if (At > Source.size() || Count > Source.size() - At) return TPatchApplyRefusal::OutsideSource;
        Out.insert(Out.end(), Source.begin() + static_cast<std::ptrdiff_t>(At),
                   Source.begin() + static_cast<std::ptrdiff_t>(At + Count));
        break;
      }
      case TargetRead:
        if (Count > End - Position) return TPatchApplyRefusal::Truncated;
        Out.insert(Out.end(), Patch.begin() + static_cast<std::ptrdiff_t>(Position),
                   Patch.begin() + static_cast<std::ptrdiff_t>(Position + Count));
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
        const auto From = static_cast<std::ptrdiff_t>(SourceCursor);
        Out.insert(Out.end(), Source.begin() + From, Source.begin() + From + static_cast<std::ptrdiff_t>(Count));
        SourceCursor += Length;
        break;
      }
      default: {  // TargetCopy
        uint64_t Offset = 0;
        if (const auto Refusal = ReadNumber(Patch, Position, End, Offset); Refusal != TPatchApplyRefusal::None) {
          return Refusal;
        }
        if (!MoveCursor(TargetCursor, Offset, Out.size()) || TargetCursor >= Out.size()) {
          return TPatchApplyRefusal::OutsideTarget;
        }
        // Byte by byte where the copy overlaps its own output, as a run does.
        const std::size_t At = Out.size();
        const auto From = static_cast<std::size_t>(TargetCursor);
        Out.resize(At + Count);
        if (At - From >= Count) {
          std::memcpy(Out.data() + At, Out.data() + From, Count);
        } else {
          for (std::size_t k = 0; k < Count; ++k) Out[At + k] = Out[From + k];
        }
        TargetCursor += Length;
        break;
      }
    }
  }
  return Out.size() == TargetSize ? TPatchApplyRefusal::None : TPatchApplyRefusal::TargetSizeMismatch;
}

}  // namespace

std::vector<uint8_t> CreateBpsPatch(std::span<const uint8_t> Source, std::span<const uint8_t> Target) {
  return TBpsWriter(Source, Target).Write();
}

TPatchApplied ApplyBpsPatch(std::span<const uint8_t> Patch, std::span<const uint8_t> Source, uint64_t MaxTargetSize) {
  auto Refused = [](TPatchApplyRefusal Refusal) { return TPatchApplied{Refusal, {}}; };
  if (Patch.size() < sizeof Magic || std::memcmp(Patch.data(), Magic, sizeof Magic) != 0) {
    return Refused(TPatchApplyRefusal::UnknownFormat);
  }
  if (Patch.size() - sizeof Magic < FooterSize) return Refused(TPatchApplyRefusal::Truncated);
  const std::size_t Footer = Patch.size() - FooterSize;
  if (Crc32(Patch.first(Patch.size() - CrcSize)) != CrcAt(Patch, Patch.size() - CrcSize)) {
    return Refused(TPatchApplyRefusal::PatchCrcMismatch);
  }

  std::size_t Position = sizeof Magic;
  uint64_t SourceSize = 0;
  uint64_t TargetSize = 0;
  uint64_t MetadataSize = 0;
  for (uint64_t* Number : {&SourceSize, &TargetSize, &MetadataSize}) {
    if (const auto Refusal = ReadNumber(Patch, Position, Footer, *Number); Refusal != TPatchApplyRefusal::None) {
      return Refused(Refusal);
    }
  }
  if (SourceSize != Source.size()) return Refused(TPatchApplyRefusal::SourceSizeMismatch);
  if (Crc32(Source) != CrcAt(Patch, Footer)) return Refused(TPatchApplyRefusal::SourceCrcMismatch);
  if (TargetSize > MaxTargetSize || TargetSize > std::numeric_limits<std::size_t>::max()) {
    return Refused(TPatchApplyRefusal::TargetTooLarge);
  }
  if (MetadataSize > Footer - Position) return Refused(TPatchApplyRefusal::Truncated);
  Position += static_cast<std::size_t>(MetadataSize);

  std::vector<uint8_t> Out;
  // A hint only, within what the inputs hold; copies may make the target larger.
  Out.reserve(static_cast<std::size_t>(std::min<uint64_t>(TargetSize, Source.size() + Patch.size())));
  if (const auto Refusal = RunActions(Patch, Position, Source, TargetSize, Out); Refusal != TPatchApplyRefusal::None) {
    return Refused(Refusal);
  }
  if (Crc32(Out) != CrcAt(Patch, Footer + CrcSize)) return Refused(TPatchApplyRefusal::TargetCrcMismatch);
  return {TPatchApplyRefusal::None, std::move(Out)};
}
