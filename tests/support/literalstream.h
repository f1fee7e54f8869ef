// A stream of literals only: the size word, then a flag byte (one bit a
// literal) before every eight bytes. The greedy encoder never writes it for
// bytes that repeat, so an archive compressed again shows it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace romtest {

inline std::vector<uint8_t> LiteralStream(const std::vector<uint8_t>& Data) {
  std::vector<uint8_t> stream{static_cast<uint8_t>(Data.size()), static_cast<uint8_t>(Data.size() >> 8)};
  for (std::size_t i = 0; i < Data.size(); i += 8) {
    const std::size_t group = std::min<std::size_t>(8, Data.size() - i);
    stream.push_back(static_cast<uint8_t>((1u << group) - 1));
    stream.insert(stream.end(), Data.begin() + static_cast<std::ptrdiff_t>(i),
                  Data.begin() + static_cast<std::ptrdiff_t>(i + group));
  }
  return stream;
}

}  // namespace romtest
