// The longest match at every position; the reasoning is in longestmatch.h.
#include "codec/longestmatch.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "codec/bytecompare.h"

using bytecompare::FirstDifference;
using bytecompare::Load64;

namespace {

// The comparison without branches: see bytecompare.h.
inline unsigned CommonLength(const uint8_t* a, const uint8_t* b, unsigned Limit) {
  static_assert(MaxMatch <= 24);
  return bytecompare::CommonLengthBranchless(a, b, Limit);
}

// The first Count bytes (0..8) of a loaded word, the others cleared.
inline uint64_t FirstBytes(uint64_t Word, unsigned Count) {
  if (Count >= 8) return Word;
  if constexpr (std::endian::native == std::endian::little) {
    return Word & ((uint64_t{1} << (8 * Count)) - 1);
  } else {
    return Word & ~(~uint64_t{0} >> (8 * Count));
  }
}

}  // namespace

template <unsigned Length, unsigned HashBits>
inline uint32_t TLongestMatchFinder::GramHash(const uint8_t* Gram) {
  // Fibonacci hashing of the gram's bytes, a second word mixed in for grams
  // longer than one load.
  uint64_t key = FirstBytes(Load64(Gram), Length);
  if constexpr (Length > 8) key = key * 0xC2B2AE3D27D4EB4Full ^ FirstBytes(Load64(Gram + 8), Length - 8);
  return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - HashBits));
}

void TLongestMatchFinder::Begin(std::span<const uint8_t> Data) {
  FLength = FInput.Assign(Data.data(), Data.size());
  FRunDistance = 0;
  FRunEnd = 0;
  FGuess = 0;
  // The heads are cleared when a search first needs them.
  FShort = {0, false};
  FLong = {0, false};
}

template <std::size_t Level>
inline void TLongestMatchFinder::EnterAt(std::size_t Q) {
  auto& chains = Chains<Level>();
  const uint32_t hash = GramHash<GramLengths[Level], HashBitsOf(Level)>(FInput.Bytes + Base + Q);
  chains.Prev[Q % LinkSize] = chains.Head[hash];
  chains.Head[hash] = static_cast<uint16_t>(Q + 1);
}

template <std::size_t... Level>
inline void TLongestMatchFinder::EnterUpTo(TGroup& Group, std::size_t Pos, std::size_t Searched,
                                           std::index_sequence<Level...>) {
  if (!Group.Cleared) {
    (std::memset(Chains<Level>().Head, 0, sizeof Chains<Level>().Head), ...);
    Group.Cleared = true;
  }
  // Positions farther back than the window reaches from Searched are left
  // out, and a gram must lie within the data: every level's does before
  // allEnd.
  constexpr unsigned longest = std::max({GramLengths[Level]...});
  std::size_t q = std::max(Group.Entered, Searched > WindowSize ? Searched - WindowSize : 0);
  const std::size_t allEnd = std::min(Pos, FLength + 1 > longest ? FLength + 1 - longest : 0);
  for (; q < allEnd; ++q) (EnterAt<Level>(q), ...);
  for (; q < Pos; ++q) ((q + GramLengths[Level] <= FLength ? EnterAt<Level>(q) : void()), ...);
  Group.Entered = std::max(Group.Entered, Pos);
}

template <std::size_t Level>
[[gnu::always_inline]] inline void TLongestMatchFinder::WalkChain(std::size_t Pos, unsigned Limit, TMatch& Best) {
  constexpr unsigned length = GramLengths[Level];
  const uint8_t* here = FInput.Bytes + Base + Pos;
  // The gram that a match of Best.Length + 1 bytes ends with.
  const std::size_t offset = Best.Length + 1 - length;
  const std::size_t gramPos = Pos + offset;
  const std::size_t low = gramPos - std::min(Pos, WindowSize);
  const auto& chains = Chains<Level>();
  std::size_t q = chains.Head[GramHash<length, HashBitsOf(Level)>(here + offset)];
  // Grams entered ahead of this one come first in the chain.
  while (q > gramPos) q = chains.Prev[(q - 1) % LinkSize];
  // Best.Length only grows: a candidate must beat it. The best is kept by
  // selection, not by a branch, since whether a candidate beats it is a
  // coin toss in repetitive data.
  unsigned bestLength = Best.Length;
  unsigned bestDistance = Best.Distance;
  for (; q > low; q = chains.Prev[(q - 1) % LinkSize]) {
    const auto distance = static_cast<unsigned>(gramPos - (q - 1));
    const unsigned found = CommonLength(here, here - distance, Limit);
    const bool longer = found > bestLength;
    bestLength = longer ? found : bestLength;
    bestDistance = longer ? distance : bestDistance;
    if (found == Limit) break;  // nothing can be longer
  }
  Best = {bestLength, bestDistance};
}

TLongestMatchFinder::TMatch TLongestMatchFinder::At(std::size_t Pos) {
  const unsigned limit = static_cast<unsigned>(std::min<std::size_t>(MaxMatch, FLength - Pos));
  if (limit < MinMatch) return {0, 0};

  const unsigned known = Carried(Pos, limit);
  if (known == limit) return {limit, FRunDistance};
  const TMatch longer = Search(Pos, std::max(MinMatch, known + 1), limit, FGuess);
  if (longer.Length > 0) {
    FGuess = longer.Length - 1;
    FRunDistance = longer.Distance;
    FRunEnd = Pos + longer.Length;
    return longer;
  }
  if (known >= MinMatch) return {known, FRunDistance};
  return {0, 0};
}

TLongestMatchFinder::TMatch TLongestMatchFinder::AnyAtAfterSearch(std::size_t Pos) {
  const unsigned limit = static_cast<unsigned>(std::min<std::size_t>(MaxMatch, FLength - Pos));
  if (limit < MinMatch) return {0, 0};
  unsigned known = Carried(Pos, limit);
  if (known < MinMatch) {
    // The first match of MinMatch bytes found, carried on from here.
    const TMatch first = Search(Pos, MinMatch, MinMatch, MinMatch);
    if (first.Length == 0) return {0, 0};
    FRunDistance = first.Distance;
    FRunEnd = Pos + MinMatch;
    known = Carried(Pos, limit);
  }
  return {known, FRunDistance};
}

std::size_t TLongestMatchFinder::RunEnd() {
  // Eight bytes at a time where the run is long; the loads may read into the
  // slack behind the data, which the cut at FLength discards.
  const uint8_t* data = FInput.Bytes + Base;
  while (FRunEnd < FLength) {
    const uint8_t* next = data + FRunEnd;
    const uint64_t difference = Load64(next) ^ Load64(next - FRunDistance);
    if (difference != 0) {
      FRunEnd = std::min(FRunEnd + FirstDifference(difference), FLength);
      break;
    }
    FRunEnd = std::min(FRunEnd + 8, FLength);
  }
  return FRunEnd;
}

template <std::size_t... Level>
[[gnu::always_inline]] inline void TLongestMatchFinder::WalkLevel(std::size_t Which, std::size_t Pos, unsigned Limit,
                                                                TMatch& Best, std::index_sequence<Level...>) {
  // One walk for each level, each with its gram length fixed.
  static_cast<void>(((Which == Level && (WalkChain<Level>(Pos, Limit, Best), true)) || ...));
}

[[gnu::always_inline]] inline TLongestMatchFinder::TMatch TLongestMatchFinder::Search(std::size_t Pos, unsigned Least,
                                                                                     unsigned Limit, unsigned Guess) {
  const uint8_t* here = FInput.Bytes + Base + Pos;
  // Best.Length + 1 is the least length still wanted.
  TMatch best{Least - 1, 0};

  // Distances into the zero bytes, Pos + 1 to 4096. With z zero bytes at
  // Pos, those reaching the data within z bytes are compared; every other
  // one matches exactly z.
  if (Pos < WindowSize) {
    const unsigned zeros = CommonLength(here, FInput.Bytes, Limit);
    if (zeros > 0) {
      const bool full = MeasureZeroRunDistances(Pos, zeros, WindowSize, [&](std::size_t d) {
        const unsigned found = CommonLength(here, here - d, Limit);
        if (found <= best.Length) return false;
        best = {found, static_cast<unsigned>(d)};
        return found == Limit;
      });
      if (full) return best;
      if (Pos + zeros < WindowSize && zeros > best.Length) best = {zeros, static_cast<unsigned>(WindowSize)};
    }
  }

  // Distances into the data, 1 to min(Pos, 4096): first the matches of at
  // least the guessed length, rounded down to a gram's (the same chain finds
  // more of them), then a level lower each time none is found, down to the
  // least length wanted.
  if (Pos > 0) {
    const unsigned want = best.Length + 1;
    unsigned least = std::max(want, GramLengths[LevelFor[std::max(want, Guess)]]);
    // The chains up to the farthest gram a walk here may need.
    const std::size_t enterEnd = Pos + Limit - MinMatch;
    for (;;) {
      TMatch probe{least - 1, 0};
      const std::size_t level = LevelFor[least];
      if (level == 0) {
        EnterUpTo(FShort, enterEnd, Pos, TShortLevels());
      } else {
        EnterUpTo(FLong, enterEnd, Pos, TLongLevels());
      }
      WalkLevel(level, Pos, Limit, probe, std::make_index_sequence<Levels>());
      if (probe.Distance != 0) {
        best = probe;
        break;
      }
      if (least == want) break;
      least = level == 0 ? want : std::max<unsigned>(want, GramLengths[level - 1]);
    }
  }
  if (best.Distance == 0) return {0, 0};
  return best;
}
