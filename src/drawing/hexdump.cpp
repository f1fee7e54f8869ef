#include "drawing/hexdump.h"

#include <string>

namespace {

constexpr char HexDigits[] = "0123456789abcdef";
constexpr int OffsetDigits = 6;
constexpr uint8_t FirstPrintable = 0x20;
constexpr uint8_t LastPrintable = 0x7E;
// "xx" for each byte and a space between two of them.
constexpr std::size_t HexColumnWidth = HexBytesPerLine * 3 - 1;
// "000000: ", the hex column, two spaces, the ASCII column, the line feed.
constexpr std::size_t LineLength = OffsetDigits + 2 + HexColumnWidth + 2 + HexBytesPerLine + 1;
constexpr std::size_t HexColumnStart = OffsetDigits + 2;
constexpr std::size_t AsciiColumnStart = HexColumnStart + HexColumnWidth + 2;

}  // namespace

namespace {

// One line's bytes (at most HexBytesPerLine): the hex column, padded, two spaces, the ASCII column.
void AppendBytes(std::string& Text, std::span<const uint8_t> Line) {
  for (std::size_t i = 0; i < Line.size(); ++i) {
    if (i > 0) Text += ' ';
    Text += HexDigits[Line[i] >> 4];
    Text += HexDigits[Line[i] & 0xF];
  }
  Text.append(HexColumnWidth - (Line.empty() ? 0 : Line.size() * 3 - 1), ' ');
  Text += "  ";
  for (const uint8_t byte : Line) Text += byte >= FirstPrintable && byte <= LastPrintable ? static_cast<char>(byte) : '.';
}

}  // namespace

QString HexDumpText(std::span<const uint8_t> Bytes) {
  std::string text;
  text.reserve((Bytes.size() + HexBytesPerLine - 1) / HexBytesPerLine * LineLength);
  for (std::size_t start = 0; start < Bytes.size(); start += HexBytesPerLine) {
    const std::span<const uint8_t> line = Bytes.subspan(start, std::min<std::size_t>(HexBytesPerLine, Bytes.size() - start));
    for (int digit = OffsetDigits - 1; digit >= 0; --digit) text += HexDigits[(start >> (4 * digit)) & 0xF];
    text += ": ";
    AppendBytes(text, line);
    text += '\n';
  }
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString HexBytesText(std::span<const uint8_t> Bytes) {
  std::string text;
  AppendBytes(text, Bytes.first(std::min<std::size_t>(HexBytesPerLine, Bytes.size())));
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::size_t HexTextPosition(std::size_t Offset) {
  return Offset / HexBytesPerLine * LineLength + OffsetDigits + 2 + Offset % HexBytesPerLine * 3;
}

std::optional<std::size_t> ByteAtHexTextPosition(std::size_t Position, std::size_t ByteCount) {
  // Every line but the last is LineLength long, so the line is found by division.
  const std::size_t column = Position % LineLength;
  std::size_t inLine = 0;
  if (column >= AsciiColumnStart) inLine = std::min<std::size_t>(column - AsciiColumnStart, HexBytesPerLine - 1);
  else if (column >= HexColumnStart) inLine = std::min<std::size_t>((column - HexColumnStart) / 3, HexBytesPerLine - 1);
  const std::size_t index = Position / LineLength * HexBytesPerLine + inLine;
  if (index >= ByteCount) return std::nullopt;
  return index;
}
