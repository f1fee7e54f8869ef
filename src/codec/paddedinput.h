// The input of a match search as the distance view of matchfinder.h sees it:
// one window of zero bytes (the cleared ring window), the input, and slack
// for the 8-byte loads of a comparison near the end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/ucompressor.h"

struct TPaddedInput {
  // Zero bytes in front of the input: one window's worth.
  static constexpr std::size_t Base = WindowSize;
  // Bytes after the input that the 8-byte loads of a lookahead may touch:
  // three loads of MaxMatch bytes at most.
  static constexpr std::size_t LoadSlack = 24;
  static_assert(MaxMatch <= LoadSlack);

  // Copies Len bytes of Src (at most MaxUnpackedSize are taken) behind the
  // zero bytes and clears the slack after them; returns the bytes taken.
  std::size_t Assign(const uint8_t* Src, std::size_t Len) {
    Len = std::min(Len, MaxUnpackedSize);
    if (Len > 0) std::memcpy(Bytes + Base, Src, Len);
    // What the loads read there is cut off, but keep it defined.
    std::memset(Bytes + Base + Len, 0, LoadSlack);
    return Len;
  }

  uint8_t Bytes[Base + MaxUnpackedSize + LoadSlack] = {};  // zero bytes, the input, slack
};

// The distances from the lookahead at input index Pos into the zero bytes,
// Pos + 1 to Farthest, with Zeros zero bytes at the lookahead: those up to
// Pos + Zeros reach the input within the run and are handed to Measure in
// ascending order, until it returns true (then so does this); every other
// one matches exactly Zeros bytes, and there are some when Pos + Zeros is
// below Farthest.
template <class TMeasure>
bool MeasureZeroRunDistances(std::size_t Pos, unsigned Zeros, std::size_t Farthest, TMeasure&& Measure) {
  const std::size_t reach = std::min<std::size_t>(Pos + Zeros, Farthest);
  for (std::size_t d = Pos + 1; d <= reach; ++d) {
    if (Measure(d)) return true;
  }
  return false;
}
