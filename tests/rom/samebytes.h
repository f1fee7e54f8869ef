// Whole images compared, reporting the first byte that differs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace romtest {

// The lengths are compared first because std::mismatch, given only the start of Expected, reads as
// many bytes from it as Actual has. Two empty images count as equal.
inline ::testing::AssertionResult SameBytes(const std::vector<uint8_t>& Actual, const std::vector<uint8_t>& Expected) {
  if (Actual.size() != Expected.size()) {
    return ::testing::AssertionFailure() << "length " << Actual.size() << ", expected " << Expected.size();
  }
  const auto Mismatch = std::mismatch(Actual.begin(), Actual.end(), Expected.begin());
  if (Mismatch.first == Actual.end()) return ::testing::AssertionSuccess();
  // The bytes are widened to int because a uint8_t would be streamed as a character.
  return ::testing::AssertionFailure() << std::hex << "byte at 0x" << (Mismatch.first - Actual.begin()) << " is 0x"
                                       << int{*Mismatch.first} << ", expected 0x" << int{*Mismatch.second};
}

}  // namespace romtest
