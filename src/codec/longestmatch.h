// The longest match at every input position, for the smallest-stream
// encoder. Only the length counts here (any slot that gives it will do), but
// it is needed at every position, not only where an item begins.
//
// The distance view of matchfinder.h holds: before input index p the slots
// hold the input preceded by 4096 zero bytes (the cleared window), and a
// reference at distance D (1..4096) reproduces what the ordinary overlapping
// match at distance D in that padded input does.
//
// Why it is exact and quick. Positions are visited in ascending order. The
// match found at one position carries on at the next at the same distance,
// one byte shorter or, where the following bytes match too, as long; so data
// that repeats at one distance costs a byte compare per position, and
// nothing more while that match stays at MaxMatch. Only a match longer than
// the one carried on, t bytes or more, needs a search. Any match of t bytes
// holds every gram of its first t bytes, in particular the one of the longest
// indexed length k <= t that ends at its last byte; so the hash chain of that
// gram holds every candidate, and the longer the gram the fewer candidates
// share it. Distance 4096 and the distances into the zero bytes are worked
// out directly. Hash collisions only add candidates, each of which is
// measured.
//
// Where a search starts. Lengths found near each other are alike, and the
// longer the gram the shorter its chain; so a search first looks for
// matches at least as long as the last one found, less one, rounded down to
// an indexed gram length, on that gram's chain. Only when there is none
// does it step down a level at a time to the least length wanted. Each step
// is exact for the lengths it looks for, so the result is the longest match
// all the same.
//
// Where a caller needs only whether a match exists (AnyAt), the match
// carried on answers, or else the first candidate of MinMatch bytes.
//
// Memory: about 280 KiB, in the object; nothing is allocated.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "codec/paddedinput.h"
#include "codec/ucompressor.h"

class TLongestMatchFinder {
 public:
  struct TMatch {
    unsigned Length;    // 0, or MinMatch..MaxMatch
    unsigned Distance;  // 1..WindowSize when Length > 0
  };

  // Starts on Data (at most MaxUnpackedSize bytes): copies them behind the
  // zero bytes; the chains are emptied when first used.
  void Begin(std::span<const uint8_t> Data);

  // The longest match at Pos, cut at the end of the data; Length 0 when it is
  // shorter than MinMatch. Pos must not be below the one of the call before
  // (it may jump ahead).
  TMatch At(std::size_t Pos);

  // A match at Pos of MinMatch bytes or more whenever one exists, not
  // necessarily the longest: the one carried on, or else the first found.
  // The same order of positions as At, with which calls may be mixed.
  TMatch AnyAt(std::size_t Pos) {
    // Mostly the match carried on already has MinMatch bytes.
    if (FRunEnd < Pos + MinMatch) return AnyAtAfterSearch(Pos);
    return {Carried(Pos, static_cast<unsigned>(std::min<std::size_t>(MaxMatch, FLength - Pos))), FRunDistance};
  }

  // One past the last byte that the match At last found still matches at its
  // distance, looking as far as the end of the data. Every position from the
  // one At was called with up to RunEnd() - MaxMatch has a match of MaxMatch.
  std::size_t RunEnd();

 private:
  // The indexed gram lengths, ascending; the first is the shortest match.
  static constexpr std::array<unsigned, 5> GramLengths = {MinMatch, 4, 6, 9, 12};
  static constexpr std::size_t Levels = GramLengths.size();
  // Chain heads: the shortest gram, which every search walks, gets more of
  // them, so that unrelated grams rarely share a chain in data with few
  // repeats; a longer gram is walked only after a long match.
  static constexpr unsigned ShortHashBits = 15;
  static constexpr unsigned LongHashBits = 13;
  static constexpr unsigned HashBitsOf(std::size_t Level) { return Level == 0 ? ShortHashBits : LongHashBits; }
  // Grams are entered up to MaxMatch - MinMatch positions ahead of the one
  // searched; twice the window keeps their links from overwriting those of
  // positions still in reach.
  static constexpr std::size_t LinkSize = 2 * WindowSize;
  // Zero bytes in front of the data.
  static constexpr std::size_t Base = TPaddedInput::Base;

  template <unsigned HashBits>
  struct TChains {
    // Chain heads and links hold a position + 1 (0 ends a chain): 16 bits
    // are enough for positions below MaxUnpackedSize.
    uint16_t Head[std::size_t{1} << HashBits];
    uint16_t Prev[LinkSize];
  };

  template <unsigned Length, unsigned HashBits>
  static uint32_t GramHash(const uint8_t* Gram);
  // The chains of one level.
  template <std::size_t Level>
  auto& Chains() {
    if constexpr (Level == 0) {
      return FShortChains;
    } else {
      return FLongChains[Level - 1];
    }
  }
  // The level whose chain a search for matches of Least bytes walks: the
  // longest gram no longer than Least, for Least = 0..MaxMatch.
  static constexpr std::array<uint8_t, MaxMatch + 1> LevelFor = [] {
    std::array<uint8_t, MaxMatch + 1> table{};
    for (unsigned least = MinMatch; least <= MaxMatch; ++least) {
      while (table[least] + 1u < Levels && GramLengths[table[least] + 1u] <= least) ++table[least];
      if (least < MaxMatch) table[least + 1] = table[least];
    }
    return table;
  }();
  // AnyAt where the match carried on is shorter than MinMatch.
  TMatch AnyAtAfterSearch(std::size_t Pos);
  // Whether the byte at FRunEnd matches at FRunDistance too.
  bool Extends() const {
    // The byte at FRunEnd, and the one a distance back, perhaps in the zero bytes.
    const uint8_t* next = FInput.Bytes + Base + FRunEnd;
    return *next == *(next - FRunDistance);
  }
  // The length of the match carried on at Pos, extended up to Limit bytes.
  unsigned Carried(std::size_t Pos, unsigned Limit) {
    if (FRunEnd <= Pos) return 0;
    const std::size_t end = Pos + Limit;
    while (FRunEnd < end && Extends()) ++FRunEnd;
    return static_cast<unsigned>(std::min(FRunEnd, end) - Pos);
  }
  // Enters the gram of one level at Q, which must lie within the data.
  template <std::size_t Level>
  void EnterAt(std::size_t Q);
  // The levels are entered in two groups: the shortest gram alone, which
  // every search needs, and the longer ones together, which only searches
  // for a match longer than one carried on need.
  struct TGroup {
    std::size_t Entered;  // positions below this are entered (or out of reach)
    bool Cleared;         // the heads were emptied for this data
  };
  template <std::size_t... Index>
  static std::index_sequence<(Index + 1)...> AfterFirst(std::index_sequence<Index...>);
  using TShortLevels = std::index_sequence<0>;
  using TLongLevels = decltype(AfterFirst(std::make_index_sequence<Levels - 1>()));
  // Enters the grams of a group's levels at the positions from the last one
  // entered (or the farthest a search at Searched reaches) up to Pos - 1,
  // for searches at Searched and on. The levels of a group
  // move together, a step a search: a catch-up loop of varying length for
  // each level costs a mispredicted branch each time, where one step costs
  // none.
  template <std::size_t... Level>
  void EnterUpTo(TGroup& Group, std::size_t Pos, std::size_t Searched, std::index_sequence<Level...>);
  // Walks one level's chain for matches at Pos longer than Best, cut at
  // Limit, and keeps the longest in Best.
  template <std::size_t Level>
  void WalkChain(std::size_t Pos, unsigned Limit, TMatch& Best);
  // WalkChain for a level known only at run time.
  template <std::size_t... Level>
  void WalkLevel(std::size_t Which, std::size_t Pos, unsigned Limit, TMatch& Best, std::index_sequence<Level...>);
  // The longest match at Pos of at least Least bytes (Least >= MinMatch),
  // cut at Limit, looking for Guess bytes or more first; Length 0 when there
  // is none.
  TMatch Search(std::size_t Pos, unsigned Least, unsigned Limit, unsigned Guess);

  TPaddedInput FInput;             // zero bytes, the data, slack
  std::size_t FLength = 0;         // bytes of data
  unsigned FRunDistance = 0;       // distance of the match carried on
  std::size_t FRunEnd = 0;         // one past its last matching byte known so far
  unsigned FGuess = 0;             // the length a search looks for first
  TGroup FShort = {};
  TGroup FLong = {};
  TChains<ShortHashBits> FShortChains;
  std::array<TChains<LongHashBits>, Levels - 1> FLongChains;
};
