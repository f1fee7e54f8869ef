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
