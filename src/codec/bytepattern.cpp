/*
 * Turns a search request into a pattern and tests that pattern at one offset of the data. Byte,
 * hexadecimal and table searches become a graph: a position holds the pieces that lead on from it,
 * and a match is a way from position 0 to the last. A relative search keeps letter differences
 * instead of pieces. The set of first bytes must be filled once the pieces are final, since
 * FindAll skips an offset whose byte is not in it. Matching writes to mutable marks although it is
 * const, so one pattern must not be matched from two threads at once.
 */
#include "codec/bytepattern.h"

#include <algorithm>

namespace {

// Outside 0 to 255, so no real byte can equal it; pieces hold int16_t to make room for it.
constexpr int16_t AnyByte = -1;
// A word of n letters fixes n - 1 differences, so three letters test two. The message in
// OfRelative spells the number out and must change with it.
constexpr std::size_t MinRelativeLetters = 3;

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

bool IsSpace(char C) { return C == ' ' || C == '\t'; }

}  // namespace

TBytePattern TBytePattern::OfBytes(std::span<const uint8_t> Bytes) {
  TBytePattern pattern;
  // The extra last position has no pieces and marks the end. With no bytes, no first byte is set
  // either, so FindAll reports nothing.
  pattern.FPieces.resize(Bytes.size() + 1);
  for (std::size_t i = 0; i < Bytes.size(); ++i) pattern.FPieces[i].push_back({{Bytes[i]}, i + 1});
  pattern.FMaxSpan = Bytes.size();
  pattern.SetFirstBytes();
  return pattern;
}

TBytePattern::TMade TBytePattern::OfHex(std::string_view Text) {
  std::vector<int16_t> bytes;
  for (std::size_t i = 0; i < Text.size();) {
    if (IsSpace(Text[i])) {
      ++i;
      continue;
    }
    // A character left alone by a space or the end is reported by itself; the check also keeps
    // pair two characters long.
    if (i + 1 >= Text.size() || IsSpace(Text[i + 1]))
      return {std::nullopt, "\"" + std::string(Text.substr(i, 1)) + "\" is not a byte: bytes are two hexadecimal digits or ??"};
    const std::string_view pair = Text.substr(i, 2);
    if (pair == "??") {
      bytes.push_back(AnyByte);
    } else if (HexValue(pair[0]) >= 0 && HexValue(pair[1]) >= 0) {
      bytes.push_back(static_cast<int16_t>(HexValue(pair[0]) << 4 | HexValue(pair[1])));
    } else {
      return {std::nullopt, "\"" + std::string(pair) + "\" is not a byte: bytes are two hexadecimal digits or ??"};
    }
    i += 2;
  }
  if (bytes.empty()) return {std::nullopt, "no bytes to look for"};
  TBytePattern pattern;
  pattern.FPieces.resize(bytes.size() + 1);
  for (std::size_t i = 0; i < bytes.size(); ++i) pattern.FPieces[i].push_back({{bytes[i]}, i + 1});
  pattern.FMaxSpan = bytes.size();
  pattern.SetFirstBytes();
  return {std::move(pattern), {}};
}

TBytePattern::TMade TBytePattern::OfTable(const TTextTable& Table, std::string_view Text) {
  if (Text.empty()) return {std::nullopt, "no text to look for"};
  TBytePattern pattern;
  // Positions inside a raw byte's "<$XX>" or a long entry's text have no
  // pieces of their own: the general match walks the pieces.
  pattern.FLinear = false;
  pattern.FPieces.resize(Text.size() + 1);
  std::vector<std::pair<const TTableEntry*, std::size_t>> found;
  for (std::size_t position = 0; position < Text.size(); ++position) {
    std::vector<TPiece>& pieces = pattern.FPieces[position];
    if (const std::optional<uint8_t> raw = RawByteAt(Text, position)) pieces.push_back({{*raw}, position + 5});
    Table.EntriesAt(Text, position, found);
    for (const auto& [entry, length] : found)
      pieces.push_back({std::vector<int16_t>(entry->Bytes.begin(), entry->Bytes.end()), position + length});
  }
  // Which positions reach the end, from the last one back. When the start
  // does not, the furthest position reached from it names the character.
  std::vector<bool> reachesEnd(Text.size() + 1, false);
  reachesEnd[Text.size()] = true;
  // One backward pass is enough only if a piece leads to a later position, whose answer is then
  // already settled.
  for (std::size_t position = Text.size(); position-- > 0;)
    for (const TPiece& piece : pattern.FPieces[position])
      if (reachesEnd[piece.Next]) reachesEnd[position] = true;
  if (!reachesEnd[0]) {
    std::vector<bool> reached(Text.size() + 1, false);
    reached[0] = true;
    std::size_t furthest = 0;
    // With entries "a" and "ab" and the text "abc", positions 0, 1 and 2 are reached and nothing
    // leads on from 2, so the message names "c".
    for (std::size_t position = 0; position < Text.size(); ++position) {
      if (!reached[position]) continue;
      furthest = position;
      for (const TPiece& piece : pattern.FPieces[position]) reached[piece.Next] = true;
    }
    return {std::nullopt, "the table cannot encode \"" + std::string(CharacterAt(Text, furthest)) + "\""};
  }
  // Pieces that lead nowhere are dropped; the span is the longest way.
  std::vector<std::size_t> span(Text.size() + 1, 0);
  // Going backward, span[Next] is final when it is read. If "a" and "b" take one byte each and
  // "ab" takes three, span[0] is max(1 + 1, 3 + 0) = 3.
  for (std::size_t position = Text.size(); position-- > 0;) {
    std::vector<TPiece>& pieces = pattern.FPieces[position];
    std::erase_if(pieces, [&](const TPiece& Piece) { return !reachesEnd[Piece.Next]; });
    for (const TPiece& piece : pieces) span[position] = std::max(span[position], piece.Bytes.size() + span[piece.Next]);
  }
  pattern.FMaxSpan = span[0];
  pattern.SetFirstBytes();
  return {std::move(pattern), {}};
}

TBytePattern::TMade TBytePattern::OfRelative(std::string_view Word) {
  const bool lower = !Word.empty() && std::all_of(Word.begin(), Word.end(), [](char C) { return C >= 'a' && C <= 'z'; });
  const bool upper = !Word.empty() && std::all_of(Word.begin(), Word.end(), [](char C) { return C >= 'A' && C <= 'Z'; });
  if (Word.size() < MinRelativeLetters || (!lower && !upper))
    return {std::nullopt, "a relative search takes a word of at least 3 letters, all of one case"};
  TBytePattern pattern;
  pattern.FRelative = true;
  pattern.FLinear = false;
  pattern.FBaseLetter = lower ? 'a' : 'A';
  pattern.FFirstLetter = static_cast<uint8_t>(Word[0] - pattern.FBaseLetter);
  // Differences wrap modulo 256: "cab" gives 0, 254, 255. The hexadecimal bytes 82 80 81 then
  // match, and with FFirstLetter 2 the code of 'a' comes out as 80.
  for (const char letter : Word) pattern.FDistances.push_back(static_cast<uint8_t>(letter - Word[0]));
  pattern.FMaxSpan = Word.size();
  std::fill(std::begin(pattern.FFirstBytes), std::end(pattern.FFirstBytes), true);
  return {std::move(pattern), {}};
}

// Reads the first byte of each piece at position 0, so those pieces must not be empty.
void TBytePattern::SetFirstBytes() {
  for (const TPiece& piece : FPieces[0]) {
    if (piece.Bytes[0] == AnyByte) {
      std::fill(std::begin(FFirstBytes), std::end(FFirstBytes), true);
      return;
    }
    FFirstBytes[piece.Bytes[0]] = true;
  }
}

// Offset must not exceed Bytes.size(): the room left is an unsigned subtraction, which would wrap.
bool TBytePattern::MatchesAt(std::span<const uint8_t> Bytes, std::size_t Offset, uint8_t& Base) const {
  if (FRelative) {
    if (Bytes.size() - Offset < FDistances.size()) return false;
    const uint8_t first = Bytes[Offset];
    for (std::size_t i = 1; i < FDistances.size(); ++i)
      if (static_cast<uint8_t>(Bytes[Offset + i] - first) != FDistances[i]) return false;
    // The word's first letter lies Distance(letter) above the case's first letter.
    Base = static_cast<uint8_t>(first - FFirstLetter);
    return true;
  }
  if (FLinear) {
    const std::size_t length = FPieces.size() - 1;
    if (Bytes.size() - Offset < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
      const int16_t wanted = FPieces[i][0].Bytes[0];
      if (wanted != AnyByte && wanted != Bytes[Offset + i]) return false;
    }
    return true;
  }
  // A new number makes the marks of earlier starts stale without clearing the table. It is at
  // least 1 here, so a fresh table's zeros mean not failed.
  ++FStartMark;
  if (FFailed.empty()) FFailed.assign(FPieces.size() * (FMaxSpan + 1), 0);
  return MatchesFrom(Bytes, 0, Offset, Offset);
}

bool TBytePattern::MatchesFrom(std::span<const uint8_t> Bytes, std::size_t Position, std::size_t Offset,
                               std::size_t Start) const {
  if (Position + 1 == FPieces.size()) return true;
  // Offset - Start stays within FMaxSpan because OfTable kept only pieces that reach the end and
  // took the longest way as the span.
  std::size_t& failed = FFailed[Position * (FMaxSpan + 1) + (Offset - Start)];
  if (failed == FStartMark) return false;
  for (const TPiece& piece : FPieces[Position]) {
    if (Bytes.size() - Offset < piece.Bytes.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < piece.Bytes.size() && same; ++i)
      same = piece.Bytes[i] == AnyByte || piece.Bytes[i] == Bytes[Offset + i];
    if (same && MatchesFrom(Bytes, piece.Next, Offset + piece.Bytes.size(), Start)) return true;
  }
  // A success ends the whole search, so only failures are marked. Ways that meet again at the same
  // position and offset then stop at once.
  failed = FStartMark;
  return false;
}
