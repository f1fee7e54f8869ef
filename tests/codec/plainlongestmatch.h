// The reference the match finders are checked against: the longest match by
// trying every distance, with no index at all.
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
  std::size_t longest = 0;
  for (std::size_t d = 1; d <= WindowSize && longest < limit; ++d) {
    std::size_t length = 0;
    while (length < limit && Padded[WindowSize + Pos + length] == Padded[WindowSize + Pos + length - d]) ++length;
    longest = std::max(longest, length);
  }
  return longest >= MinMatch ? static_cast<unsigned>(longest) : 0;
}
