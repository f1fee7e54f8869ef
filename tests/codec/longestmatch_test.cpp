// The longest-match finder against a plain search over every distance, at
// every position, at positions reached by jumps, and with calls that ask
// only whether a match exists in between. Chains that were not needed for a
// while catch up when next searched, and the candidates at the far end of
// the window are the ones a catch-up can miss.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "codec/longestmatch.h"
#include "plainlongestmatch.h"
#include "sampledata.h"

namespace {

using sample::TBytes;

// Matches that a longer gram's chain must find at the far end of the
// window (4083 to 4096 bytes back, 8 to 18 bytes long), each where a
// 4-byte match from one byte before carries on, and each more than a window
// after the one before: in random bytes nothing else needs the longer grams
// between them, so their chains have the most to catch up. (The 4-byte
// match's source, a copy of the far bytes, matches them for 3 bytes only,
// which the shortest gram serves.)
TBytes WithFarMatches(TBytes Data, uint64_t Seed) {
  sample::TRandom rng(Seed);
  constexpr std::size_t NearDistance = 200;
  constexpr std::size_t NearLength = 4;
  for (std::size_t pos = WindowSize + 300; pos + MaxMatch < Data.size(); pos += WindowSize + 100 + rng.Below(200)) {
    const std::size_t distance = WindowSize - rng.Below(14);
    const std::size_t length = 8 + rng.Below(11);
    for (std::size_t i = 0; i < length; ++i) Data[pos + i] = Data[pos + i - distance];
    for (std::size_t i = 0; i < NearLength; ++i) Data[pos - 1 - NearDistance + i] = Data[pos - 1 + i];
  }
  return Data;
}

TEST(LongestMatch, EqualsThePlainSearchEverywhereAndAfterJumps) {
  const std::size_t n = 20000;
  const TBytes inputs[] = {
      WithFarMatches(sample::Random(n, 256, 1), 11), WithFarMatches(sample::Random(n, 2, 2), 12),
      WithFarMatches(sample::Text(n, 3), 13), sample::Runs(n, 40, 4), sample::Periodic(n, 7, 5),
  };
  auto finder = std::make_unique<TLongestMatchFinder>();
  for (std::size_t input = 0; input < std::size(inputs); ++input) {
    const TBytes& data = inputs[input];
    TBytes padded(WindowSize, 0x00);
    padded.insert(padded.end(), data.begin(), data.end());
    // Stepping 0: every position; 1: jumps of 1 to 2 * MaxMatch; 2: every
    // position, with AnyAt in place of At at one in two.
    for (unsigned stepping = 0; stepping < 3; ++stepping) {
      SCOPED_TRACE("input " + std::to_string(input) + ", stepping " + std::to_string(stepping));
      sample::TRandom rng(input * 3 + stepping);
      finder->Begin(data);
      for (std::size_t pos = 0; pos < n; pos += stepping == 1 ? 1 + rng.Below(2 * MaxMatch) : 1) {
        const std::size_t longest = PlainLongest(padded, pos, n);
        const bool any = stepping == 2 && rng.Below(2) == 0;
        const TLongestMatchFinder::TMatch match = any ? finder->AnyAt(pos) : finder->At(pos);
        if (any) {
          ASSERT_EQ(match.Length >= MinMatch, longest >= MinMatch) << "at " << pos;
          ASSERT_LE(match.Length, longest) << "at " << pos;
        } else {
          ASSERT_EQ(match.Length, longest) << "at " << pos;
        }
        // The distance found gives the length found.
        for (std::size_t i = 0; i < match.Length; ++i) {
          ASSERT_EQ(padded[WindowSize + pos + i], padded[WindowSize + pos + i - match.Distance]) << "at " << pos;
        }
      }
    }
  }
}

}  // namespace
