/*
 * Turns table lines into entries and uses those entries to translate bytes to text and back. Parse
 * splits the file into lines, has ParseLine check and convert them, and calls Index once the last
 * line is accepted; Decode and EntriesAt depend on the buckets Index fills. Both directions are
 * greedy: they take the longest match at the current position and move past it without going back.
 * Bytes with no entry travel as raw-byte marks, which Decode writes and Encode tries before the
 * table. Problems are returned as values with a line and a column counted in characters, not
 * thrown.
 */
#include "codec/texttable.h"

#include <algorithm>
#include <map>

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view RawBytePrefix = "<$";
constexpr std::size_t RawByteLength = 5;  // "<$XX>"
constexpr char HexDigits[] = "0123456789ABCDEF";

// Returns -1 for a non-digit, so callers can test a character and convert it with the same call.
int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

bool IsContinuationByte(char C) { return (static_cast<unsigned char>(C) & 0xC0) == 0x80; }

// The length of the UTF-8 sequence at Position, 0 when none starts there.
std::size_t SequenceLength(std::string_view Text, std::size_t Position) {
  const auto lead = static_cast<unsigned char>(Text[Position]);
  // Leads 0x80 to 0xC1 and 0xF5 upwards give 0: they are continuation bytes, starts of overlong
  // forms, or values beyond Unicode's range.
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF5                 ? 4
                                                                           : 0;
  // A sequence cut off by the end of the text counts as no sequence, which also keeps the loop
  // below within bounds.
  if (length == 0 || Position + length > Text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if (!IsContinuationByte(Text[Position + i])) return 0;
  return length;
}

// The byte position of the first character that is not UTF-8, or npos.
std::size_t FirstNotUtf8(std::string_view Text) {
  for (std::size_t i = 0; i < Text.size();) {
    const std::size_t length = SequenceLength(Text, i);
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

std::string BytesText(const std::vector<uint8_t>& Bytes) {
  std::string text;
  for (const uint8_t byte : Bytes) {
    text += HexDigits[byte >> 4];
    text += HexDigits[byte & 0xF];
  }
  return text;
}

// LineText must be the whole line and Position a byte offset into it, since the column is counted
// from its start.
TTextProblem ProblemAt(int Line, std::string_view LineText, std::size_t Position, std::string Message) {
  return {Line, CharacterColumn(LineText, Position), std::move(Message)};
}

// One line of a table file (not empty, its line break removed) as an entry,
// or the problem with it.
std::optional<TTextProblem> ParseLine(std::string_view Text, int Line, TTableEntry& Entry) {
  // Text must not be empty, because its first byte is read without a test. Checking UTF-8 first
  // means the columns of later problems count real characters.
  if (const std::size_t bad = FirstNotUtf8(Text); bad != std::string_view::npos)
    return ProblemAt(Line, Text, bad, "the line is not UTF-8");
  std::size_t position = 0;
  // Entry must arrive freshly constructed: its Kind is changed only for a prefix, and its Bytes
  // are appended to. For "/FF=end" the digits start at 1, position stops at 3 on the '=', and the
  // text starts at 4.
  if (Text[0] == '*') Entry.Kind = TTableEntryKind::LineBreak;
  if (Text[0] == '/') Entry.Kind = TTableEntryKind::End;
  if (Entry.Kind != TTableEntryKind::Text) ++position;
  const std::size_t digitsStart = position;
  while (position < Text.size() && HexValue(Text[position]) >= 0) ++position;
  const std::size_t digits = position - digitsStart;
  if (Entry.Kind == TTableEntryKind::LineBreak) {
    if (position < Text.size())
      return ProblemAt(Line, Text, position, "a line-break code is '*' and hexadecimal bytes alone");
  } else if (position == Text.size() || Text[position] != '=') {
    return ProblemAt(Line, Text, position,
                     position == Text.size() ? "no '=' after the bytes" : "not a hexadecimal digit or '='");
  }
  // Reached for "=A" or a lone "*". Together with the empty-text test below, this guarantees that
  // an accepted entry has at least one byte and one text byte, which Index reads unchecked and
  // which keeps Decode and Encode advancing.
  if (digits == 0) return ProblemAt(Line, Text, digitsStart, "no bytes before the text");
  if (digits % 2 != 0) return ProblemAt(Line, Text, digitsStart, "an odd number of hexadecimal digits");
  for (std::size_t i = digitsStart; i < position; i += 2)
    Entry.Bytes.push_back(static_cast<uint8_t>(HexValue(Text[i]) << 4 | HexValue(Text[i + 1])));
  Entry.Line = Line;
  if (Entry.Kind == TTableEntryKind::LineBreak) {
    Entry.Text = "\n";
    return std::nullopt;
  }
  const std::size_t textStart = position + 1;
  Entry.Text = std::string(Text.substr(textStart));
  if (Entry.Text.empty()) return ProblemAt(Line, Text, textStart, "no text after '='");
  // Encode looks for a raw byte before it consults the table, so a text such as "<$41>" could
  // never be matched.
  if (Entry.Text.starts_with(RawBytePrefix))
    return ProblemAt(Line, Text, textStart, "a text may not begin with \"<$\", which stands for a raw byte");
  return std::nullopt;
}

// Line and column of byte Position of Text.
TTextProblem ProblemInText(std::string_view Text, std::size_t Position, std::string Message) {
  const std::size_t lineStart = Position == 0 ? 0 : Text.rfind('\n', Position - 1);
  const std::size_t start = lineStart == std::string_view::npos || Position == 0 ? 0 : lineStart + 1;
  const auto line = static_cast<int>(std::count(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(start), '\n')) + 1;
  return {line, CharacterColumn(Text.substr(start), Position - start), std::move(Message)};
}

}  // namespace

// Counts the bytes before Position that start a character, so a two-byte character followed by '='
// puts the '=' (byte 2) in column 2. A Position past the end gives the column just after the line.
int CharacterColumn(std::string_view Line, std::size_t Position) {
  int column = 1;
  for (std::size_t i = 0; i < Position && i < Line.size(); ++i)
    if (!IsContinuationByte(Line[i])) ++column;
  return column;
}

// Position must lie inside Text. Where no valid sequence starts, the single byte is returned, so
// the result is not empty.
std::string_view CharacterAt(std::string_view Text, std::size_t Position) {
  const std::size_t length = SequenceLength(Text, Position);
  return Text.substr(Position, length == 0 ? 1 : length);
}

std::optional<uint8_t> RawByteAt(std::string_view Text, std::size_t Position) {
  if (Text.size() < Position + RawByteLength || Text.substr(Position, 2) != RawBytePrefix ||
      Text[Position + 4] != '>')
    return std::nullopt;
  const int high = HexValue(Text[Position + 2]);
  const int low = HexValue(Text[Position + 3]);
  if (high < 0 || low < 0) return std::nullopt;
  return static_cast<uint8_t>(high << 4 | low);
}

TTableParse TTextTable::Parse(std::span<const uint8_t> File) {
  TTableParse result;
  std::string_view text(reinterpret_cast<const char*>(File.data()), File.size());
  if (text.starts_with(ByteOrderMark)) text.remove_prefix(ByteOrderMark.size());
  // Maps byte sequences to the line that defined them. Duplicates are refused whatever their kind,
  // so "/FF=x" clashes with "FF=y"; equal texts for different bytes are allowed.
  std::map<std::vector<uint8_t>, int> lineOf;
  int line = 0;
  while (!text.empty()) {
    ++line;
    const std::size_t end = text.find('\n');
    std::string_view lineText = text.substr(0, end);
    // Without the npos case, end + 1 would wrap to 0, nothing would be removed and the loop would
    // not end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Done before the empty test, so that a blank line ending in CR LF is skipped too.
    if (lineText.ends_with('\r')) lineText.remove_suffix(1);
    if (lineText.empty()) continue;
    TTableEntry entry;
    if (std::optional<TTextProblem> problem = ParseLine(lineText, line, entry)) {
      // The entries read so far stay in the table, but Index has not run, so lookups on it find
      // nothing.
      result.Problem = std::move(problem);
      return result;
    }
    const auto [first, added] = lineOf.emplace(entry.Bytes, line);
    if (!added) {
      result.Problem = TTextProblem{line, 0, "bytes " + BytesText(entry.Bytes) + " already at line " +
                                                 std::to_string(first->second)};
      return result;
    }
    result.Table.FEntries.push_back(std::move(entry));
  }
  result.Table.Index();
  return result;
}

// Must run once, after the last entry is added: it appends to the buckets, which hold entry
// numbers rather than pointers and so stay right when the table is copied or moved.
void TTextTable::Index() {
  for (std::size_t i = 0; i < FEntries.size(); ++i) {
    FByFirstByte[FEntries[i].Bytes[0]].push_back(i);
    FByFirstTextByte[static_cast<unsigned char>(FEntries[i].Text[0])].push_back(i);
  }
  for (auto& bucket : FByFirstByte)
    std::stable_sort(bucket.begin(), bucket.end(),
                     [this](std::size_t A, std::size_t B) { return FEntries[A].Bytes.size() > FEntries[B].Bytes.size(); });
}

bool TTextTable::HasLineBreakCode() const {
  return std::any_of(FEntries.begin(), FEntries.end(),
                     [](const TTableEntry& Entry) { return Entry.Kind == TTableEntryKind::LineBreak; });
}

std::string TTextTable::Decode(std::span<const uint8_t> Bytes) const {
  std::string text;
  for (std::size_t position = 0; position < Bytes.size();) {
    const TTableEntry* found = nullptr;
    // The bucket is sorted longest first, so the first match is the longest. With entries 81 and
    // 8140, the bytes 81 40 take the second; 81 41 takes the first and leaves 41 for the next
    // round.
    for (const std::size_t index : FByFirstByte[Bytes[position]]) {
      const TTableEntry& entry = FEntries[index];
      // The length test has to come first, as it keeps the comparison from running past the end of
      // Bytes.
      if (entry.Bytes.size() <= Bytes.size() - position &&
          std::equal(entry.Bytes.begin(), entry.Bytes.end(), Bytes.begin() + static_cast<std::ptrdiff_t>(position))) {
        found = &entry;
        break;
      }
    }
    if (found) {
      text += found->WrittenText();
      position += found->Bytes.size();
    } else {
      text += RawBytePrefix;
      text += HexDigits[Bytes[position] >> 4];
      text += HexDigits[Bytes[position] & 0xF];
      text += '>';
      ++position;
    }
  }
  return text;
}

// The pointers put in Found refer to the table's own entries, so they are valid only while the
// table lives unchanged.
void TTextTable::EntriesAt(std::string_view Text, std::size_t Position,
                           std::vector<std::pair<const TTableEntry*, std::size_t>>& Found) const {
  Found.clear();
  const std::string_view rest = Text.substr(Position);
  if (rest.empty()) return;
  for (const std::size_t index : FByFirstTextByte[static_cast<unsigned char>(rest[0])]) {
    const TTableEntry& entry = FEntries[index];
    if (!rest.starts_with(entry.Text)) continue;
    // The line break is optional here, so an end code still matches at the very end of a script
    // whose last break EncodeScript removed.
    std::size_t length = entry.Text.size();
    // An end code takes the line break written behind its text with it.
    if (entry.Kind == TTableEntryKind::End && length < rest.size() && rest[length] == '\n') ++length;
    Found.emplace_back(&entry, length);
  }
}

TTextTable::TEncoded TTextTable::Encode(std::string_view Text) const {
  TEncoded result;
  std::vector<std::pair<const TTableEntry*, std::size_t>> found;
  for (std::size_t position = 0; position < Text.size();) {
    if (const std::optional<uint8_t> raw = RawByteAt(Text, position)) {
      result.Bytes.push_back(*raw);
      position += RawByteLength;
      continue;
    }
    EntriesAt(Text, position, found);
    // The longest text; of those as long, the first in the file.
    const auto longest = std::max_element(found.begin(), found.end(), [](const auto& A, const auto& B) {
      return A.first->Text.size() < B.first->Text.size();
    });
    if (longest == found.end()) {
      const std::string message = Text[position] == '\n'
                                      ? std::string("a line break, but the table has no line-break code")
                                      : "no table entry for \"" + std::string(CharacterAt(Text, position)) + "\"";
      result.Problem = ProblemInText(Text, position, message);
      // A failed encoding returns no partial bytes, only the problem.
      result.Bytes.clear();
      return result;
    }
    result.Bytes.insert(result.Bytes.end(), longest->first->Bytes.begin(), longest->first->Bytes.end());
    position += longest->second;
  }
  return result;
}

TTextTable::TEncoded EncodeScript(const TTextTable& Table, std::string_view Script) {
  std::string text;
  text.reserve(Script.size());
  // Drops a CR only directly before LF; a lone CR stays and needs an entry of its own.
  for (std::size_t i = 0; i < Script.size(); ++i)
    if (!(Script[i] == '\r' && i + 1 < Script.size() && Script[i + 1] == '\n')) text += Script[i];
  // Removes a single break, so a script ending in two still encodes one.
  if (text.ends_with('\n')) text.pop_back();
  return Table.Encode(text);
}
