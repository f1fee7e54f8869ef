// A text table: the map from bytes to text that ROM hackers' tools share,
// one entry a line of a UTF-8 file:
//
//   XX=text     a byte (or XXYY...=text, a byte sequence) and its text
//   /XX=text    an end code: its text and a line break, ending a string
//   *XX         a line-break code: a line break
//
// Hexadecimal digits may be upper or lower case; the first '=' ends the
// bytes, so "D2==" maps D2 to "=". The text runs to the end of the line,
// trailing spaces included. Empty lines are skipped; there are no comments.
// A text never begins with "<$": "<$XX>" always stands for the raw byte XX,
// which is how bytes without an entry are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class TTableEntryKind { Text, End, LineBreak };

struct TTableEntry {
  std::vector<uint8_t> Bytes;
  std::string Text;  // UTF-8; "\n" for a line-break code; an end code's own text without its line break
  TTableEntryKind Kind = TTableEntryKind::Text;
  int Line = 0;      // 1-based, in the file

  // What the entry's bytes are written as: an end code's text is followed by a line break.
  std::string WrittenText() const { return Kind == TTableEntryKind::End ? Text + '\n' : Text; }
};

// A place in a text (1-based line and column, columns counted in
// characters) and what is wrong there. Column 0: the problem is the whole line.
struct TTextProblem {
  int Line = 0;
  int Column = 0;
  std::string Message;
};

struct TTableParse;

class TTextTable {
 public:
  // Reads a table file's bytes. A problem stops the reading at the first
  // line that is wrong.
  static TTableParse Parse(std::span<const uint8_t> File);

  const std::vector<TTableEntry>& Entries() const { return FEntries; }
  bool HasLineBreakCode() const;

  // The bytes as text: at each position the longest byte sequence that has
  // an entry; a byte without one is written "<$XX>".
  std::string Decode(std::span<const uint8_t> Bytes) const;

  // Text as bytes: at each position the longest text an entry has (the
  // first entry in the file of those with that text), "<$XX>" a raw byte, an
  // end code's text together with the line break behind it. A line break
  // that is neither a line-break code nor after an end code's text, or a
  // character no entry starts with, is a problem at its place.
  struct TEncoded {
    std::vector<uint8_t> Bytes;
    std::optional<TTextProblem> Problem;
  };
  TEncoded Encode(std::string_view Text) const;

  // Every entry whose text lies at Position of Text, in file order, as
  // (entry, the length it takes in Text: an end code's text takes the line
  // break behind it too); "<$XX>" is not looked at.
  void EntriesAt(std::string_view Text, std::size_t Position,
                 std::vector<std::pair<const TTableEntry*, std::size_t>>& Found) const;

 private:
  // Builds the indexes below once the entries are read.
  void Index();

  std::vector<TTableEntry> FEntries;
  // Entry numbers by the first byte of their bytes, longest bytes first, and
  // by the first byte of their text, in file order.
  std::vector<std::size_t> FByFirstByte[256];
  std::vector<std::size_t> FByFirstTextByte[256];
};

struct TTableParse {
  TTextTable Table;
  std::optional<TTextProblem> Problem;
};

// The raw byte "<$XX>" at Position of Text, if it is there.
std::optional<uint8_t> RawByteAt(std::string_view Text, std::size_t Position);

// The column (1-based, in characters) of byte Position of the UTF-8 Line.
int CharacterColumn(std::string_view Line, std::size_t Position);

// The character (whole UTF-8 sequence) at Position of Text.
std::string_view CharacterAt(std::string_view Text, std::size_t Position);

// A script (text an editor wrote, UTF-8) as bytes by Table: CR LF read as
// LF, and one line break at the very end, which editors add, left out;
// then TTextTable::Encode.
TTextTable::TEncoded EncodeScript(const TTextTable& Table, std::string_view Script);
