// BPS creation: the writer behind CreateBpsPatch. The format's pieces and
// the applier are in bpspatch.cpp.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>

#include "patch/bpspatch.h"

namespace {

using namespace bps;

void PutCrc(std::vector<uint8_t>& Out, uint32_t Crc) {
  for (std::size_t Byte = 0; Byte < CrcSize; ++Byte) Out.push_back(static_cast<uint8_t>(Crc >> (8 * Byte)));
}

// The number of leading bytes A and B share, up to Limit. A and B may
// overlap (a TargetCopy compares the target with itself). Not the codec's
// bytecompare.h: that one stops at 24 bytes and reads into padding behind
// its limit, which two whole images do not have.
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

// Anchors are hashed over their first bytes: SourceKeyLength of them in the
// source, TargetKeyLength in the target (a word of AnchorLength bytes is read
// for either). Source anchors sit every Step bytes, so any shared run of
// Step + SourceKeyLength - 1 bytes or more is found: at an offset of four
// bytes a copy pays from 7. Step grows with the source so that the index
// stays within 2^MaxSourceBits entries. Target anchors are the target
// positions the parse looked at: what the target shares with the source is
// found in the source index, and shorter runs at the recent displacements and
// near the source cursor (below).
constexpr std::size_t AnchorLength = 8;
constexpr std::size_t SourceKeyLength = 6;
constexpr std::size_t TargetKeyLength = 6;
constexpr std::size_t MinStep = 4;
constexpr unsigned MinTableBits = 10;
constexpr unsigned MaxSourceBits = 20;  // 1 Mi anchors of 3 bytes: 3 MiB
constexpr unsigned MaxTargetBits = 17;  // 512 KiB: repeats among new bytes are few
// The share of new bytes the target index is sized for. Its slots, and the
// source index's one per anchor, are what a patch of a small image spends
// most of its time on: fresh pages, faulted in one by one.
constexpr std::size_t TargetShare = 32;
constexpr uint32_t NoAnchor = std::numeric_limits<uint32_t>::max();

unsigned TableBits(std::size_t Entries, unsigned MaxBits) {
  unsigned Bits = MinTableBits;
  while (Bits < MaxBits && (std::size_t{1} << Bits) < Entries) ++Bits;
  return Bits;
}

// An index up to this size stays in the caches between its lookups.
constexpr std::size_t CachedIndexSize = std::size_t{256} << 10;

// A hash table of the latest anchor per hash, SlotBytes bytes a slot: the
// source index keeps anchor numbers (its position over the step), which fit
// in three bytes for any source, the target index positions.
template <std::size_t SlotBytes>
class TAnchorIndex {
  static_assert(SlotBytes == 3 || SlotBytes == 4);
  // A slot of all ones holds no anchor: one memset clears the table, where a
  // loop storing slot by slot is what a build instrumented for coverage keeps.
  static constexpr uint32_t Empty = std::numeric_limits<uint32_t>::max() >> (8 * (4 - SlotBytes));

 public:
  TAnchorIndex(unsigned Bits, std::size_t KeyLength)
      : FShift(64 - Bits), FKeyMask(~uint64_t{0} >> (8 * (AnchorLength - KeyLength))),
        FSlots(std::make_unique_for_overwrite<uint8_t[]>(SlotBytes << Bits)),
        FOutOfCache((SlotBytes << Bits) > CachedIndexSize) {
    std::memset(FSlots.get(), 0xFF, SlotBytes << Bits);
  }

  std::size_t Slot(const uint8_t* At) const {
    uint64_t Word = 0;
    std::memcpy(&Word, At, sizeof Word);
    return static_cast<std::size_t>(((Word & FKeyMask) * 0x9E3779B97F4A7C15u) >> FShift);
  }

  void Insert(const uint8_t* At, std::size_t Value) { Set(Slot(At), Value); }
  // A value the slots cannot hold is not kept: a candidate lost, never a
  // wrong one.
  void Set(std::size_t Slot, std::size_t Value) {
    if (Value >= Empty) return;
    std::array<uint8_t, SlotBytes> Bytes;
    for (std::size_t Byte = 0; Byte < SlotBytes; ++Byte) Bytes[Byte] = static_cast<uint8_t>(Value >> (8 * Byte));
    std::memcpy(&FSlots[Slot * SlotBytes], Bytes.data(), SlotBytes);  // one store or two, not a byte at a time
  }
  // The value of the slot At hashes to, NoAnchor when none.
  uint32_t Find(const uint8_t* At) const { return this->At(Slot(At)); }
  uint32_t At(std::size_t Slot) const {
    const uint8_t* Bytes = &FSlots[Slot * SlotBytes];
    uint32_t Value = 0;
    for (std::size_t Byte = 0; Byte < SlotBytes; ++Byte) Value |= uint32_t{Bytes[Byte]} << (8 * Byte);
    return Value == Empty ? NoAnchor : Value;
  }
  // The slot of At to ask for ahead of Find, nullptr for none: a large
  // index is mostly out of the caches, and the parse knows which positions
  // it looks up next. A small one is in them already, and the hash would be
  // computed for nothing. The caller asks: a member function that only
  // prefetches counts as having no effect, and the compiler drops its calls.
  const uint8_t* PrefetchSlot(const uint8_t* At) const {
    return FOutOfCache ? &FSlots[Slot(At) * SlotBytes] : nullptr;
  }

 private:
  unsigned FShift;               // 64 minus the table's bits: keeps the hash's top bits
  uint64_t FKeyMask;             // the key's bytes of the word read (its first on a little-endian machine)
  std::unique_ptr<uint8_t[]> FSlots;
  bool FOutOfCache;
};

// Every position of an image near a cursor, by the hash of its first
// NearLength bytes: in the source, the short runs an edit leaves at new
// displacements close to the old ones, too short for the anchors, and cheap
// to name because their offset is small; in the target, the bytes the patch
// wrote last, which new text and new streams repeat in short runs (a word, a
// stream's flag bytes). Positions enter in increasing order as the cursor
// comes near them; the index starts over where the cursor leaves the range it
// covers.
constexpr std::size_t NearLength = 4;
constexpr std::size_t NearReach = 4095;  // within the offsets of two bytes (8255)
constexpr unsigned NearBits = 13;        // a ring of positions over twice the reach
constexpr std::size_t NearSteps = 8;     // positions looked at per lookup
constexpr std::size_t NearCandidates = 2;
constexpr std::size_t NearRestartGap = 512;  // target positions between two fresh starts

class TNearIndex {
 public:
  explicit TNearIndex(std::span<const uint8_t> Bytes)
      : FBytes(Bytes),
        FBits(RingBits(Bytes.size())),
        FMask((std::size_t{1} << FBits) - 1),
        FHeads(std::size_t{1} << (FBits - 1), 0),
        FNext(std::make_unique_for_overwrite<uint16_t[]>(std::size_t{1} << FBits)) {}

  // Makes the positions within NearReach of Cursor found.
  void Cover(std::size_t Cursor) { Cover(Cursor > NearReach ? Cursor - NearReach : 0, Cursor + NearReach + 1); }

  // Whether Cover(Cursor) must start over: the positions it holds are not
  // near the cursor.
  bool Far(std::size_t Cursor) const { return (Cursor > NearReach ? Cursor - NearReach : 0) > FEnd || Cursor + NearReach + 1 <= FBegin; }

  // Makes the positions in [Low, High) found (as far as the ring holds).
  void Cover(std::size_t Low, std::size_t High) {
    High = std::min(High, FBytes.size() < NearLength ? 0 : FBytes.size() - NearLength + 1);
    // Moved beyond what the ring holds: start over. Moved back a little: the
    // positions before the ring are not found.
    if (Low > FEnd || High <= FBegin) FBegin = FEnd = Low;
    if (FEnd < High) Enter(High);
    FBegin = std::max(FBegin, FEnd > FMask ? FEnd - FMask : 0);
  }

  // Calls Found with the positions whose hash is that of At, latest first,
  // at most NearSteps of them. Each has NearLength bytes in the image.
  template <typename TFound>
  void Find(const uint8_t* At, std::size_t Lowest, TFound&& Found) const {
    const std::size_t Low = std::max(FBegin, Lowest);
    const std::size_t End = FEnd;
    const uint16_t* const Next = FNext.get();
    const std::size_t Mask = FMask;
    std::size_t Position = FHeads[Hash(At, HashShift())];
    for (std::size_t Step = 0; Step < NearSteps; ++Step) {
      if (Position < Low || Position >= End) return;
      Found(Position);
      const std::size_t Distance = Next[Position & Mask];
      if (Distance == 0) return;
      Position -= Distance;
    }
  }

 private:
  // Enters the positions from FEnd to High. Where the cursor jumps this is
  // the index's whole cost (twice the reach at every start): out of line, so
  // that the loop has the registers to itself, and with its state in locals,
  // which the stores into the tables would otherwise make the compiler read
  // again at every position.
  [[gnu::noinline]] void Enter(std::size_t High) {
    const uint8_t* const Bytes = FBytes.data();
    uint32_t* const Heads = FHeads.data();
    uint16_t* const Next = FNext.get();
    const std::size_t Mask = FMask;
    const unsigned Shift = HashShift();
    std::size_t End = FEnd;
    for (; End < High; ++End) {
      uint32_t& Head = Heads[Hash(Bytes + End, Shift)];
      // A head at or after this position, or too far behind for the
      // distance, is from before a fresh start: the chain ends here, as it
      // would at its first check. (Distance - 1 wraps for a head at or
      // after End.)
      const std::size_t Distance = End - Head;
      Next[End & Mask] = Distance - 1 < MaxDistance ? static_cast<uint16_t>(Distance) : 0;
      Head = static_cast<uint32_t>(End);
    }
    FEnd = End;
  }

  // A small source fits a ring of its size, which is quicker to set up.
  static unsigned RingBits(std::size_t Size) {
    unsigned Bits = MinTableBits;
    while (Bits < NearBits && (std::size_t{1} << Bits) < Size) ++Bits;
    return Bits;
  }

  unsigned HashShift() const { return 32 - (FBits - 1); }
  static std::size_t Hash(const uint8_t* At, unsigned Shift) {
    uint32_t Word = 0;
    std::memcpy(&Word, At, sizeof Word);
    return (Word * 0x9E3779B1u) >> Shift;
  }

  std::span<const uint8_t> FBytes;
  unsigned FBits;                // of the ring; the hash has one bit less
  std::size_t FMask;
  std::vector<uint32_t> FHeads;  // the latest position per hash
  // Per position (in the ring), how far behind it the one before it with
  // its hash is, 0 for none; read only for the positions in the index, so
  // written only as they enter. Two bytes hold any distance within the ring
  // (beyond it a position has left the index), and half the ring's size
  // keeps more of the three indexes in the first-level cache.
  static constexpr std::size_t MaxDistance = std::numeric_limits<uint16_t>::max();
  static_assert((std::size_t{1} << NearBits) <= MaxDistance);
  std::unique_ptr<uint16_t[]> FNext;
  std::size_t FBegin = 0;        // the positions in [FBegin, FEnd) are in the index
  std::size_t FEnd = 0;
};

// The parse. Costs are exact: what each action takes in the patch, given the
// cursors the applier will have when it reads it, and what each literal adds
// to its TargetRead (one byte, plus a header byte where the TargetRead's
// length number grows). Most of an image is long runs that moved or stayed,
// and those are taken as they come; between them, over the edited stretches,
// a shortest path over the target positions picks among every copy found at
// every position, truncated to any length, and literals.
//
// A copy is found from: the same position (SourceRead); the source cursor and
// the RepeatCount latest SourceCopy displacements (source minus target
// position), which an edit inside packed data brings back again and again
// and which cost a short offset; the byte before and the target cursor (runs
// and repeats); the anchors with this position's hash; and the runs of a few
// bytes near the source cursor, near the same position of the source, and
// among the bytes just written.
constexpr std::size_t RepeatCount = 4;
// A copy at least this long is taken at once: nothing gained by a path
// around it is worth searching for.
constexpr std::size_t LongCopy = 64;
// Positions the shortest path spans at most before it settles; a stretch
// longer than that is parsed in pieces. Longer spans (up to 4096) gave no
// smaller patch on any shape measured, and a span's positions must stay a
// small block (below, TNode).
constexpr std::size_t MaxSpan = 512;
static_assert(MaxSpan <= std::numeric_limits<uint16_t>::max());
constexpr std::size_t SettleMargin = 64;
// How far ahead of the parse the anchors' slots are fetched, and how far
// ahead the bytes they point to: an anchor's bytes in a large source, and a
// target position the parse passed long ago, are as far out of the caches as
// the slot was, and the first of them is read at once.
constexpr std::size_t PrefetchDistance = 16;
constexpr std::size_t BytesPrefetchDistance = 8;
// An image up to this size stays in the caches between the parse's reads.
constexpr std::size_t CachedImageSize = std::size_t{1} << 20;

// What the applier knows when it reads the next action, and the latest
// displacements of the SourceCopies so far. No member initialisers, so that
// the parse's positions need not be written before they are reached: {} sets
// all to 0.
struct TCursors {
  std::size_t Source;  // where the last SourceCopy ended
  std::size_t Target;  // where the last TargetCopy ended
  // Latest first. 32 bits keep the parse's positions small; a displacement
  // beyond them (only between images of gigabytes) is not kept, which costs
  // a candidate, never a wrong copy.
  std::array<int32_t, RepeatCount> Repeats;
  std::size_t Literals;  // bytes in the TargetRead the next literal joins

  void Copied(TAction Kind, std::size_t Start, std::size_t From, std::size_t Length) {
    Literals = 0;
    if (Kind == TargetCopy) {
      Target = From + Length;
    } else if (Kind == SourceCopy) {
      Source = From + Length;
      const int64_t Wide = static_cast<int64_t>(From) - static_cast<int64_t>(Start);
      if (Wide < std::numeric_limits<int32_t>::min() || Wide > std::numeric_limits<int32_t>::max()) return;
      const auto Displacement = static_cast<int32_t>(Wide);
      auto Last = std::find(Repeats.begin(), Repeats.end() - 1, Displacement);
      std::rotate(Repeats.begin(), Last, Last + 1);
      Repeats.front() = Displacement;
    }
  }
};

// The longest TargetRead whose number takes one byte: (32 - 1) << 2 | 1 = 125.
constexpr std::size_t ShortHeaderLimit = 32;

// The bytes of the number that opens a TargetRead of Held bytes.
std::size_t HeaderSize(std::size_t Held) { return NumberSize((uint64_t{Held} - 1) << ActionBits | TargetRead); }

// The bytes one more literal adds to a TargetRead already holding Held
// bytes: its header's number grows by a byte past 32 bytes and past 4128.
std::size_t LiteralCost(std::size_t Held) {
  if (Held - 1 < ShortHeaderLimit - 1) return 1;  // the common case, without counting
  return 1 + (Held == 0 ? HeaderSize(1) : HeaderSize(Held + 1) - HeaderSize(Held));
}

struct TStep {
  TAction Kind;  // TargetRead: one literal
  std::size_t From;
  std::size_t Length;
};

constexpr uint32_t Unreached = std::numeric_limits<uint32_t>::max();

// The ways to a position kept apart: ending in a copy, or in a literal of a
// TargetRead whose header takes one, two, or more bytes so far.
constexpr std::size_t ByCopy = 0;
constexpr std::size_t WayCount = 4;

std::size_t LiteralWay(std::size_t Held) { return Held <= ShortHeaderLimit ? 1 : std::min(HeaderSize(Held), WayCount - 1); }

// A way to a position: its cost from where the span began, the last step,
// the way it left from, and the cursors after it. Kept small, as a span's
// positions are written at every step: the costs of a span and its steps'
// lengths fit in 32 and 16 bits, and where a copy read from follows from the
// cursor it leaves behind.
struct TArrival {
  uint32_t Cost;    // Unreached until a way is found
  uint16_t Length;  // of the last step
  TAction Kind;     // of the last step: TargetRead is one literal
  uint8_t Previous;
  TCursors Cursors;

  // The last step, which ends at the target position End.
  TStep Step(std::size_t End) const {
    switch (Kind) {
      case SourceRead: return {Kind, End - Length, Length};
      case SourceCopy: return {Kind, Cursors.Source - Length, Length};
      case TargetCopy: return {Kind, Cursors.Target - Length, Length};
      default: return {Kind, 0, Length};
    }
  }
};

// A position of the shortest path. A way that costs a byte more here may
// still be the cheaper one on: a literal joins a TargetRead where the other
// way must open one, or a long TargetRead has paid for the header bytes a
// new one has yet to pay.
struct TNode {
  std::array<TArrival, WayCount> Ways;

  std::size_t BestWay() const {
    std::size_t Best = WayCount - 1;
    for (std::size_t Way = WayCount - 1; Way-- > 0;) {
      if (Ways[Way].Cost < Ways[Best].Cost) Best = Way;
    }
    return Best;
  }
  const TArrival& Best() const { return Ways[BestWay()]; }
};
// The allocators hand out blocks up to 128 KiB from memory they keep, larger
// ones as fresh pages from the system, faulted in anew for every patch: for
// the small patches of many calls that was the largest single cost.
constexpr std::size_t SmallBlock = std::size_t{128} << 10;
static_assert((MaxSpan + 1) * sizeof(TNode) <= SmallBlock - 4096, "the span's positions are a small block");

struct TCandidate {
  TAction Kind = SourceRead;
  std::size_t Start = 0;  // target position of its first byte (before Position when extended back)
  std::size_t From = 0;
  std::size_t Length = 0;
};

// A run of the source found for a target position that the first pass sent
// as a literal (below, FindShortCopies).
struct TShortCopy {
  uint32_t Target;
  uint32_t Source;
};

class TBpsWriter {
 public:
  TBpsWriter(std::span<const uint8_t> Source, std::span<const uint8_t> Target, const TBpsImageCrcs& Crcs,
             std::span<const TShortCopy> ShortCopies = {})
      : FSource(Source),
        FTarget(Target),
        FCrcs(Crcs),
        FStep(std::max(MinStep, (Source.size() + (std::size_t{1} << MaxSourceBits) - 1) >> MaxSourceBits)),
        FSourceIndex(TableBits(Source.size() / FStep, MaxSourceBits), SourceKeyLength),
        FTargetIndex(TableBits(Target.size() / TargetShare, MaxTargetBits), TargetKeyLength),
        FNearIndex(Source),
        FSameIndex(Source),
        FWrittenIndex(Target),
        FNodes(std::make_unique_for_overwrite<TNode[]>(std::min(MaxSpan, Target.size()) + 1)),
        FShortCopies(ShortCopies) {}

  // Whether the source index holds fewer anchors than the shortest runs it
  // guarantees to find need: runs of 6 to Step + 5 bytes are then found only
  // where an anchor falls on them.
  bool Sparse() const { return FStep > MinStep; }
  // The target positions sent as literals, as [begin, end) stretches.
  std::vector<std::pair<uint32_t, uint32_t>> TakeLiterals() { return std::move(FLiterals); }

  std::vector<uint8_t> Write() {
    FOut.insert(FOut.end(), std::begin(Magic), std::end(Magic));
    PutNumber(FOut, FSource.size());
    PutNumber(FOut, FTarget.size());
    PutNumber(FOut, 0);  // no metadata
    if (FSource.size() >= AnchorLength) {
      // Counted, not divided: a division per anchor was a tenth of a small
      // image's patch.
      std::size_t Anchor = 0;
      for (std::size_t Position = 0; Position <= FSource.size() - AnchorLength; Position += FStep) {
        FSourceIndex.Insert(FSource.data() + Position, Anchor++);
      }
    }
    while (FPosition < FTarget.size()) ParseSpan();
    FlushLiterals(FTarget.size());

    PutCrc(FOut, FCrcs.Source);
    PutCrc(FOut, FCrcs.Target);
    PutCrc(FOut, Crc32(FOut));
    return std::move(FOut);
  }

 private:
  // Finds the cheapest way from FPosition to the end of the span: the first
  // long copy, MaxSpan positions, or the target's end, and writes it.
  void ParseSpan() {
    const std::size_t Begin = FSpanBegin = FPosition;
    const std::size_t End = std::min(FTarget.size(), Begin + MaxSpan);
    TNode& First = FNodes[0];
    for (TArrival& Way : First.Ways) Way.Cost = Unreached;
    TArrival& Entry = First.Ways[FCursors.Literals > 0 ? LiteralWay(FCursors.Literals) : ByCopy];
    Entry.Cost = 0;
    Entry.Cursors = FCursors;
    FReached = 0;

    for (std::size_t Position = Begin; Position < End; ++Position) {
      const TNode& Node = FNodes[Position - Begin];
      const TArrival& Here = Node.Best();
      if (FTarget.size() - Position >= PrefetchDistance + AnchorLength) {
        const uint8_t* Ahead = FTarget.data() + Position + PrefetchDistance;
        if (const uint8_t* Slot = FSourceIndex.PrefetchSlot(Ahead)) __builtin_prefetch(Slot);
        if (const uint8_t* Slot = FTargetIndex.PrefetchSlot(Ahead)) __builtin_prefetch(Slot);
        // The slots asked for before are in the caches by now.
        const uint8_t* Nearer = FTarget.data() + Position + BytesPrefetchDistance;
        if (FSource.size() > CachedImageSize) {
          if (const uint32_t Anchor = FSourceIndex.Find(Nearer); Anchor != NoAnchor) {
            __builtin_prefetch(FSource.data() + std::size_t{Anchor} * FStep);
          }
        }
        if (FTarget.size() > CachedImageSize) {
          if (const uint32_t From = FTargetIndex.Find(Nearer); From != NoAnchor && From < FTarget.size()) {
            __builtin_prefetch(FTarget.data() + From);
          }
        }
      }
      FCount = 0;
      Gather(Position, Here.Cursors);
      // A long copy ends the span where it begins.
      const TCandidate* Long = nullptr;
      std::size_t LongGain = 0;
      for (std::size_t k = 0; k < FCount; ++k) {
        const TCandidate& Candidate = FCandidates[k];
        if (Candidate.Length < LongCopy) continue;
        const TArrival& At = FNodes[Candidate.Start - Begin].Best();
        const std::size_t Gain = Candidate.Length - CopyCost(Candidate, At.Cursors);
        if (Long == nullptr || Gain > LongGain || (Gain == LongGain && Candidate.Start < Long->Start)) {
          Long = &Candidate;
          LongGain = Gain;
        }
      }
      if (Long != nullptr) {
        const TCandidate Chosen = *Long;
        Settle(Begin, Chosen.Start, Chosen.Start);
        Take({Chosen.Kind, Chosen.From, Chosen.Length}, Chosen.Start);
        return;
      }
      for (std::size_t Way = 0; Way < WayCount; ++Way) {
        const TArrival& From = Node.Ways[Way];
        if (From.Cost != Unreached) {
          RelaxLiteral(Position - Begin, From, Way, From.Cost + LiteralCost(From.Cursors.Literals));
        }
      }
      for (std::size_t k = 0; k < FCount; ++k) {
        const TCandidate& Candidate = FCandidates[k];
        const std::size_t Start = Candidate.Start - Begin;
        const std::size_t Way = Departure(FNodes[Start], Candidate);
        const std::size_t Offset = CopyOffsetCost(Candidate, FNodes[Start].Ways[Way].Cursors);
        const TArrival& At = FNodes[Start].Ways[Way];
        const std::size_t Longest = std::min(Candidate.Length, End - Candidate.Start);
        // The cursors after the copy but for where it ends: the same for
        // every length.
        TCursors After = At.Cursors;
        After.Copied(Candidate.Kind, Candidate.Start, Candidate.From, 0);
        // A copy extended back reaches the positions up to this one from
        // before, too late for them: only its lengths past here count.
        for (std::size_t Length = Position - Candidate.Start + 1; Length <= Longest; ++Length) {
          const std::size_t Cost = At.Cost + Offset + NumberSize((uint64_t{Length} - 1) << ActionBits | Candidate.Kind);
          RelaxCopy(Start, Way, Candidate.Kind, Length, After, Cost);
        }
      }
      if (FTarget.size() - Position >= AnchorLength) FTargetIndex.Set(FTargetSlot, Position);
    }
    // Cut short, the path is written only up to a margin before the end:
    // its last steps were chosen without seeing what follows.
    Settle(Begin, End, End == FTarget.size() ? End : End - SettleMargin);
  }

  // The way to a copy's start that the copy costs least from with its
  // offset: a way a byte dearer may have the cursor nearer. Of two that cost
  // the same, the best way.
  static std::size_t Departure(const TNode& Start, const TCandidate& Candidate) {
    std::size_t Way = Start.BestWay();
    std::size_t Cost = Start.Ways[Way].Cost + CopyOffsetCost(Candidate, Start.Ways[Way].Cursors);
    for (std::size_t Other = 0; Other < WayCount; ++Other) {
      const TArrival& From = Start.Ways[Other];
      if (From.Cost == Unreached || Other == Way) continue;
      if (const std::size_t OtherCost = From.Cost + CopyOffsetCost(Candidate, From.Cursors); OtherCost < Cost) {
        Way = Other;
        Cost = OtherCost;
      }
    }
    return Way;
  }

  // Positions are made unreached only as the steps come near them: most
  // spans end at their first position, in a long copy.
  TNode& Reach(std::size_t Node) {
    if (FReached < Node) [[unlikely]] {
      for (; FReached < Node; ++FReached) {
        for (TArrival& Way : FNodes[FReached + 1].Ways) Way.Cost = Unreached;
      }
    }
    return FNodes[Node];
  }

  void RelaxLiteral(std::size_t Node, const TArrival& From, std::size_t Previous, std::size_t Cost) {
    TArrival& To = Reach(Node + 1).Ways[LiteralWay(From.Cursors.Literals + 1)];
    // Of two that cost the same, the shorter TargetRead: its header grows later.
    if (Cost > To.Cost || (Cost == To.Cost && From.Cursors.Literals + 1 >= To.Cursors.Literals)) return;
    To.Cost = static_cast<uint32_t>(Cost);
    To.Length = 1;
    To.Kind = TargetRead;
    To.Previous = static_cast<uint8_t>(Previous);
    To.Cursors = From.Cursors;
    ++To.Cursors.Literals;
  }

  // A copy of Length bytes from Node, leaving the cursors After but for the
  // one it moves, which stands where it began.
  void RelaxCopy(std::size_t Node, std::size_t Previous, TAction Kind, std::size_t Length, const TCursors& After,
                 std::size_t Cost) {
    TArrival& To = Reach(Node + Length).Ways[ByCopy];
    if (Cost >= To.Cost) return;
    To.Cost = static_cast<uint32_t>(Cost);
    To.Length = static_cast<uint16_t>(Length);
    To.Kind = Kind;
    To.Previous = static_cast<uint8_t>(Previous);
    To.Cursors = After;
    if (Kind == SourceCopy) To.Cursors.Source += Length;
    if (Kind == TargetCopy) To.Cursors.Target += Length;
  }

  // Writes the cheapest path from SpanBegin to Stop, its steps that end by
  // Until.
  void Settle(std::size_t SpanBegin, std::size_t Stop, std::size_t Until) {
    FSteps.clear();
    std::size_t Way = FNodes[Stop - SpanBegin].BestWay();
    for (std::size_t Node = Stop - SpanBegin; Node > 0;) {
      const TArrival& Arrival = FNodes[Node].Ways[Way];
      FSteps.push_back(Arrival.Step(SpanBegin + Node));
      Way = Arrival.Previous;
      Node -= Arrival.Length;
    }
    std::size_t Position = SpanBegin;
    for (auto Step = FSteps.rbegin(); Step != FSteps.rend() && Position + Step->Length <= Until; ++Step) {
      if (Step->Kind == TargetRead) {
        ++FCursors.Literals;
        ++Position;
      } else {
        Take(*Step, Position);
        Position += Step->Length;
      }
    }
    FPosition = Position;
  }

  void Take(const TStep& Step, std::size_t Start) {
    FlushLiterals(Start);
    PutAction(FOut, Step.Kind, Step.Length, Offset(Step.Kind, Step.From, FCursors));
    FCursors.Copied(Step.Kind, Start, Step.From, Step.Length);
    FPosition = FLiteralStart = Start + Step.Length;
  }

  static uint64_t Offset(TAction Kind, std::size_t From, const TCursors& Cursors) {
    if (Kind == SourceCopy) return RelativeOffset(From, Cursors.Source);
    if (Kind == TargetCopy) return RelativeOffset(From, Cursors.Target);
    return 0;
  }
  // Chosen without branches: the candidates of a position come in every
  // kind, and the parse weighs each from every way to its start.
  static std::size_t CopyOffsetCost(const TCandidate& Candidate, const TCursors& Cursors) {
    const std::size_t Cursor = Candidate.Kind == TargetCopy ? Cursors.Target : Cursors.Source;
    const std::size_t Size = NumberSize(RelativeOffset(Candidate.From, Cursor));
    return Candidate.Kind == SourceRead ? 0 : Size;
  }
  static std::size_t CopyCost(const TCandidate& Candidate, const TCursors& Cursors) {
    return ActionCost(Candidate.Kind, Candidate.Length, Offset(Candidate.Kind, Candidate.From, Cursors));
  }

  // The copies that begin at Position, each as long as it goes; those found
  // by hash extended back over the span.
  void Gather(std::size_t Position, const TCursors& Cursors) {
    Add(SourceRead, Position, Position, 0);
    Add(SourceCopy, Position, Cursors.Source, 0);
    for (const int32_t Displacement : Cursors.Repeats) {
      const int64_t From = static_cast<int64_t>(Position) + Displacement;
      if (From >= 0) Add(SourceCopy, Position, static_cast<std::size_t>(From), 0);
    }
    const bool Hashable = FTarget.size() - Position >= AnchorLength;
    if (Hashable) {
      if (const uint32_t Anchor = FSourceIndex.Find(FTarget.data() + Position); Anchor != NoAnchor) {
        Add(SourceCopy, Position, std::size_t{Anchor} * FStep, Position - FSpanBegin);
      }
    }
    if (!FShortCopies.empty()) AddShort(Position);
    if (Position > 0) Add(TargetCopy, Position, Position - 1, 0);
    if (Cursors.Target < Position) Add(TargetCopy, Position, Cursors.Target, 0);
    if (Hashable) {
      FTargetSlot = FTargetIndex.Slot(FTarget.data() + Position);
      if (const uint32_t From = FTargetIndex.At(FTargetSlot); From != NoAnchor && From < Position) {
        Add(TargetCopy, Position, From, Position - FSpanBegin);
      }
    }
    // Not where a long copy is found: it ends the span.
    const bool Long = std::any_of(FCandidates.begin(), FCandidates.begin() + static_cast<std::ptrdiff_t>(FCount),
                                  [](const TCandidate& Candidate) { return Candidate.Length >= LongCopy; });
    if (!Long && FTarget.size() - Position >= NearLength && FSource.size() < NoAnchor) {
      AddNear(Position, Cursors.Source);
      AddSame(Position, Cursors.Source);
    }
    if (!Long && FTarget.size() - Position >= NearLength && Position > 0 && FTarget.size() < NoAnchor) {
      AddWritten(Position, Cursors.Target);
    }
  }

  // The run the scan of the source found for this position, if any.
  void AddShort(std::size_t Position) {
    const auto Found = std::lower_bound(FShortCopies.begin(), FShortCopies.end(), Position,
                                        [](const TShortCopy& Copy, std::size_t At) { return Copy.Target < At; });
    if (Found != FShortCopies.end() && Found->Target == Position) Add(SourceCopy, Position, Found->Source, 0);
  }

  // The longest run among the bytes written last at each size of offset
  // from the target cursor.
  void AddWritten(std::size_t Position, std::size_t Cursor) {
    FWrittenIndex.Cover(Position > NearReach ? Position - NearReach : 0, Position);
    std::array<TCandidate, NearCandidates> Best{};
    const uint8_t* At = FTarget.data() + Position;
    FWrittenIndex.Find(At, 0, [&](std::size_t From) {
      // A span settled short of its end is parsed again from there: the
      // index may be ahead of the parse.
      if (From >= Position || std::memcmp(FTarget.data() + From, At, NearLength) != 0) return;
      const std::size_t Class = std::min(NumberSize(RelativeOffset(From, Cursor)) - 1, NearCandidates - 1);
      const std::size_t Length = CommonLength(FTarget.data() + From, At, FTarget.size() - Position);
      if (Length > Best[Class].Length) Best[Class] = {TargetCopy, Position, From, Length};
    });
    for (const TCandidate& Candidate : Best) {
      if (Candidate.Length >= NearLength) Keep(TargetCopy, Position, Candidate.From, Candidate.Length);
    }
  }

  // The longest run near the source cursor at each size of offset.
  void AddNear(std::size_t Position, std::size_t Cursor) {
    // Starting over enters twice the reach anew. Where the cursor jumps at
    // every few bytes (short copies of words from all over the source, in
    // new text stored raw) that took most of the time, and the near runs
    // are not where they are found anyway.
    if (FNearIndex.Far(Cursor)) {
      if (Position < FNearStart + NearRestartGap) return;
      FNearStart = Position;
    }
    FNearIndex.Cover(Cursor);
    AddNearRuns(FNearIndex, Position, Cursor, Cursor);
  }

  // The longest run near the same position of the source at each size of
  // offset from the source cursor: an edit inside packed data shifts the
  // stream behind it by a few bytes, and after SourceReads the cursor may be
  // anywhere.
  void AddSame(std::size_t Position, std::size_t Cursor) {
    FSameIndex.Cover(Position);
    AddNearRuns(FSameIndex, Position, Position, Cursor);
  }

  void AddNearRuns(const TNearIndex& Index, std::size_t Position, std::size_t Center, std::size_t Cursor) {
    std::array<TCandidate, NearCandidates> Best{};
    const uint8_t* At = FTarget.data() + Position;
    Index.Find(At, Center > NearReach ? Center - NearReach : 0, [&](std::size_t From) {
      // Most positions with the same hash differ in their first bytes.
      if (From > Center + NearReach || std::memcmp(FSource.data() + From, At, NearLength) != 0) return;
      const std::size_t Length = CommonLength(FSource.data() + From, FTarget.data() + Position,
                                              std::min(FSource.size() - From, FTarget.size() - Position));
      TCandidate& Kept = Best[std::min(NumberSize(RelativeOffset(From, Cursor)) - 1, NearCandidates - 1)];
      if (Length > Kept.Length) Kept = {SourceCopy, Position, From, Length};
    });
    for (const TCandidate& Candidate : Best) {
      if (Candidate.Length >= NearLength) Keep(SourceCopy, Position, Candidate.From, Candidate.Length);
    }
  }

  void Add(TAction Kind, std::size_t Position, std::size_t From, std::size_t BackLimit) {
    const std::span<const uint8_t> Bytes = Kind == TargetCopy ? FTarget : FSource;
    // Most candidates fail on their first byte, among new bytes all of them.
    if (From >= Bytes.size() || Bytes[From] != FTarget[Position]) return;
    if (Found(Kind, Position, From)) return;
    const std::size_t Forward = CommonLength(Bytes.data() + From, FTarget.data() + Position,
                                             std::min(Bytes.size() - From, FTarget.size() - Position));
    std::size_t Back = 0;
    BackLimit = std::min(BackLimit, From);
    while (Back < BackLimit && Bytes[From - Back - 1] == FTarget[Position - Back - 1]) ++Back;
    FCandidates[FCount++] = {Kind, Position - Back, From - Back, Forward + Back};
  }

  // A run the near indexes found, Length bytes from Position as far as it
  // goes (what Add would find for it, without reading the bytes again).
  void Keep(TAction Kind, std::size_t Position, std::size_t From, std::size_t Length) {
    if (!Found(Kind, Position, From)) FCandidates[FCount++] = {Kind, Position, From, Length};
  }

  // Whether a copy of this kind from From to Position is among the
  // candidates already: the same copy, perhaps begun further back.
  bool Found(TAction Kind, std::size_t Position, std::size_t From) const {
    for (std::size_t k = 0; k < FCount; ++k) {
      if (FCandidates[k].Kind == Kind && FCandidates[k].From + (Position - FCandidates[k].Start) == From) return true;
    }
    return false;
  }

  void FlushLiterals(std::size_t End) {
    if (End == FLiteralStart) return;
    if (End <= std::numeric_limits<uint32_t>::max()) {
      FLiterals.emplace_back(static_cast<uint32_t>(FLiteralStart), static_cast<uint32_t>(End));
    }
    PutAction(FOut, TargetRead, End - FLiteralStart, 0);
    FOut.insert(FOut.end(), FTarget.begin() + static_cast<std::ptrdiff_t>(FLiteralStart),
                FTarget.begin() + static_cast<std::ptrdiff_t>(End));
    FLiteralStart = End;
    FCursors.Literals = 0;
  }

  // The same position, the two cursors, the repeats, two anchors, the short
  // copy, the run, the runs near the source cursor, near the same position and those just
  // written.
  static constexpr std::size_t MaxCandidates = 7 + RepeatCount + 3 * NearCandidates;

  std::span<const uint8_t> FSource;
  std::span<const uint8_t> FTarget;
  TBpsImageCrcs FCrcs;
  std::size_t FStep;             // distance between source anchors
  TAnchorIndex<3> FSourceIndex;  // source anchors by the hash of their bytes
  TAnchorIndex<4> FTargetIndex;  // target positions the parse has passed, by hash
  std::size_t FTargetSlot = 0;   // of the position the parse is at, in FTargetIndex
  TNearIndex FNearIndex;         // source positions near the cursor
  std::size_t FNearStart = 0;    // the target position where FNearIndex last started over
  TNearIndex FSameIndex;         // source positions near the parse's position
  TNearIndex FWrittenIndex;      // target positions just behind the parse
  std::vector<uint8_t> FOut;     // the patch so far
  std::size_t FPosition = 0;     // first target byte the parse has not settled
  std::size_t FLiteralStart = 0; // first target byte not yet sent or copied
  TCursors FCursors{};           // as the applier will have them at FPosition
  std::unique_ptr<TNode[]> FNodes;  // the span's positions, from its beginning; written as reached
  std::size_t FSpanBegin = 0;     // the target position of FNodes[0]
  std::size_t FReached = 0;       // the last of FNodes made ready for this span
  std::array<TCandidate, MaxCandidates> FCandidates;
  std::size_t FCount = 0;
  std::vector<TStep> FSteps;     // a settled path, last step first
  std::span<const TShortCopy> FShortCopies;  // by target position
  std::vector<std::pair<uint32_t, uint32_t>> FLiterals;
};

// The second pass. Where the source index is sparse, the first pass misses
// runs of 6 to 9 bytes that new bytes share with the original (a word of
// text, a stream's flag bytes), each worth a byte or two. They are looked
// for only where they can pay: the positions the first pass sent as literals
// go into a table of their first ShortKeyLength bytes (exact: the key's hash
// is a bijection of the key, and kept whole), and one scan of the source
// looks each of its positions up there, keeping for every literal position
// the longest run. The table is sized to the literals, at most
// 2^MaxShortBits slots; with the literals' keys and runs it stays under
// 4 MiB, no more than the first pass's indexes, which are gone by then, and
// it is gone before the second pass begins.
constexpr std::size_t ShortKeyLength = 6;
constexpr unsigned MaxShortBits = 18;               // 1 MiB of slots for 128 Ki literal positions
constexpr std::size_t MaxShortChain = 4;            // literal positions compared per source position
constexpr std::size_t FilterShare = 16;
constexpr std::size_t MinShortStretch = 4;          // literals a stretch, on average, for a second pass
constexpr unsigned MaxFilterBits = 21;              // 256 KiB
constexpr uint32_t NoLiteral = std::numeric_limits<uint32_t>::max();

std::vector<TShortCopy> FindShortCopies(std::span<const uint8_t> Source, std::span<const uint8_t> Target,
                                        const std::vector<std::pair<uint32_t, uint32_t>>& Literals) {
  if (Source.size() < AnchorLength || Source.size() >= NoLiteral) return {};
  // Literals of a byte or two each between copies are what edits inside
  // packed data leave: the first pass has weighed every run across them, and
  // the second found nothing there worth its time (on 50 and 500 files
  // edited, 1.3 literals a stretch, its patches came out larger).
  std::size_t LiteralBytes = 0;
  for (const auto& [Begin, End] : Literals) LiteralBytes += End - Begin;
  if (LiteralBytes < MinShortStretch * Literals.size()) return {};
  // The literal positions with a whole word behind them, as many as the
  // table holds.
  std::vector<uint32_t> Positions;
  const std::size_t MaxPositions = std::size_t{1} << (MaxShortBits - 1);
  for (const auto& [Begin, End] : Literals) {
    for (uint32_t Position = Begin; Position < End && Target.size() - Position >= AnchorLength; ++Position) {
      if (Positions.size() == MaxPositions) break;
      Positions.push_back(Position);
    }
  }
  if (Positions.empty()) return {};
  // Most source positions share no key with a literal: a filter of
  // FilterShare bits per literal, in the caches, turns them away before the
  // table is read.
  const unsigned Bits = TableBits(2 * Positions.size(), MaxShortBits);
  const unsigned FilterBits = TableBits(FilterShare * Positions.size(), MaxFilterBits);
  const uint64_t KeyMask = ~uint64_t{0} >> (8 * (AnchorLength - ShortKeyLength));
  const auto Key = [&](const uint8_t* At) {
    uint64_t Word = 0;
    std::memcpy(&Word, At, sizeof Word);
    return (Word & KeyMask) * 0x9E3779B97F4A7C15u;
  };
  // Per literal its key, and the one before it with the same slot.
  struct TLiteral {
    uint64_t Key;
    uint32_t Next;
    uint32_t Position;
  };
  std::vector<uint32_t> Heads(std::size_t{1} << Bits, NoLiteral);
  std::vector<uint64_t> Filter(std::max<std::size_t>(1, (std::size_t{1} << FilterBits) / 64), 0);
  std::vector<TLiteral> Keys(Positions.size());
  for (uint32_t k = 0; k < Positions.size(); ++k) {
    const uint64_t Hashed = Key(Target.data() + Positions[k]);
    uint32_t& Head = Heads[static_cast<std::size_t>(Hashed >> (64 - Bits))];
    Keys[k] = {Hashed, Head, Positions[k]};
    Head = k;
    const auto Bit = static_cast<std::size_t>(Hashed >> (64 - FilterBits));
    Filter[Bit / 64] |= uint64_t{1} << (Bit % 64);
  }
  const std::size_t Count = Positions.size();
  std::vector<uint32_t>().swap(Positions);
  std::vector<uint32_t> BestFrom(Count, 0);
  std::vector<uint8_t> BestLength(Count, 0);
  for (std::size_t From = 0; From + AnchorLength <= Source.size(); ++From) {
    const uint64_t Hashed = Key(Source.data() + From);
    const auto Bit = static_cast<std::size_t>(Hashed >> (64 - FilterBits));
    if ((Filter[Bit / 64] >> (Bit % 64) & 1) == 0) continue;
    uint32_t k = Heads[static_cast<std::size_t>(Hashed >> (64 - Bits))];
    for (std::size_t Chain = 0; k != NoLiteral && Chain < MaxShortChain; ++Chain, k = Keys[k].Next) {
      if (Keys[k].Key != Hashed || BestLength[k] >= LongCopy) continue;
      const std::size_t Position = Keys[k].Position;
      const std::size_t Length = CommonLength(Source.data() + From, Target.data() + Position,
                                              std::min<std::size_t>({Source.size() - From, Target.size() - Position, LongCopy}));
      if (Length > BestLength[k]) {
        BestLength[k] = static_cast<uint8_t>(Length);
        BestFrom[k] = static_cast<uint32_t>(From);
      }
    }
  }
  // A run the position before continues is found from there already.
  std::vector<TShortCopy> Copies;
  for (std::size_t k = 0; k < Count; ++k) {
    if (BestLength[k] == 0) continue;
    const bool Continued = k > 0 && BestLength[k - 1] > 0 && Keys[k - 1].Position + 1 == Keys[k].Position &&
                           BestFrom[k - 1] + 1 == BestFrom[k];
    if (!Continued) Copies.push_back({Keys[k].Position, BestFrom[k]});
  }
  return Copies;
}

}  // namespace

std::vector<uint8_t> CreateBpsPatch(std::span<const uint8_t> Source, std::span<const uint8_t> Target) {
  return CreateBpsPatch(Source, Target, ImageCrcs(Source, Target));
}

std::vector<uint8_t> CreateBpsPatch(std::span<const uint8_t> Source, std::span<const uint8_t> Target,
                                    const TBpsImageCrcs& Crcs) {
  std::vector<std::pair<uint32_t, uint32_t>> Literals;
  std::vector<uint8_t> Patch;
  {
    // Gone before the scan: the two never hold their tables at once.
    TBpsWriter First(Source, Target, Crcs);
    Patch = First.Write();
    if (!First.Sparse()) return Patch;
    Literals = First.TakeLiterals();
  }
  const std::vector<TShortCopy> ShortCopies = FindShortCopies(Source, Target, Literals);
  if (ShortCopies.empty()) return Patch;
  // The extra copies change the cursors the rest of the parse sees: the
  // second patch is kept only where it is the smaller.
  std::vector<uint8_t> Second = TBpsWriter(Source, Target, Crcs, ShortCopies).Write();
  return Second.size() < Patch.size() ? Second : Patch;
}
