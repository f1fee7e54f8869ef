// Text tables: the file form, longest matches both ways, end and line-break
// codes, raw bytes, and the problems with their places; the byte patterns a
// search uses, against a plain comparison at every offset.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "codec/bytepattern.h"
#include "codec/texttable.h"

namespace {

std::span<const uint8_t> AsBytes(std::string_view Text) {
  return {reinterpret_cast<const uint8_t*>(Text.data()), Text.size()};
}

TTextTable TableOf(std::string_view File) {
  TTableParse parse = TTextTable::Parse(AsBytes(File));
  EXPECT_FALSE(parse.Problem) << parse.Problem->Message;
  return std::move(parse.Table);
}

// A table with a multi-byte entry overlapping single ones, two sequences for
// one text, a name, an end code and a line-break code; a BOM and CR LF.
constexpr std::string_view SampleTable =
    "\xEF\xBB\xBF"
    "80=a\r\n"
    "81=b\r\n"
    "8081=ab!\n"
    "\n"
    "82=th\n"
    "83=t\n"
    "84=h\n"
    "90=<hero>\n"
    "A0= \n"
    "D2==\n"
    "91=b\n"
    "/00=<end>\n"
    "*01\n"
    "C3=\xC3\xA9\n";

TEST(TextTable, ReadsTheFileForm) {
  const TTextTable table = TableOf(SampleTable);
  ASSERT_EQ(table.Entries().size(), 13u);
  EXPECT_EQ(table.Entries()[0].Line, 1);
  EXPECT_EQ(table.Entries()[2].Bytes, (std::vector<uint8_t>{0x80, 0x81}));
  EXPECT_EQ(table.Entries()[7].Text, " ");   // trailing spaces are the text
  EXPECT_EQ(table.Entries()[8].Text, "=");   // the first '=' ends the bytes
  EXPECT_EQ(table.Entries()[10].Kind, TTableEntryKind::End);
  EXPECT_EQ(table.Entries()[11].Kind, TTableEntryKind::LineBreak);
  EXPECT_EQ(table.Entries()[11].Line, 13);
  EXPECT_TRUE(table.HasLineBreakCode());
}

TEST(TextTable, DecodesTheLongestBytesAndRawBytes) {
  const TTextTable table = TableOf(SampleTable);
  const std::vector<uint8_t> bytes{0x80, 0x81, 0x80, 0x82, 0xA0, 0x90, 0xD2, 0x7F, 0x00, 0x83, 0x01, 0x84};
  EXPECT_EQ(table.Decode(bytes), "ab!ath <hero>=<$7F><end>\nt\nh");
  // Only bytes that end with an end or line-break code end with a line break.
  EXPECT_EQ(table.Decode(std::vector<uint8_t>{0x81, 0x00}), "b<end>\n");
  EXPECT_EQ(table.Decode(std::vector<uint8_t>{0x81, 0x01}), "b\n");
}

TEST(TextTable, EncodesTheLongestTextTheFirstOfTwoAndRawBytes) {
  const TTextTable table = TableOf(SampleTable);
  const TTextTable::TEncoded encoded = table.Encode("ab!abth<hero><$7F>b<end>\nt\nh\xC3\xA9");
  ASSERT_FALSE(encoded.Problem);
  // "b" is 81, the first of 81 and 91; "th" one code, not "t" and "h".
  EXPECT_EQ(encoded.Bytes, (std::vector<uint8_t>{0x80, 0x81, 0x80, 0x81, 0x82, 0x90, 0x7F, 0x81, 0x00, 0x83, 0x01,
                                                 0x84, 0xC3}));
  // What decoding gives encodes back to the same bytes.
  const std::vector<uint8_t> bytes{0x80, 0x00, 0x7F, 0x90, 0x01, 0x01, 0x83};
  EXPECT_EQ(table.Encode(table.Decode(bytes)).Bytes, bytes);
}

TEST(TextTable, ScriptLosesOneFinalLineBreakAndReadsCrLf) {
  const TTextTable table = TableOf(SampleTable);
  EXPECT_EQ(EncodeScript(table, "a\r\nb\n").Bytes, (std::vector<uint8_t>{0x80, 0x01, 0x81}));
  EXPECT_EQ(EncodeScript(table, "a<end>\n").Bytes, (std::vector<uint8_t>{0x80, 0x00}));
  EXPECT_EQ(EncodeScript(table, "a\n\n").Bytes, (std::vector<uint8_t>{0x80, 0x01}));
}

struct TEncodeProblem {
  const char* Name;
  const char* Table;
  const char* Text;
  int Line, Column;
  const char* Message;
};

class EncodeProblemTest : public ::testing::TestWithParam<TEncodeProblem> {};

TEST_P(EncodeProblemTest, NamesLineAndColumn) {
  const TEncodeProblem& c = GetParam();
  const TTextTable::TEncoded encoded = TableOf(c.Table).Encode(c.Text);
  ASSERT_TRUE(encoded.Problem);
  EXPECT_TRUE(encoded.Bytes.empty());
  EXPECT_EQ(encoded.Problem->Line, c.Line);
  EXPECT_EQ(encoded.Problem->Column, c.Column);
  EXPECT_EQ(encoded.Problem->Message, c.Message);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, EncodeProblemTest,
    ::testing::Values(
        // Columns count characters: "é" is one.
        TEncodeProblem{"Unmappable", "80=a\nC3=\xC3\xA9\n*01\n", "a\na\xC3\xA9x", 2, 3, "no table entry for \"x\""},
        TEncodeProblem{"UnmappableWide", "80=a\n", "aa\xE2\x82\xAC", 1, 3, "no table entry for \"\xE2\x82\xAC\""},
        TEncodeProblem{"LineBreakWithoutCode", "80=a\n/00=<end>\n", "a<end>\na\na", 2, 2,
                       "a line break, but the table has no line-break code"},
        TEncodeProblem{"BadRawByte", "80=a\n", "a<$G0>", 1, 2, "no table entry for \"<\""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TTableProblem {
  const char* Name;
  const char* File;
  int Line, Column;
  const char* Message;
};

class TableProblemTest : public ::testing::TestWithParam<TTableProblem> {};

TEST_P(TableProblemTest, NamesItsPlace) {
  const TTableProblem& c = GetParam();
  const TTableParse parse = TTextTable::Parse(AsBytes(c.File));
  ASSERT_TRUE(parse.Problem);
  EXPECT_EQ(parse.Problem->Line, c.Line);
  EXPECT_EQ(parse.Problem->Column, c.Column);
  EXPECT_EQ(parse.Problem->Message, c.Message);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TableProblemTest,
    ::testing::Values(
        TTableProblem{"Duplicate", "85=a\n\n80=b\n85=c\n", 4, 0, "bytes 85 already at line 1"},
        TTableProblem{"DuplicateSequence", "8586=a\n/8586=b\n", 2, 0, "bytes 8586 already at line 1"},
        TTableProblem{"NoEquals", "80=a\n81\n", 2, 3, "no '=' after the bytes"},
        TTableProblem{"NotHex", "8G=a\n", 1, 2, "not a hexadecimal digit or '='"},
        TTableProblem{"OddDigits", "\xEF\xBB\xBF" "801=a\n", 1, 1, "an odd number of hexadecimal digits"},
        TTableProblem{"NoBytes", "=a\n", 1, 1, "no bytes before the text"},
        TTableProblem{"NoText", "80=\n", 1, 4, "no text after '='"},
        TTableProblem{"RawBytePrefix", "80=<$81>\n", 1, 4, "a text may not begin with \"<$\", which stands for a raw byte"},
        TTableProblem{"LineBreakWithText", "*01=x\n", 1, 4, "a line-break code is '*' and hexadecimal bytes alone"},
        TTableProblem{"Comment", "# names\n", 1, 1, "not a hexadecimal digit or '='"},
        TTableProblem{"NotUtf8", "80=\xC3\xA9\xFF\n", 1, 5, "the line is not UTF-8"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Every offset where the bytes equal one of Encodings there, by plain comparison.
std::vector<std::size_t> PlainHits(const std::vector<uint8_t>& Bytes, const std::vector<std::vector<int>>& Encodings) {
  std::vector<std::size_t> hits;
  for (std::size_t offset = 0; offset < Bytes.size(); ++offset) {
    for (const std::vector<int>& encoding : Encodings) {
      bool same = offset + encoding.size() <= Bytes.size();
      for (std::size_t i = 0; same && i < encoding.size(); ++i) same = encoding[i] < 0 || encoding[i] == Bytes[offset + i];
      if (same) {
        hits.push_back(offset);
        break;
      }
    }
  }
  return hits;
}

std::vector<std::size_t> PatternHits(const TBytePattern& Pattern, const std::vector<uint8_t>& Bytes) {
  std::vector<std::size_t> hits;
  Pattern.FindAll(Bytes, [&](std::size_t Offset, uint8_t) { hits.push_back(Offset); });
  return hits;
}

// Bytes from a small alphabet, so that every pattern matches often and overlaps.
std::vector<uint8_t> SmallAlphabetBytes() {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(4000);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(0x80 + random() % 4);
  return bytes;
}

TEST(BytePattern, FindsEveryOffsetOfEveryEncoding) {
  const std::vector<uint8_t> bytes = SmallAlphabetBytes();
  const TTextTable table = TableOf("80=a\n81=b\n8081=ab\n82=a\n83=c\n");
  // "abca": a is 80 or 82, "ab" also 8081 (the same bytes as a, b: one hit an offset).
  const TBytePattern::TMade made = TBytePattern::OfTable(table, "abca");
  ASSERT_TRUE(made.Pattern) << made.Problem;
  EXPECT_EQ(PatternHits(*made.Pattern, bytes),
            PlainHits(bytes, {{0x80, 0x81, 0x83, 0x80}, {0x80, 0x81, 0x83, 0x82}, {0x82, 0x81, 0x83, 0x80},
                              {0x82, 0x81, 0x83, 0x82}}));
  EXPECT_FALSE(PatternHits(*made.Pattern, bytes).empty());

  const TBytePattern::TMade hex = TBytePattern::OfHex("81 ?? 8083");
  ASSERT_TRUE(hex.Pattern) << hex.Problem;
  EXPECT_EQ(PatternHits(*hex.Pattern, bytes), PlainHits(bytes, {{0x81, -1, 0x80, 0x83}}));
  EXPECT_EQ(PatternHits(TBytePattern::OfBytes(std::vector<uint8_t>{0x81, 0x81}), bytes),
            PlainHits(bytes, {{0x81, 0x81}}));
}

TEST(BytePattern, TableEntriesMustEndInsideTheText) {
  const TTextTable table = TableOf("80=ab\n81=a\n");
  // "ab" as 80 runs past "a": only 81 matches; a raw byte in the text is that byte.
  const TBytePattern::TMade made = TBytePattern::OfTable(table, "a<$FF>");
  ASSERT_TRUE(made.Pattern) << made.Problem;
  EXPECT_EQ(PatternHits(*made.Pattern, {0x80, 0xFF, 0x81, 0xFF}), (std::vector<std::size_t>{2}));
  EXPECT_EQ(TBytePattern::OfTable(table, "abc").Problem, "the table cannot encode \"c\"");
  EXPECT_EQ(TBytePattern::OfTable(table, "b").Problem, "the table cannot encode \"b\"");
}

TEST(BytePattern, RelativeSearchTellsTheBase) {
  // "cab" with a at 0xFE: c is 0x00 (wrapping), b is 0xFF.
  const std::vector<uint8_t> bytes{0x11, 0x00, 0xFE, 0xFF, 0x22, 0x43, 0x41, 0x42};
  std::vector<std::pair<std::size_t, uint8_t>> hits;
  const TBytePattern pattern = *TBytePattern::OfRelative("cab").Pattern;
  pattern.FindAll(bytes, [&](std::size_t Offset, uint8_t Base) { hits.emplace_back(Offset, Base); });
  EXPECT_EQ(hits, (std::vector<std::pair<std::size_t, uint8_t>>{{1, 0xFE}, {5, 0x41}}));
  EXPECT_EQ(pattern.BaseLetter(), 'a');
  EXPECT_EQ(TBytePattern::OfRelative("CAB").Pattern->BaseLetter(), 'A');
  for (const char* refused : {"ab", "Cab", "ca1"})
    EXPECT_FALSE(TBytePattern::OfRelative(refused).Pattern) << refused;
}

TEST(BytePattern, RefusesHexThatIsNotBytes) {
  for (const char* refused : {"", "1", "12 3", "1g", "?1"}) EXPECT_FALSE(TBytePattern::OfHex(refused).Pattern) << refused;
}

}  // namespace
