// Byte lists for the tests, the fuzz targets' models and their fixtures:
// the type, text as bytes, and the xorshift64 generator several fixtures
// draw reproducible bytes from.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace testbytes {

using TBytes = std::vector<uint8_t>;

// The characters of Chars as bytes, without a terminating zero.
inline TBytes Text(std::string_view Chars) { return TBytes(Chars.begin(), Chars.end()); }

// One step of xorshift64 (shifts 13, 7, 17): advances State and returns it.
inline uint64_t XorShift64(uint64_t& State) {
  State ^= State << 13;
  State ^= State >> 7;
  State ^= State << 17;
  return State;
}

}  // namespace testbytes
