// The references the match finders and the smallest stream are checked
// against: the longest match by trying every distance, with no index at all,
// and the cheapest cover of the data over those matches.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/ucompressor.h"

// The longest match at Pos (an index into the data) over distances 1..4096 in
// Padded, the data behind WindowSize zero bytes, cut at the end of the Length
// bytes of data; 0 when shorter than MinMatch.
inline unsigned PlainLongest(const std::vector<uint8_t>& Padded, std::size_t Pos, std::size_t Length) {
  const std::size_t limit = std::min<std::size_t>(MaxMatch, Length - Pos);
  // Every distance from Pos + limit on reads zero bytes only, so the first of
  // them stands for all the others.
  const std::size_t farthest = std::min(WindowSize, Pos + limit);
  std::size_t longest = 0;
  for (std::size_t d = 1; d <= farthest && longest < limit; ++d) {
    std::size_t length = 0;
    while (length < limit && Padded[WindowSize + Pos + length] == Padded[WindowSize + Pos + length - d]) ++length;
    longest = std::max(longest, length);
  }
  return longest >= MinMatch ? static_cast<unsigned>(longest) : 0;
}

// An item's bits: its flag bit, then a byte or a 16-bit reference.
inline constexpr std::size_t LiteralBits = 9;
inline constexpr std::size_t ReferenceBits = 17;

// The length of a stream whose items take Bits bits: the size word, then
// whole bytes.
inline std::size_t StreamLength(std::size_t Bits) { return 2 + (Bits + 7) / 8; }

// The fewest bits of items covering the data: a shortest path over its
// positions with a literal or any reference of 3 bytes up to the plain
// longest match at each.
inline std::size_t PlainFewestBits(const std::vector<uint8_t>& Data) {
  const std::size_t n = Data.size();
  std::vector<uint8_t> padded(WindowSize, 0x00);
  padded.insert(padded.end(), Data.begin(), Data.end());
  std::vector<std::size_t> bits(n + 1, SIZE_MAX);
  bits[0] = 0;
  for (std::size_t p = 0; p < n; ++p) {
    const std::size_t longest = PlainLongest(padded, p, n);
    bits[p + 1] = std::min(bits[p + 1], bits[p] + LiteralBits);
    for (std::size_t length = MinMatch; length <= longest; ++length) {
      bits[p + length] = std::min(bits[p + length], bits[p] + ReferenceBits);
    }
  }
  return bits[n];
}
