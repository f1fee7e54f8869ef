// The exact fast match search; the reasoning is in matchfinder.h.
#include "codec/matchfinder.h"

#include <algorithm>
#include <bit>
#include <cstring>

using bytecompare::CommonLength;
using bytecompare::Load64;

void TFastMatchFinder::Begin(const uint8_t* Src, std::size_t Len) {
  const std::size_t taken = FInput.Assign(Src, Len);
  FEnd = Base + taken;
  const unsigned hashBits = std::clamp(static_cast<unsigned>(std::bit_width(taken / 2)), MinHashBits, MaxHashBits);
  FHashMask = (uint32_t{1} << hashBits) - 1;
  FHeadsEmptied = false;
  // A position can begin a match of a prefix's length only if the prefix
  // lies within the input.
  FShortLimit = FEnd - ShortPrefix + 1;
  FMidLimit = FEnd - MidPrefix + 1;
  FLongLimit = FEnd - LongPrefix + 1;
  FEntered = Base;
  FRepeatDistance = 0;
  FLongKept = false;
  FPastLongOwed = 0;
  FPastLongPos = Base;
}

void TFastMatchFinder::EmptyHeads() {
  // Only the heads are emptied (a position's link is written when it is
  // entered), and only as many as this input uses; by memset, as a loop
  // would be instrumented step by step in the fuzzers' build.
  const std::size_t bytes = (std::size_t{FHashMask} + 1) * sizeof(uint16_t);
  std::memset(FShort.Head, 0, bytes);
  std::memset(FMid.Head, 0, bytes);
  FHeadsEmptied = true;
}

void TFastMatchFinder::StartLongChains(std::size_t Pos) {
  std::memset(FLong.Head, 0, (std::size_t{FHashMask} + 1) * sizeof(uint16_t));
  const std::size_t end = std::min(FEntered, FLongLimit);
  for (std::size_t q = std::max(Pos - MaxDistance, Base); q < end; ++q) {
    Link(FLong, LongHash(Load64(FInput.Bytes + q)), q);
  }
  FLongKept = true;
}

// Inlined into its one caller: text calls it after every reference.
[[gnu::always_inline]] inline void TFastMatchFinder::EnterUpTo(std::size_t Pos) {
  // Positions farther back than the window can reach are left out.
  std::size_t q = std::max(FEntered, Pos - MaxDistance);
  if (FLongKept) {
    for (const std::size_t end = std::min(Pos, FLongLimit); q < end; ++q) Enter(q);
  }
  for (const std::size_t end = std::min(Pos, FMidLimit); q < end; ++q) {
    const uint64_t word = Load64(FInput.Bytes + q);
    Link(FShort, ShortHash(word), q);
    Link(FMid, MidHash(word), q);
  }
  for (const std::size_t end = std::min(Pos, FShortLimit); q < end; ++q) {
    Link(FShort, ShortHash(Load64(FInput.Bytes + q)), q);
  }
  FEntered = Pos;
}

TReference TFastMatchFinder::FindAnywhere(std::size_t Pos, unsigned Lookahead) {
  // Find has seen to Lookahead >= MinMatch.
  const std::size_t p = Base + Pos;  // the lookahead's place in FInput.Bytes
  const uint8_t* here = FInput.Bytes + p;
  const auto result = [Pos](std::size_t Distance, unsigned Length) {
    return TReference{static_cast<uint16_t>((Pos - Distance) & WindowMask), static_cast<uint8_t>(Length)};
  };

  // D = 4096, the slot at the write position, is taken first.
  const unsigned farLength = CommonLength(here, here - WindowSize, Lookahead);
  if (farLength == MaxMatch) return result(WindowSize, MaxMatch);

  // At the end of the input the lookahead falls short of MaxMatch: then no
  // match ends the search early, and a tie goes to the largest distance. If
  // D = 4095 matches the whole lookahead, nothing can beat it.
  if (Lookahead < MaxMatch && CommonLength(here, here - MaxDistance, Lookahead) == Lookahead) {
    return result(MaxDistance, Lookahead);
  }

  // Data repeating at a short distance: after a full-length match at
  // distance r, try distances 1 to r in turn, smallest first, before touching
  // the chains. The first full-length match among them is the result;
  // without one the search below decides.
  if (FRepeatDistance != 0) {
    for (std::size_t d = 1; d <= FRepeatDistance; ++d) {
      if (CommonLength(here, here - d, Lookahead) == MaxMatch) {
        FRepeatDistance = d;
        return result(d, MaxMatch);
      }
    }
    FRepeatDistance = 0;
  }

  unsigned bestLength = 0;
  std::size_t bestDistance = 0;

  // Distances into the input: D from 1 to min(Pos, 4095), positions low to p - 1.
  const std::size_t low = std::max(p - MaxDistance, Base);
  if (p > low) {
    if (!FHeadsEmptied) EmptyHeads();
    // Mostly just the position before: the last item was a literal.
    if (FEntered + 1 == p && FEntered < FLongLimit) {
      Enter(FEntered);
      FEntered = p;
    } else if (FEntered < p) {
      EnterUpTo(p);
    }
    const uint64_t word = Load64(here);
    const uint32_t shortHash = ShortHash(word);
    // Nothing in reach shares even the short prefix's hash: no match (the
    // common case in data with few repeats).
    if (FShort.Head[shortHash] >= low - Offset) {
      // Below the long prefix (at most hash collisions were seen on its
      // chain), a match of the middle one has every candidate of its length
      // on the middle chain, and below that every candidate is on the short
      // chain; none is of full length.
      TMatch best{0, 0};       // the best below the long prefix, once walked
      bool belowLong = true;   // no candidate matches LongPrefix bytes
      bool midWalked = false;  // best is the middle chain's
      if (Lookahead >= LongPrefix) {
        bool full = false;
        if (!FLongKept) {
          // The middle chain holds every candidate of the long prefix too:
          // from the first of them on, compares of the whole lookahead
          // decide.
          best = WalkBelowLong<false, true>(FMid, MidHash(word), p, low, Lookahead);
          midWalked = true;
          if (best.Stop != 0) {
            // Half the positions passed since the last such walk are
            // taken off the candidates owed (entering them costs that much);
            // a walk that would take them past LongChainsAfter is cut short
            // for the long chains.
            const std::size_t passed = (p - FPastLongPos) / 2;
            FPastLongOwed = FPastLongOwed > passed ? FPastLongOwed - passed : 0;
            FPastLongPos = p;
            const std::size_t budget = LongChainsAfter - FPastLongOwed;
            std::size_t walked = 0;
            bestLength = best.Length;
            bestDistance = best.Distance;
            full = Walk(FMid, best.Stop, p, low, Lookahead, bestLength, bestDistance, walked, budget);
            belowLong = false;
            FPastLongOwed += walked;
            if (walked > budget) {
              StartLongChains(p);
              bestLength = 0;
              bestDistance = 0;
              midWalked = false;
            }
          }
        }
        if (FLongKept) {
          std::size_t walked = 0;
          full = Walk(FLong, FLong.Head[LongHash(word)], p, low, Lookahead, bestLength, bestDistance, walked,
                      NoBudget);
          belowLong = bestLength < LongPrefix;
        }
        if (full) {
          if (bestDistance <= MaxRepeatProbe) FRepeatDistance = bestDistance;
          return result(bestDistance, MaxMatch);
        }
      }
      if (belowLong) {
        const auto walk = [&](const TChain& Chain, uint32_t Hash) {
          return Lookahead >= LongPrefix ? WalkBelowLong<false>(Chain, Hash, p, low, Lookahead)
                                         : WalkBelowLong<true>(Chain, Hash, p, low, Lookahead);
        };
        if (!midWalked && Lookahead >= MidPrefix) best = walk(FMid, MidHash(word));
        if (best.Length < MidPrefix) best = walk(FShort, shortHash);
        bestLength = best.Length;
        bestDistance = best.Distance;
      }
    }
  }

  // Distances into the zero bytes: D from Pos + 1 to 4095, larger than all
  // of the above. With z zero bytes at the lookahead, those that reach the
  // input within z bytes are compared; every other one matches exactly z.
  if (Pos < MaxDistance) {
    const unsigned zeros = CommonLength(here, FInput.Bytes, Lookahead);
    if (zeros > 0) {
      const bool full = MeasureZeroRunDistances(Pos, zeros, MaxDistance, [&](std::size_t d) {
        const unsigned length = CommonLength(here, here - d, Lookahead);
        if (length < bestLength) return false;
        bestLength = length;
        bestDistance = d;
        return length == MaxMatch;
      });
      if (full) return result(bestDistance, MaxMatch);
      // These lie wholly in the zero bytes, and so does D = 4096 here: it
      // matched z too, so z is below MaxMatch and only the tie rule counts.
      if (Pos + zeros < MaxDistance && zeros >= bestLength) {
        bestLength = zeros;
        bestDistance = MaxDistance;  // the largest of them
      }
    }
  }

  // D = 4096 wins a tie with no one: it was taken first.
  if (farLength > bestLength) return result(WindowSize, farLength);
  return result(bestDistance, bestLength);
}
