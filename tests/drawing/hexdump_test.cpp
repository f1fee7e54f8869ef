// The hex view's text.
#include <QStringList>
#include <gtest/gtest.h>

#include "drawing/hexdump.h"
#include "support/romimagebuilder.h"

using namespace romtest;

TEST(HexDump, LinesOfSixteenWithAnAlignedAsciiColumn) {
  std::vector<uint8_t> bytes = Text("Hello, world! ~\x7f");
  bytes.insert(bytes.end(), {0x00, 0x1F, 0x20, 0x7E, 0x80, 0xFF, 'z'});
  EXPECT_EQ(HexDumpText(bytes).toStdString(),
            "000000: 48 65 6c 6c 6f 2c 20 77 6f 72 6c 64 21 20 7e 7f  Hello, world! ~.\n"
            "000010: 00 1f 20 7e 80 ff 7a                             .. ~..z\n");
}

TEST(HexDump, OffsetsCountFromTheFirstByte) {
  const std::vector<uint8_t> bytes(0x1001, 0x41);
  const QStringList lines = HexDumpText(bytes).split(u'\n');
  ASSERT_EQ(lines.size(), 0x101 + 1);  // and the empty text behind the last line feed
  EXPECT_EQ(lines[0x100], QStringLiteral("001000: 41                                               A"));
  EXPECT_TRUE(lines[0xFF].startsWith(QStringLiteral("000ff0: 41 41")));
  EXPECT_EQ(lines.last(), QString());
}

TEST(HexDump, OfNothingIsEmptyAndOfExactlyALineHasNoPadding) {
  EXPECT_EQ(HexDumpText({}), QString());
  const std::vector<uint8_t> line = Text("0123456789abcdef");
  EXPECT_EQ(HexDumpText(line),
            QStringLiteral("000000: 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66  0123456789abcdef\n"));
}

// Positions in the text of 23 bytes: each byte's digits begin where the text
// shows it, and the digits, the space behind them and the ASCII character all
// lead back to the byte.
TEST(HexDump, PositionsOfBytesInTheTextBothWays) {
  std::vector<uint8_t> bytes(23);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
  const QString text = HexDumpText(bytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto position = static_cast<qsizetype>(HexTextPosition(i));
    EXPECT_EQ(text.mid(position, 2), QString::number(bytes[i], 16)) << i;
    EXPECT_EQ(ByteAtHexTextPosition(HexTextPosition(i) + 1, bytes.size()), i);
    const qsizetype line = position / 74;
    const qsizetype ascii = line * 74 + 57 + static_cast<qsizetype>(i % 16);
    EXPECT_EQ(ByteAtHexTextPosition(static_cast<std::size_t>(ascii), bytes.size()), i);
  }
  const std::pair<std::size_t, std::optional<std::size_t>> cases[] = {
      {0, 0},          // the offset column: the line's first byte
      {10, 0},         // the space behind byte 0
      {55, 15},        // just behind the last digits of a line
      {73, 15},        // the end of the first line
      {74 + 3, 16},    // the offset column of the second line
      {74 + 29, std::nullopt},  // the padding behind byte 22
      {74 + 57 + 7, std::nullopt},
      {3 * 74, std::nullopt},
  };
  for (const auto& [position, byte] : cases) EXPECT_EQ(ByteAtHexTextPosition(position, bytes.size()), byte) << position;
}
