// Reproducible inputs for the codec tests and benchmarks. Every generator is
// seeded and uses its own small PRNG, so the bytes are the same on every
// platform and standard library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/testbytes.h"

namespace sample {

using testbytes::TBytes;

// SplitMix64: tiny, fast and with a fixed output sequence.
class TRandom {
 public:
  explicit TRandom(uint64_t Seed) : FState(Seed) {}
  uint64_t Next() {
    uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0..Bound-1 (Bound > 0); the slight bias of the modulo does not matter here.
  std::size_t Below(std::size_t Bound) { return static_cast<std::size_t>(Next() % Bound); }

 private:
  uint64_t FState;
};

// Uniform random bytes over the symbols 0..Alphabet-1 (1..256). Symbol 0 is
// the byte the cleared window holds, so small alphabets also exercise matches
// against it.
inline TBytes Random(std::size_t Len, unsigned Alphabet, uint64_t Seed) {
  TRandom rng(Seed);
  TBytes out(Len);
  for (auto& b : out) b = static_cast<uint8_t>(rng.Below(Alphabet));
  return out;
}

inline TBytes Filled(std::size_t Len, uint8_t Byte) { return TBytes(Len, Byte); }

// A random pattern of Period bytes repeated to Len bytes.
inline TBytes Periodic(std::size_t Len, std::size_t Period, uint64_t Seed) {
  const TBytes pattern = Random(Period, 256, Seed);
  TBytes out(Len);
  for (std::size_t i = 0; i < Len; ++i) out[i] = pattern[i % Period];
  return out;
}

// Runs of one byte, each 1 to MaxRun long, over a few byte values.
inline TBytes Runs(std::size_t Len, std::size_t MaxRun, uint64_t Seed) {
  TRandom rng(Seed);
  TBytes out;
  out.reserve(Len);
  while (out.size() < Len) {
    const auto value = static_cast<uint8_t>(rng.Below(4) * 0x41);  // 00 41 82 C3
    const std::size_t run = 1 + rng.Below(MaxRun);
    for (std::size_t i = 0; i < run && out.size() < Len; ++i) out.push_back(value);
  }
  return out;
}

// English-like text: sentences of common words, drawn with falling weights
// (the first words of the list most often), capitals, punctuation and line
// breaks.
inline TBytes Text(std::size_t Len, uint64_t Seed) {
  static constexpr std::array<std::string_view, 96> Words = {
      "the",    "of",     "and",   "to",      "a",       "in",     "is",      "it",     "you",
      "that",   "he",     "was",   "for",     "on",      "are",    "with",    "as",     "his",
      "they",   "be",     "at",    "one",     "have",    "this",   "from",    "or",     "had",
      "by",     "hot",    "word",  "but",     "what",    "some",   "we",      "can",    "out",
      "other",  "were",   "all",   "there",   "when",    "up",     "use",     "your",   "how",
      "said",   "an",     "each",  "she",     "which",   "do",     "their",   "time",   "if",
      "will",   "way",    "about", "many",    "then",    "them",   "write",   "would",  "like",
      "so",     "these",  "her",   "long",    "make",    "thing",  "see",     "him",    "two",
      "has",    "look",   "more",  "day",     "could",   "go",     "come",    "did",    "number",
      "sound",  "no",     "most",  "people",  "my",      "over",   "know",    "water",  "than",
      "call",   "first",  "who",   "may",     "down",    "side"};
  TRandom rng(Seed);
  TBytes out;
  out.reserve(Len + 16);
  bool sentenceStart = true;
  unsigned wordsInSentence = 0;
  while (out.size() < Len) {
    // Two draws, the smaller kept: early words come up far more often.
    const std::size_t a = rng.Below(Words.size());
    const std::size_t b = rng.Below(Words.size());
    const std::string_view word = Words[a < b ? a : b];
    for (std::size_t i = 0; i < word.size(); ++i) {
      char c = word[i];
      if (i == 0 && sentenceStart) c = static_cast<char>(c - 'a' + 'A');
      out.push_back(static_cast<uint8_t>(c));
    }
    sentenceStart = false;
    ++wordsInSentence;
    if (wordsInSentence >= 4 && rng.Below(8) == 0) {
      out.push_back('.');
      out.push_back(rng.Below(5) == 0 ? '\n' : ' ');
      sentenceStart = true;
      wordsInSentence = 0;
    } else if (rng.Below(12) == 0) {
      out.push_back(',');
      out.push_back(' ');
    } else {
      out.push_back(' ');
    }
  }
  out.resize(Len);
  return out;
}

// Pieces of every shape one after the other: text, random bytes, zero bytes,
// a run, two-symbol random bytes, a repeat of earlier text, periodic data.
inline TBytes Mixed(std::size_t Len, uint64_t Seed) {
  const std::size_t piece = Len / 7 + 1;
  TBytes out;
  out.reserve(Len + piece);
  auto append = [&out](const TBytes& Part) { out.insert(out.end(), Part.begin(), Part.end()); };
  const TBytes text = Text(piece, Seed);
  append(text);
  append(Random(piece, 256, Seed + 1));
  append(Filled(piece, 0x00));
  append(Filled(piece, 0x5A));
  append(Random(piece, 2, Seed + 2));
  append(text);
  append(Periodic(piece, 7, Seed + 3));
  out.resize(Len);
  return out;
}

// Bytes in which no two positions start the same 2-byte pair (a de Bruijn
// sequence of order 2 over all 256 byte values), so no 3-byte match exists and
// every item is a literal. Shifted so that it never holds 00 00 00 next to the
// cleared window. At most 65537 bytes.
inline TBytes WithoutMatches(std::size_t Len) {
  // Lyndon words of length 1 or 2 in lexicographic order: a, then every ab with b > a.
  TBytes out;
  out.reserve(65537);
  for (unsigned a = 0; a < 256; ++a) {
    out.push_back(static_cast<uint8_t>(a));
    for (unsigned b = a + 1; b < 256; ++b) {
      out.push_back(static_cast<uint8_t>(a));
      out.push_back(static_cast<uint8_t>(b));
    }
  }
  out.push_back(0);  // wraps around: the pair (255, 0) and then (0, 0)
  for (auto& b : out) b = static_cast<uint8_t>(b + 1);
  out.resize(Len);
  return out;
}

}  // namespace sample
