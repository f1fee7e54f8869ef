// Searching every archive of an image against a model that knows what each
// archive holds and compares at every offset: the same hits in the same
// order, for text, hexadecimal bytes with wildcards, a relative word and a
// table with multi-byte entries, on a small image with archives of every
// kind and on one of 6000 archives filling 16 MiB.
#include <gtest/gtest.h>

#include <random>

#include "codec/texttable.h"
#include "document/archiveedit.h"
#include "document/archivesearch.h"
#include "support/literalstream.h"
#include "support/romimagebuilder.h"

using namespace romtest;

namespace {


// An image and, per archive, the bytes a search should read.
struct TModelImage {
  TRomImage Rom;
  std::vector<std::vector<uint8_t>> Searched;  // as extraction writes them
  std::vector<std::vector<uint8_t>> Stored;    // the stored bytes, pad byte included
  std::vector<bool> SearchedStored;
};

// Bytes of a small alphabet, so that every pattern hits often, overlapping.
std::vector<uint8_t> Letters(std::mt19937& Random, std::size_t Length) {
  static constexpr uint8_t Alphabet[] = {'a', 'b', 'c', 'h', 't', 0x80, 0x81, 0x82};
  std::vector<uint8_t> bytes(Length);
  for (uint8_t& byte : bytes) byte = Alphabet[Random() % std::size(Alphabet)];
  return bytes;
}

// Count archives of about Size bytes each: compressed ones, raw ones (one
// padded, one whose first word would look compressed), a compressed one
// flagged raw, and last a stream that runs off the image end.
TModelImage MakeImage(std::size_t Count, std::size_t Size) {
  std::mt19937 random(34);
  TModelImage model;
  std::vector<TStoredArchive> archives;
  for (std::size_t k = 0; k + 1 < Count; ++k) {
    std::vector<uint8_t> data = Letters(random, Size / 2 + random() % Size);
    if (k % 4 == 1) {
      data[0] = 0;  // first word 0: not a stream
      data[1] = 0;
      const bool padded = data.size() % 2 == 1;
      std::vector<uint8_t> stored = data;
      if (padded) stored.push_back('t');  // a pad byte that can complete a hit
      archives.push_back({.Bytes = stored, .Padded = padded, .Raw = true});
      model.Searched.push_back(stored);
      model.SearchedStored.push_back(true);
    } else {
      // Flagged raw or not, a stream that looks compressed is searched unpacked.
      archives.push_back({.Bytes = LiteralStream(data), .Raw = k % 4 == 3});
      model.Searched.push_back(data);
      model.SearchedStored.push_back(false);
    }
    model.Stored.push_back(archives.back().Bytes);
  }
  // The last stream declares 0x100 bytes, but the image ends first.
  std::vector<uint8_t> cut = LiteralStream(Letters(random, 0x100));
  cut.resize(40);
  archives.push_back({.Bytes = cut});
  model.Searched.push_back(cut);
  model.Stored.push_back(cut);
  model.SearchedStored.push_back(true);
  model.Rom = Loaded(ImageWithArchives(archives, 0));
  return model;
}

struct TModelHit {
  uint16_t Archive;
  std::size_t Offset;
  bool Stored;
  uint8_t Base;
  friend bool operator==(const TModelHit&, const TModelHit&) = default;
};

// The encodings a search should find for each pattern, any byte as -1;
// a relative word is given by its letters' distances.
struct TSearchCase {
  const char* Name;
  TBytePattern::TMade (*Make)();
  std::vector<std::vector<int>> Encodings;  // empty: relative, by Word
  const char* Word = nullptr;
};

std::vector<TModelHit> ModelHits(const TModelImage& Model, const TSearchCase& Case, bool Stored) {
  std::vector<TModelHit> hits;
  for (std::size_t k = 0; k < Model.Searched.size(); ++k) {
    const std::vector<uint8_t>& bytes = Stored ? Model.Stored[k] : Model.Searched[k];
    for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
      if (Case.Word) {
        const std::string word = Case.Word;
        bool same = offset + word.size() <= bytes.size();
        for (std::size_t i = 1; same && i < word.size(); ++i)
          same = static_cast<uint8_t>(bytes[offset + i] - bytes[offset]) == static_cast<uint8_t>(word[i] - word[0]);
        if (same)
          hits.push_back({static_cast<uint16_t>(k), offset, Stored || Model.SearchedStored[k],
                          static_cast<uint8_t>(bytes[offset] - (word[0] - 'a'))});
        continue;
      }
      for (const std::vector<int>& encoding : Case.Encodings) {
        bool same = offset + encoding.size() <= bytes.size();
        for (std::size_t i = 0; same && i < encoding.size(); ++i)
          same = encoding[i] < 0 || encoding[i] == bytes[offset + i];
        if (same) {
          hits.push_back({static_cast<uint16_t>(k), offset, Stored || Model.SearchedStored[k], 0});
          break;
        }
      }
    }
  }
  return hits;
}

std::vector<TModelHit> SearchHits(const TModelImage& Model, const TBytePattern& Pattern, bool Stored) {
  std::vector<TModelHit> hits;
  const TSearchOutcome outcome = FindInArchives(Model.Rom, Pattern, Stored);
  EXPECT_FALSE(outcome.Cancelled);
  for (const TArchiveHit& hit : outcome.Hits) {
    hits.push_back({hit.Archive, hit.Offset, hit.Stored, hit.Base});
    const std::vector<uint8_t>& bytes = Stored ? Model.Stored[hit.Archive] : Model.Searched[hit.Archive];
    const std::size_t length = std::min(HitContextLength, bytes.size() - hit.Offset);
    EXPECT_EQ(hit.Context, std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(hit.Offset),
                                                bytes.begin() + static_cast<std::ptrdiff_t>(hit.Offset + length)));
  }
  return hits;
}

const TTextTable& Table() {
  // "th" is one code and also t then h; "a" two codes.
  static constexpr std::string_view file = "80=a\n61=a\n8182=th\n74=t\n68=h\n63=c\n";
  static const TTextTable table =
      TTextTable::Parse(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size())).Table;
  return table;
}

const TSearchCase Cases[] = {
    {"Text", [] { return TBytePattern::TMade{TBytePattern::OfBytes(Text("tac")), {}}; }, {{'t', 'a', 'c'}}},
    {"HexWithAnyByte", [] { return TBytePattern::OfHex("61 ?? 81"); }, {{0x61, -1, 0x81}}},
    {"HexAcrossThePad", [] { return TBytePattern::OfHex("62 74"); }, {{0x62, 0x74}}},
    {"Relative", [] { return TBytePattern::OfRelative("bca"); }, {}, "bca"},
    {"TableEveryEncoding",
     [] { return TBytePattern::OfTable(Table(), "tha"); },
     {{0x81, 0x82, 0x80}, {0x81, 0x82, 0x61}, {0x74, 0x68, 0x80}, {0x74, 0x68, 0x61}}},
};

class SearchModelTest : public ::testing::TestWithParam<TSearchCase> {};

TEST_P(SearchModelTest, FindsWhatTheModelFinds) {
  static const TModelImage small = MakeImage(24, 600);
  const TBytePattern::TMade made = GetParam().Make();
  ASSERT_TRUE(made.Pattern) << made.Problem;
  for (const bool stored : {false, true}) {
    const std::vector<TModelHit> expected = ModelHits(small, GetParam(), stored);
    EXPECT_GT(expected.size(), 10u);  // the fixture exercises the pattern
    EXPECT_EQ(SearchHits(small, *made.Pattern, stored), expected) << (stored ? "stored" : "extracted");
  }
}

TEST_P(SearchModelTest, FindsWhatTheModelFindsIn16MiB) {
  // 6000 archives of about 2.7 KiB, as the benchmark's image.
  static const TModelImage big = MakeImage(6000, 2450);
  ASSERT_GT(big.Rom.Size(), 15 * 1024 * 1024);
  const TBytePattern::TMade made = GetParam().Make();
  ASSERT_TRUE(made.Pattern) << made.Problem;
  EXPECT_EQ(SearchHits(big, *made.Pattern, false), ModelHits(big, GetParam(), false));
}

INSTANTIATE_TEST_SUITE_P(Patterns, SearchModelTest, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

class StopAtOnce : public IProgress {
 public:
  bool Continue(int64_t Done, int64_t) override { return Done < 3; }
};

TEST(ArchiveSearch, StopsWhenAskedWithTheHitsSoFar) {
  const TModelImage model = MakeImage(10, 300);
  StopAtOnce progress;
  const TSearchOutcome outcome = FindInArchives(model.Rom, TBytePattern::OfBytes(Text("a")), false, progress);
  EXPECT_TRUE(outcome.Cancelled);
  ASSERT_FALSE(outcome.Hits.empty());
  EXPECT_EQ(outcome.Hits.back().Archive, 2);
}

TEST(ArchiveEdit, OverwritesFromAnOffsetKeepingTheRest) {
  const TModelImage model = MakeImage(4, 40);
  const std::vector<uint8_t>& shown = model.Searched[0];
  std::vector<uint8_t> expected = shown;
  expected[2] = 'X';
  EXPECT_EQ(OverwrittenBytes(model.Rom, 0, 2, Text("X")), expected);
  // Past the end the bytes grow; beyond the end nothing is made up.
  expected = shown;
  expected.push_back('Y');
  EXPECT_EQ(OverwrittenBytes(model.Rom, 0, shown.size(), Text("Y")), expected);
  EXPECT_EQ(OverwrittenBytes(model.Rom, 0, shown.size() + 1, Text("Y")), std::nullopt);
  EXPECT_EQ(KeptEncoding(model.Rom, 0), TEncoding::Greedy);
  EXPECT_EQ(KeptEncoding(model.Rom, 1), TEncoding::Raw);
  EXPECT_TRUE(ShowsBytes(model.Rom, 0, shown));
  EXPECT_FALSE(ShowsBytes(model.Rom, 0, expected));
}

// Bytes as long as a padded archive's stored bytes lose their last byte only
// when it can be the pad byte: 0, or the archive's own pad byte in the image.
// Any other last byte is data, kept, as a folder pack keeps it.
TEST(ArchiveEdit, APaddedArchivesBytesLoseTheirLastOnlyWhenItCanBeThePadByte) {
  // Archive 1 is raw and padded: its stored bytes end with the pad byte 0xEE.
  const TRomImage rom = Loaded(ImageWithArchives({{.Bytes = LiteralStream(Text("abcde"))},
                                                  {.Bytes = Bytes({0, 0, 'a', 'b', 'c', 0xEE}), .Padded = true, .Raw = true}}));
  const struct {
    const char* Name;
    uint16_t Index;
    std::vector<uint8_t> Given, Data;
  } PadCases[] = {
      {"the image's pad byte", 1, Bytes({0, 0, 'a', 'X', 'c', 0xEE}), Bytes({0, 0, 'a', 'X', 'c'})},
      {"a zero", 1, Bytes({0, 0, 'a', 'X', 'c', 0}), Bytes({0, 0, 'a', 'X', 'c'})},
      {"any other last byte is data", 1, Bytes({0, 0, 'a', 'b', 'c', 'Q'}), Bytes({0, 0, 'a', 'b', 'c', 'Q'})},
      {"longer: the pad byte's place holds data", 1, Bytes({0, 0, 'a', 'X', 'c', 'Y', 'Z'}),
       Bytes({0, 0, 'a', 'X', 'c', 'Y', 'Z'})},
      // A stream's unpacked bytes have no pad byte.
      {"unpacked, same length", 0, Text("abcdX"), Text("abcdX")},
      {"unpacked, longer", 0, Text("abcdXY"), Text("abcdXY")},
  };
  for (const auto& Case : PadCases) EXPECT_EQ(DataToPutBack(rom, Case.Index, Case.Given), Case.Data) << Case.Name;
}

}  // namespace
