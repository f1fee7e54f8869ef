// The hex view of bytes, one line per 16 of them:
//
//   000010: 68 65 6c 6c 6f 0a                                hello.
//
// the offset from the first byte (6 lowercase hexadecimal digits and a
// colon), a space, the bytes in lowercase hexadecimal separated by single
// spaces, two spaces, and the same bytes as ASCII with '.' for every byte
// outside 0x20-0x7E. A short last line is padded with spaces so that its
// ASCII column lines up with the lines above.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

inline constexpr int HexBytesPerLine = 16;

// Every line ends in a line feed; no bytes give an empty text.
QString HexDumpText(std::span<const uint8_t> Bytes);

// Up to HexBytesPerLine bytes as a line of the hex view shows them, without
// the offset and the line feed: the hexadecimal column, padded to its full
// width, two spaces, the ASCII column.
QString HexBytesText(std::span<const uint8_t> Bytes);

// Where the two digits of byte Offset begin in HexDumpText's text of bytes
// that reach that far: every line is as long, padded or not.
std::size_t HexTextPosition(std::size_t Offset);
// The byte that a position in the text of ByteCount bytes stands on: its
// hexadecimal digits and the space behind them, or its ASCII character (the
// end of a line counts as its last byte, the offset column as its first).
// Nothing behind the last byte.
std::optional<std::size_t> ByteAtHexTextPosition(std::size_t Position, std::size_t ByteCount);
