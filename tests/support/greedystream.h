// The greedy stream of some data, as Compress & Replace stores it: the
// fixture for archives that hold real streams.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/ucompressor.h"

namespace romtest {

inline std::vector<uint8_t> GreedyStream(const std::vector<uint8_t>& Data) {
  std::vector<uint8_t> Stream(WorstCaseStreamLength(Data.size()));
  TCompressor Compressor;
  Stream.resize(Compressor.Compress(Data.data(), Stream.data(), static_cast<uint16_t>(Data.size()), Stream.size()));
  return Stream;
}

}  // namespace romtest
