// An exact fast replacement for the exhaustive match search of the compressor:
// it gives the same stream as FindMatch for every input.
//
// Why a distance view is exact. Before the item at input index p (write
// position w = p mod 4096) slot c holds, with d = (w - c) mod 4096, the byte
// D = d positions back (D = 4096 for d = 0) in the input preceded by 4096
// zero bytes, which stand for the cleared window. The comparison rule of
// FindMatch (a byte this very reference produced when 1 <= d <= i) is then the
// ordinary overlapping match at distance D in that padded input. Slots are
// taken in the order D = 4096, 1, 2, ..., 4095, so:
//   - a match of MaxMatch goes to D = 4096 if it has one, else to the smallest
//     D that has one;
//   - otherwise the longest match wins, ties going to the largest D in
//     1..4095, and to D = 4096 only when it alone is longest.
// Matches of 1 or 2 bytes become literals, so only lengths from MinMatch on
// need to be found exactly.
//
// How it is found. D = 4096 is compared first. Distances into the zero bytes
// are worked out directly: all of them but the few that reach the first
// input bytes match exactly as many bytes as the zero run at the lookahead.
// Distances into the input come from hash chains over prefixes of three
// lengths, most recent position first (ascending D). A match at least as long
// as a prefix has that prefix, so when the long chain yields one, every
// candidate of the best length is on it; otherwise the middle chain, and
// below its prefix the short chain, over MinMatch bytes, is walked whole.
// Text is why there are three: its matches are mostly of 3 to 8 bytes, and
// the chain of a 3-byte prefix such as "the" is long, so it is walked only
// where no match reaches the middle prefix. Hash collisions only add
// candidates, each of which is measured.
//
// The long chains are kept only where they pay. Text rarely has a match of
// the long prefix, and its middle chains are short: there the middle chain
// is walked first, and from its first candidate of the long prefix on every
// candidate is measured whole, which decides just as the long chain would.
// Data of few symbols has long middle chains with many such candidates;
// once these outnumber half the positions passed meanwhile by a margin, the
// long chains are filled for the positions in reach and kept for the rest
// of the input.
//
// What keeps it quick. Positions are entered into the chains only when a
// search needs them, and never more than a window back, so input that D =
// 4096 settles alone (zero bytes, say) costs no insertions. The chains hold
// 16-bit entries, half the cache lines that 32-bit ones took, and each chain
// has heads for about half the input's positions (at most 32768): each
// Compress empties just those, and only once it enters a position, so a
// short input clears little. After a full match at a short distance r,
// distances 1 to r are tried directly first, which settles data with a
// short period without the chains. At the end of the input, where ties go
// to the largest distance, D = 4095 is tried first. The item after a
// literal whose short-prefix chain is empty in reach is settled inline.
//
// Memory: about 290 KiB of static storage beside the ring window (the
// chains and the padded input), reused by every Compress; nothing is
// allocated.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "codec/bytecompare.h"
#include "codec/paddedinput.h"
#include "codec/ucompressor.h"

class TFastMatchFinder {
 public:
  // Starts a Compress of Len bytes at Src: copies them behind the zero bytes.
  void Begin(const uint8_t* Src, std::size_t Len);

  // The match for the item at input index Pos with Lookahead bytes left
  // (1..MaxMatch). Position and Length equal FindMatch's whenever the length
  // is MinMatch or more; a smaller Length only says "write a literal".
  TReference Find(std::size_t Pos, unsigned Lookahead);

 private:
  // Prefix lengths of the three chain levels, all within one 64-bit load;
  // the short one is the shortest match that is written. Chosen on text by
  // instructions counted: 8 and 5 cost 8 % more, 8 and 4 7 %.
  static constexpr unsigned LongPrefix = 8;
  static constexpr unsigned MidPrefix = 4;
  static constexpr unsigned ShortPrefix = MinMatch;
  // Chain heads: a power of two, more than half as many as the input's
  // positions, within these bounds.
  static constexpr unsigned MinHashBits = 8;
  static constexpr unsigned MaxHashBits = 15;
  static constexpr std::size_t MaxHashSize = std::size_t{1} << MaxHashBits;

  static constexpr std::size_t Base = TPaddedInput::Base;
  // The long chains are kept once the candidates walked on the middle chain
  // after one of the long prefix outnumber half the positions passed
  // meanwhile by this many: entering every position in them then costs
  // less.
  static constexpr std::size_t LongChainsAfter = 256;
  // Full-length matches up to this distance are probed for again directly.
  static constexpr std::size_t MaxRepeatProbe = 32;
  // Farthest distance of a match inside the window, D = 4096 aside.
  static constexpr std::size_t MaxDistance = WindowSize - 1;

  // Positions are entered as their place in FInput.Bytes less Offset: the
  // input's index plus one, which fits 16 bits, and 0 lies below every
  // position entered and ends a chain.
  static constexpr std::size_t Offset = Base - 1;
  static_assert(MaxUnpackedSize <= UINT16_MAX);
  struct TChain {
    uint16_t Head[MaxHashSize];  // most recent entered position for each hash; 0 = none
    uint16_t Prev[WindowSize];   // entered position -> the one before it with that hash (indexed mod 4096)
    // The entry before Entry, which is an entered position.
    uint16_t Before(std::size_t Entry) const { return Prev[Entry & WindowMask]; }
  };

  // Find for every case; Find itself settles only the most common one.
  TReference FindAnywhere(std::size_t Pos, unsigned Lookahead);
  // Of the first Prefix bytes of Word.
  template <unsigned Prefix>
  uint32_t PrefixHash(uint64_t Word) const;
  uint32_t ShortHash(uint64_t Word) const { return PrefixHash<ShortPrefix>(Word); }
  uint32_t MidHash(uint64_t Word) const { return PrefixHash<MidPrefix>(Word); }
  uint32_t LongHash(uint64_t Word) const { return PrefixHash<LongPrefix>(Word); }
  void Link(TChain& Chain, uint32_t Hash, std::size_t Pos);
  // Enters Pos in every chain kept (Pos below FLongLimit).
  void Enter(std::size_t Pos);
  // Empties the heads of the short and middle chains, when the first
  // position of an input is entered: data that D = 4096 settles alone
  // (zero bytes, say) needs none.
  void EmptyHeads();
  // Starts keeping the long chains at the search at Pos: enters the
  // positions in reach that are entered in the others.
  void StartLongChains(std::size_t Pos);
  // Enters the positions from the last one entered (or the farthest the
  // window reaches) up to Pos.
  void EnterUpTo(std::size_t Pos);
  // Walks one chain from Entry on for the lookahead at Pos down to position
  // Low, keeping the best length and distance by the tie rules; true when it
  // met a match of MaxMatch, which is then the result. Walked counts the
  // candidates; past Budget of them the walk stops, unfinished, with
  // Walked at Budget + 1.
  static constexpr std::size_t NoBudget = SIZE_MAX - 1;
  bool Walk(const TChain& Chain, std::size_t Entry, std::size_t Pos, std::size_t Low, unsigned Lookahead,
            unsigned& BestLength, std::size_t& BestDistance, std::size_t& Walked, std::size_t Budget) const;
  struct TMatch {
    unsigned Length;
    std::size_t Distance;  // 0 with no candidate
    std::size_t Stop = 0;  // where a walk with StopAtLong stopped; 0 when it went through
  };
  // Walk for a chain none of whose candidates matches LongPrefix bytes (the
  // long chain had none): one 8-byte compare measures each, and none is of
  // full length. CutAtLookahead when the lookahead is shorter than that.
  // StopAtLong where the long chain was not walked: the walk stops at the
  // first candidate that matches all LongPrefix bytes, which it gives as
  // Stop beside the best before it.
  template <bool CutAtLookahead, bool StopAtLong = false>
  TMatch WalkBelowLong(const TChain& Chain, uint32_t Hash, std::size_t Pos, std::size_t Low, unsigned Lookahead) const;

  TPaddedInput FInput;          // zero bytes, then the input, then slack
  std::size_t FEnd = Base;      // one past the last input byte in FInput.Bytes
  std::size_t FShortLimit = 0;  // positions below this are entered in the short chains
  std::size_t FMidLimit = 0;    // positions below this are entered in the middle chains
  std::size_t FLongLimit = 0;   // positions below this are entered in the long chains
  std::size_t FEntered = Base;  // positions below this have been entered (or are out of reach)
  uint32_t FHashMask = MaxHashSize - 1;  // the heads in use for this input, less one
  std::size_t FRepeatDistance = 0;  // distance of the last full-length match, if short; 0: none
  bool FHeadsEmptied = false;       // the short and middle heads are emptied for this input
  bool FLongKept = false;           // the long chains are kept (entered and walked)
  // Candidates walked on the middle chain after one of the long prefix,
  // less half the positions passed (see LongChainsAfter), and where the
  // last such walk was.
  std::size_t FPastLongOwed = 0;
  std::size_t FPastLongPos = Base;
  TChain FLong;                 // chains over LongPrefix bytes
  TChain FMid;                  // chains over MidPrefix bytes
  TChain FShort;                // chains over ShortPrefix bytes
};

// The common path is inline: Compress calls Find for every item. The helpers
// are always inlined, so that each file that uses them keeps its own copy:
// the fuzzing build gives files their own instrumentation, and an
// out-of-line copy made with another file's could otherwise be the one the
// linker keeps for both.

template <unsigned Prefix>
[[gnu::always_inline]] inline uint32_t TFastMatchFinder::PrefixHash(uint64_t Word) const {
  // The first Prefix bytes of the word as a number, then Fibonacci hashing:
  // the top bits of the product, cut to the heads in use.
  static_assert(Prefix >= 1 && Prefix <= sizeof Word);
  uint64_t key = Word;
  if constexpr (Prefix < sizeof Word) {
    if constexpr (std::endian::native == std::endian::little) {
      key = Word & ((uint64_t{1} << (8 * Prefix)) - 1);
    } else {
      key = Word >> (64 - 8 * Prefix);
    }
  }
  return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - MaxHashBits)) & FHashMask;
}

[[gnu::always_inline]] inline void TFastMatchFinder::Link(TChain& Chain, uint32_t Hash, std::size_t Pos) {
  const auto entry = static_cast<uint16_t>(Pos - Offset);
  Chain.Prev[entry & WindowMask] = Chain.Head[Hash];
  Chain.Head[Hash] = entry;
}

[[gnu::always_inline]] inline void TFastMatchFinder::Enter(std::size_t Pos) {
  const uint64_t word = bytecompare::Load64(FInput.Bytes + Pos);
  Link(FShort, ShortHash(word), Pos);
  Link(FMid, MidHash(word), Pos);
  if (FLongKept) Link(FLong, LongHash(word), Pos);
}

inline bool TFastMatchFinder::Walk(const TChain& Chain, std::size_t Entry, std::size_t Pos, std::size_t Low,
                                   unsigned Lookahead, unsigned& BestLength, std::size_t& BestDistance,
                                   std::size_t& Walked, std::size_t Budget) const {
  const uint8_t* here = FInput.Bytes + Pos;
  // Most recent first, so distances ascend: an equal length later in the walk
  // is a larger distance and replaces the best, and the first full-length
  // match is the one at the smallest distance.
  const std::size_t at = Pos - Offset;  // Pos as the chains hold it
  for (std::size_t entry = Entry; entry >= Low - Offset; entry = Chain.Before(entry)) {
    if (++Walked > Budget) return false;
    const std::size_t distance = at - entry;
    const unsigned length = bytecompare::CommonLength(here, here - distance, Lookahead);
    // Without a branch: whether a candidate is as long as the best is
    // anyone's guess in text, whose chains are long.
    const bool longer = length >= BestLength;
    BestLength = longer ? length : BestLength;
    BestDistance = longer ? distance : BestDistance;
    if (length == MaxMatch) return true;
  }
  return false;
}

template <bool CutAtLookahead, bool StopAtLong>
inline TFastMatchFinder::TMatch TFastMatchFinder::WalkBelowLong(const TChain& Chain, uint32_t Hash, std::size_t Pos,
                                                               std::size_t Low, unsigned Lookahead) const {
  // Text's chains are long and its matches short: most of its search time
  // is spent here, so a candidate costs one load of its bytes. The last byte
  // of the compare is marked different: no candidate matches all eight.
  constexpr uint64_t lastByte = std::endian::native == std::endian::little ? uint64_t{1} << 63 : 1;
  const uint64_t word = bytecompare::Load64(FInput.Bytes + Pos);
  const uint8_t* bytesAtEntry = FInput.Bytes + Offset;
  unsigned bestLength = 0;
  std::size_t bestEntry = 0;
  for (std::size_t entry = Chain.Head[Hash]; entry >= Low - Offset; entry = Chain.Before(entry)) {
    const uint64_t difference = word ^ bytecompare::Load64(bytesAtEntry + entry);
    if constexpr (StopAtLong) {
      if (difference == 0) return {bestLength, bestEntry == 0 ? 0 : Pos - Offset - bestEntry, entry};
    }
    unsigned length = bytecompare::FirstDifference(difference | lastByte);
    if constexpr (CutAtLookahead) length = std::min(length, Lookahead);
    // Distances ascend along the chain: an equal length is a farther match,
    // which the tie rule wants. Without a branch, as in Walk.
    const bool longer = length >= bestLength;
    bestLength = longer ? length : bestLength;
    bestEntry = longer ? entry : bestEntry;
  }
  return {bestLength, bestEntry == 0 ? 0 : Pos - Offset - bestEntry};
}

inline TReference TFastMatchFinder::Find(std::size_t Pos, unsigned Lookahead) {
  if (Lookahead < MinMatch) return {0, 0};  // only a literal is possible
  // The common case in data with few repeats, kept short: the last item was
  // a literal, the zero bytes are out of reach, and nothing in the input
  // shares even the short prefix's hash. Only D = 4096 can match then.
  const std::size_t p = Base + Pos;
  if (Pos >= MaxDistance && FEntered + 1 == p && FEntered < FLongLimit) {
    // FEntered has moved on, so the heads are emptied.
    Enter(FEntered);
    FEntered = p;
    const uint8_t* here = FInput.Bytes + p;
    if (FShort.Head[ShortHash(bytecompare::Load64(here))] < p - MaxDistance - Offset) {
      const unsigned farLength = bytecompare::CommonLength(here, here - WindowSize, Lookahead);
      return {static_cast<uint16_t>(Pos & WindowMask), static_cast<uint8_t>(farLength)};
    }
  }
  return FindAnywhere(Pos, Lookahead);
}
