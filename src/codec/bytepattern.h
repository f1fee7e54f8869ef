// What a search looks for in an archive's bytes: a byte string (a text's
// UTF-8 bytes, or hexadecimal bytes with "??" for any byte), every encoding
// a text table gives a text, or a relative search's word.
//
// A relative search finds text in an encoding not known yet: a word of one
// case matches wherever byte i - byte 0 equals letter i - letter 0, modulo
// 256, which holds in any encoding that keeps the alphabet in order. Each
// hit tells the code the encoding gives the first letter of that case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/texttable.h"

class TBytePattern {
 public:
  // The pattern, or the problem with what was given.
  struct TMade;

  static TBytePattern OfBytes(std::span<const uint8_t> Bytes);
  // "12 34 ?? 56": bytes in hexadecimal, in pairs of digits, "??" any byte;
  // spaces between pairs are optional.
  static TMade OfHex(std::string_view Text);
  // Text in every encoding Table gives it: each entry whose text lies at a
  // position (entries whose text runs past the end do not), and "<$XX>".
  // Refused, naming the character, when no encoding reaches the text's end.
  static TMade OfTable(const TTextTable& Table, std::string_view Text);
  // A word of at least three letters, all lower case or all upper case.
  static TMade OfRelative(std::string_view Word);

  bool Relative() const { return FRelative; }
  // 'a' or 'A': the letter whose code a relative hit tells.
  char BaseLetter() const { return FBaseLetter; }

  // Calls Hit(Offset, Base) for every offset of Bytes where the pattern
  // matches, in order, overlaps included; Base is the code of BaseLetter for
  // a relative search, 0 otherwise.
  template <typename THit>
  void FindAll(std::span<const uint8_t> Bytes, THit&& Hit) const {
    for (std::size_t offset = 0; offset < Bytes.size(); ++offset) {
      if (!FFirstBytes[Bytes[offset]]) continue;
      uint8_t base = 0;
      if (MatchesAt(Bytes, offset, base)) Hit(offset, base);
    }
  }

 private:
  // One way to go on from a position of the pattern: these bytes (-1 any
  // byte), then position Next.
  struct TPiece {
    std::vector<int16_t> Bytes;
    std::size_t Next = 0;
  };

  bool MatchesAt(std::span<const uint8_t> Bytes, std::size_t Offset, uint8_t& Base) const;
  bool MatchesFrom(std::span<const uint8_t> Bytes, std::size_t Position, std::size_t Offset, std::size_t Start) const;
  void SetFirstBytes();

  std::vector<std::vector<TPiece>> FPieces;  // per pattern position: the ways on; the last position is the end
  bool FLinear = true;                       // one piece of one byte at every position: a plain comparison
  bool FRelative = false;
  char FBaseLetter = 0;
  std::vector<uint8_t> FDistances;           // relative: letter i - letter 0
  uint8_t FFirstLetter = 0;                  // relative: the word's first letter - BaseLetter
  bool FFirstBytes[256] = {};                // the bytes a hit can begin with
  std::size_t FMaxSpan = 0;                  // the most bytes a match can cover
  // The states (position, bytes covered) found not to match from the start
  // tried now, marked with that start's number, so that a pattern with many
  // encodings is not tried again from the same state.
  mutable std::vector<std::size_t> FFailed;
  mutable std::size_t FStartMark = 0;
};

struct TBytePattern::TMade {
  std::optional<TBytePattern> Pattern;
  std::string Problem;
};
