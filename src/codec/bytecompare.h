// Comparing bytes eight at a time, for the match searches: how many leading
// bytes two places share. Callers keep LoadSlack bytes readable behind what
// they compare (see paddedinput.h).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace bytecompare {

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Index of the first differing byte, given the XOR of two loaded words: 8
// when they are equal (a zero word has 64 leading and trailing zero bits).
inline unsigned FirstDifference(uint64_t x) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<unsigned>(std::countr_zero(x)) / 8;
  } else {
    return static_cast<unsigned>(std::countl_zero(x)) / 8;
  }
}

// How many leading bytes a and b share, at most Limit (at most 24), in 8-byte
// steps: the loads may read up to 23 bytes past Limit from either place.
inline unsigned CommonLength(const uint8_t* a, const uint8_t* b, unsigned Limit) {
  for (unsigned i = 0; i < Limit; i += 8) {
    const uint64_t x = Load64(a + i) ^ Load64(b + i);
    if (x != 0) return std::min(i + FirstDifference(x), Limit);
  }
  return Limit;
}

// The same, with three 8-byte compares and arithmetic in place of branches,
// for repetitive data, where the first difference lies is anyone's guess.
// Reads 24 bytes from both.
inline unsigned CommonLengthBranchless(const uint8_t* a, const uint8_t* b, unsigned Limit) {
  const unsigned l0 = FirstDifference(Load64(a) ^ Load64(b));
  const unsigned l1 = FirstDifference(Load64(a + 8) ^ Load64(b + 8));
  const unsigned l2 = FirstDifference(Load64(a + 16) ^ Load64(b + 16));
  // Each word counts only when all the words before it are equal.
  const unsigned all0 = 0u - static_cast<unsigned>(l0 == 8);
  const unsigned all1 = all0 & (0u - static_cast<unsigned>(l1 == 8));
  const unsigned length = l0 + (all0 & l1) + (all1 & l2);
  return std::min(length, Limit);
}

}  // namespace bytecompare
