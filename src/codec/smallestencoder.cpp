// The optimal parse behind CompressSmallest.
//
// Why a shortest path over positions is exact. What the window holds before
// input index p does not depend on how the bytes before p were encoded, so
// the references possible at p depend on p alone. If the longest match at p
// has L bytes, its first l bytes are a match for every l from 3 to L (the
// decoder copies a byte at a time). So with m(p) the longest match at p, cut
// at the end of the data, the items from p are the literal (9 bits) and the
// references of 3 to m(p) bytes (17 bits each), and the cheapest cover of
// the data, counted in bits, is the smallest stream; ceil(bits / 8) only
// rounds it.
//
// The cheapest cost of reaching each position is settled in ascending order,
// keeping the last item of a path that costs that much, then the path is
// traced back from the end along those items.
//
// Where the longest match is not needed. If cost(p + 1) <= cost(p), a
// reference of L >= 4 bytes from p is never needed: the one of L - 1 bytes
// from p + 1 (m(p + 1) >= m(p) - 1) reaches the same position at no more
// cost. Only the 3-byte reference from p, which reaches p + 3, counts there,
// so such a position asks the finder only whether it has a match at all,
// and its reference is taken directly when p + 3 is settled, never queued.
// Exact: of the cheapest last items into a position, take the one that
// starts latest, at s; were s such a position and the item 4 bytes or
// longer, the item from s + 1 would be as cheap and start later. Both costs
// are final when the parse reaches p. In repetitive data most positions are
// of this kind: inside a cheap reference the cost stays flat.
//
// Long repeats. Where every position from i - 18 to e - 18 has a match of 18
// bytes, each item from there on can be a literal or any reference, so for j
// from i to e - 17 the cost is min over p in [i - 18, i - 1] (the last item
// boundary before i) of cost(p) + Cover(j - p), and from i + 35 on, where
// every j - p is 18 or more, cost(j) = cost(j - 18) + 17. Such a stretch
// (zero bytes, a short pattern repeated) is filled in at a few operations a
// position, without a search or a queue.
#include "codec/smallestencoder.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "codec/longestmatch.h"
#include "codec/streamwords.h"
#include "codec/ucompressor.h"

namespace {

constexpr uint32_t LiteralBits = 1 + 8;
constexpr uint32_t ReferenceBits = 1 + 16;
constexpr uint32_t Unreached = std::numeric_limits<uint32_t>::max();

// A stretch of matches of MaxMatch is filled in only when it is at least
// this long; shorter ones are settled position by position.
constexpr std::size_t MinFilledStretch = 64;

// Positions from the first boundary candidate to where cost(j) =
// cost(j - MaxMatch) + ReferenceBits holds: 2 * MaxMatch - 1.
constexpr std::size_t FillStart = 2 * MaxMatch - 1;

// The fewest bits covering Length bytes when every position can start a
// literal or a reference of any length.
uint32_t Cover(std::size_t Length) {
  const auto references = static_cast<uint32_t>(Length / MaxMatch);
  switch (Length % MaxMatch) {
    case 0: return references * ReferenceBits;
    case 1: return references * ReferenceBits + LiteralBits;
    // Two literals, unless one more reference can share the bytes.
    case 2: return references == 0 ? 2 * LiteralBits : (references + 1) * ReferenceBits;
    default: return (references + 1) * ReferenceBits;
  }
}

// The working storage of CompressSmallest: static, like the codec's ring
// window, so that a call touches no fresh memory.
struct TWorkspace {
  TLongestMatchFinder Finder;
  uint32_t Cost[MaxUnpackedSize + 1];  // fewest bits reaching each position
  uint8_t Item[MaxUnpackedSize];       // the longest match at each position; then the path's items
  uint16_t Distance[MaxUnpackedSize];  // the distance of that match
  uint8_t Last[MaxUnpackedSize + 1];   // the length of the last item reaching each position; 0 in a filled stretch
};

TWorkspace Work;

class TParse {
 public:
  TParse(std::span<const uint8_t> Data, TWorkspace& Space)
      : FData(Data), FLength(Data.size()), FFinder(Space.Finder), FCost(Space.Cost), FItem(Space.Item),
        FDistance(Space.Distance), FLast(Space.Last) {
    FFinder.Begin(Data);
  }

  // Costs every position, then keeps in FItem, at the first position of each
  // item of a cheapest path, its length (1 for a literal).
  void Run() {
    FCost[0] = 0;
    // No reference reaches positions 1 and 2.
    for (std::size_t j = 1; j < MinMatch && j <= FLength; ++j) FCost[j] = FCost[j - 1] + LiteralBits;
    std::size_t full = 0;  // positions just before i with a match of MaxMatch
    // The cost settled last, kept at hand: every position's cost needs the
    // one before it, and a round trip through memory would hold up each step.
    uint32_t settled = FCost[std::min<std::size_t>(MinMatch - 1, FLength)];
    for (std::size_t i = 0; i < FLength;) {
      i = SettleWhileFlat(i, full, settled);
      if (i >= FLength) break;
      const bool redundant = Redundant(i);
      const TLongestMatchFinder::TMatch match = redundant ? FFinder.AnyAt(i) : FFinder.At(i);
      Keep(i, match);
      if (match.Length == MaxMatch && full >= MaxMatch) {
        const std::size_t end = FFinder.RunEnd();
        // Positions up to end - 18 have a match of MaxMatch: their costs
        // are filled in, and the parse resumes at end - 17.
        const std::size_t resume = end - (MaxMatch - 1);
        if (resume >= i + MinFilledStretch) {
          FillStretch(i, resume, match.Distance);
          Resume(resume);
          i = resume;
          settled = FCost[std::min(resume + MinMatch - 1, FLength)];
          continue;
        }
      }
      full = match.Length == MaxMatch ? full + 1 : 0;
      if (!redundant) Offer(i);
      if (i + MinMatch <= FLength) settled = Settle(i + MinMatch, settled);
      ++i;
    }
    TraceBack();
  }

  // The items of the path as a stream.
  std::vector<uint8_t> Stream() const {
    std::vector<uint8_t> out;
    out.reserve(WorstCaseStreamLength(FLength));
    const auto put = [&out](uint8_t Byte) { out.push_back(Byte); };
    PutWord(static_cast<uint16_t>(FLength), put);
    std::size_t flagPos = 0;
    unsigned bit = FlagBitsPerByte;  // the next flag bit's place in the flag byte at flagPos
    for (std::size_t i = 0; i < FLength;) {
      if (bit == FlagBitsPerByte) {
        flagPos = out.size();
        out.push_back(0);
        bit = 0;
      }
      const unsigned length = FItem[i];
      if (length == 1) {
        out[flagPos] = static_cast<uint8_t>(out[flagPos] | 1u << bit);
        out.push_back(FData[i]);
      } else {
        // Distance D back from write position i is the slot (i - D) mod 4096.
        const auto slot = static_cast<unsigned>((i + WindowSize - FDistance[i]) & WindowMask);
        PutWord(ReferenceWord(slot, length - MinMatch), put);
      }
      ++bit;
      i += length;
    }
    return out;
  }

 private:
  // Whether references from Pos longer than MinMatch are never needed (see
  // the top of the file). Both costs are final once the parse reaches Pos.
  bool Redundant(std::size_t Pos) const { return FCost[Pos + 1] <= FCost[Pos]; }

  void Keep(std::size_t Pos, const TLongestMatchFinder::TMatch& Match) {
    FItem[Pos] = static_cast<uint8_t>(Match.Length);
    FDistance[Pos] = static_cast<uint16_t>(Match.Distance);
  }

  // The cheapest reference reaching a position comes from an earlier one p
  // with p + 3 <= j <= p + m(p). Only positions with their longest match are
  // offered, and since m(p + 1) >= m(p) - 1, the last position a reference
  // from p reaches, p + m(p), never decreases with p; so the offers still in
  // reach form a queue: each new one drives out those before it that cost as
  // much or more (they expire no later), the oldest expire first, and the
  // cheapest is at the front.
  struct TOffer {
    uint32_t Cost;    // bits up to the end of the reference
    std::size_t End;  // the last position it reaches
    std::size_t Pos;  // where it starts
  };
  // Behind the newest offer: one that never expires and never wins, so that
  // the front is always an offer to compare with.
  static constexpr TOffer Sentinel{Unreached, std::numeric_limits<std::size_t>::max(), 0};
  static constexpr std::size_t QueueSize = 32;  // more than the MaxMatch - MinMatch + 1 live offers
  static_assert(QueueSize > MaxMatch - MinMatch + 1 && (QueueSize & (QueueSize - 1)) == 0);

  // Enters the references from Pos; FCost[Pos] is final.
  void Offer(std::size_t Pos) {
    if (FItem[Pos] < MinMatch) return;
    const TOffer offer{FCost[Pos] + ReferenceBits, Pos + FItem[Pos], Pos};
    while (FQueueEnd != FQueueStart && FQueue[(FQueueEnd - 1) % QueueSize].Cost >= offer.Cost) --FQueueEnd;
    FQueue[FQueueEnd++ % QueueSize] = offer;
    FQueue[FQueueEnd % QueueSize] = Sentinel;
  }

  // The common case of Run, on its own: from Pos on, positions whose cost
  // does not rise, away from the end of the data and outside a stretch to
  // fill in. The three costs before the one being settled and the queue's
  // front are kept at hand: no offer is entered here, so the front changes
  // only as offers expire. Returns the first position it leaves to Run.
  std::size_t SettleWhileFlat(std::size_t Pos, std::size_t& Full, uint32_t& Settled) {
    if (Pos + MaxMatch > FLength) return Pos;
    uint32_t cost0 = FCost[Pos];  // the costs of Pos, Pos + 1 and Pos + 2
    uint32_t cost1 = FCost[Pos + 1];
    uint32_t cost2 = Settled;
    TOffer front = FQueue[FQueueStart % QueueSize];
    std::size_t i = Pos;
    for (; i + MaxMatch <= FLength && cost1 <= cost0; ++i) {
      const TLongestMatchFinder::TMatch match = FFinder.AnyAt(i);
      if (match.Length == MaxMatch && Full >= MaxMatch) break;
      Keep(i, match);
      Full = match.Length == MaxMatch ? Full + 1 : 0;
      const std::size_t j = i + MinMatch;
      while (front.End < j) front = FQueue[++FQueueStart % QueueSize];
      const uint32_t shortest = match.Length >= MinMatch ? cost0 + ReferenceBits : Unreached;
      const uint32_t cost = Choose(j, cost2, shortest, front);
      cost0 = cost1;
      cost1 = cost2;
      cost2 = cost;
    }
    Settled = cost2;
    return i;
  }

  // The final cost of position j, once the matches up to j - 3 are known.
  // Previous is the cost of j - 1.
  uint32_t Settle(std::size_t j, uint32_t Previous) {
    while (FQueue[FQueueStart % QueueSize].End < j) ++FQueueStart;
    const uint32_t shortest = FItem[j - MinMatch] >= MinMatch ? FCost[j - MinMatch] + ReferenceBits : Unreached;
    return Choose(j, Previous, shortest, FQueue[FQueueStart % QueueSize]);
  }

  // Keeps the cost of position j and the last item of a path that costs that
  // much: a literal after j - 1 (which costs Previous), the 3-byte reference
  // from j - 3 (Shortest, Unreached without one), or Front, the cheapest
  // offer still in reach.
  [[gnu::always_inline]] uint32_t Choose(std::size_t j, uint32_t Previous, uint32_t Shortest, const TOffer& Front) {
    // Selections rather than branches: which item wins varies from one
    // position to the next.
    const uint32_t literal = Previous + LiteralBits;
    const bool viaShortest = Shortest < literal;
    uint32_t cost = viaShortest ? Shortest : literal;
    std::size_t last = viaShortest ? MinMatch : 1;
    const bool viaFront = Front.Cost < cost;
    cost = viaFront ? Front.Cost : cost;
    last = viaFront ? j - Front.Pos : last;
    FCost[j] = cost;
    FLast[j] = static_cast<uint8_t>(last);
    return cost;
  }

  // After a filled stretch ending at Pos - 1: the offers of the 18 positions
  // before Pos, and the costs that the skipped steps would have settled.
  void Resume(std::size_t Pos) {
    FQueueStart = FQueueEnd = 0;
    FQueue[0] = Sentinel;
    for (std::size_t p = Pos - MaxMatch; p + MinMatch < Pos; ++p) Offer(p);
    for (std::size_t j = Pos; j < Pos + MinMatch; ++j) {
      Offer(j - MinMatch);
      Settle(j, FCost[j - 1]);
    }
  }

  // Every position from From - 18 to End - 1 has a match of MaxMatch (at
  // Distance from From on), and the costs below From are final. Fills in
  // the costs from From to End - 1 by the stretch's rule and keeps the
  // matches from From + 1 to End - 1.
  void FillStretch(std::size_t From, std::size_t End, unsigned Distance) {
    const std::size_t formulaEnd = std::min(End, From + FillStart);
    for (std::size_t j = From; j < formulaEnd; ++j) {
      uint32_t best = Unreached;
      for (std::size_t p = From - MaxMatch; p < From; ++p) best = std::min(best, FCost[p] + Cover(j - p));
      FCost[j] = best;
    }
    for (std::size_t j = formulaEnd; j < End; ++j) FCost[j] = FCost[j - MaxMatch] + ReferenceBits;
    std::fill(FLast + From, FLast + End, uint8_t{0});
    for (std::size_t j = From + 1; j < End; ++j) Keep(j, {MaxMatch, Distance});
  }

  // From the end back to 0: at each item's end, the item Settle kept, or
  // in a filled stretch one whose cost accounts for the cost there.
  // Overwrites FItem at the item's first position only, which no later step
  // reads.
  void TraceBack() {
    for (std::size_t j = FLength; j > 0;) {
      const unsigned length = j < MinMatch ? 1 : FLast[j] != 0 ? FLast[j] : StretchItem(j);
      j -= length;
      FItem[j] = static_cast<uint8_t>(length);
    }
  }

  // An item ending at j whose cost accounts for the cost there.
  unsigned StretchItem(std::size_t j) const {
    if (FCost[j - 1] + LiteralBits == FCost[j]) return 1;
    unsigned length = MaxMatch;
    while (length >= MinMatch &&
           (length > j || FItem[j - length] < length || FCost[j - length] + ReferenceBits != FCost[j])) {
      --length;
    }
    // Some item accounts for every final cost; anything else is a fault
    // here, never a stream to hand out.
    if (length < MinMatch) throw std::logic_error("smallest stream: no item accounts for a cost");
    return length;
  }

  std::span<const uint8_t> FData;
  std::size_t FLength;
  TLongestMatchFinder& FFinder;
  uint32_t* FCost;
  uint8_t* FItem;
  uint16_t* FDistance;
  uint8_t* FLast;
  TOffer FQueue[QueueSize] = {Sentinel};
  std::size_t FQueueStart = 0;  // the front (oldest) offer, counted without wrapping
  std::size_t FQueueEnd = 0;    // one past the back (newest) offer
};

}  // namespace

std::vector<uint8_t> CompressSmallest(std::span<const uint8_t> Data) {
  if (Data.size() > MaxUnpackedSize) throw std::length_error("data longer than a stream can describe");
  TParse parse(Data, Work);
  parse.Run();
  return parse.Stream();
}
