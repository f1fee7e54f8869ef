// Reading a text table, then a text and bytes by it.
//
// Input: the table file's bytes, a NUL byte, then a text (also read as
// bytes). A table that reads is checked against what it promises: decoding
// the bytes gives UTF-8; the text, when it encodes, encodes to bytes that the
// search pattern of that text (every encoding the table gives it) finds at
// their start; and a search over the decoded text's bytes never reads past
// them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzzsupport.h"
#include "codec/bytepattern.h"
#include "codec/texttable.h"

namespace {

bool IsUtf8(std::string_view Text) {
  for (std::size_t i = 0; i < Text.size();) {
    const std::size_t length = CharacterAt(Text, i).size();
    const auto lead = static_cast<unsigned char>(Text[i]);
    if (length == 1 && lead >= 0x80) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  const std::span<const uint8_t> input(Data, Size);
  std::size_t split = 0;
  while (split < Size && Data[split] != 0) ++split;
  const std::span<const uint8_t> file = input.first(split);
  const std::span<const uint8_t> rest = split < Size ? input.subspan(split + 1) : std::span<const uint8_t>();
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());

  const TTableParse parse = TTextTable::Parse(file);
  if (parse.Problem) {
    FUZZ_CHECK(parse.Problem->Line >= 1);
    return 0;
  }
  const TTextTable& table = parse.Table;
  FUZZ_CHECK(IsUtf8(table.Decode(rest)));

  const TTextTable::TEncoded encoded = table.Encode(text);
  const TBytePattern::TMade pattern = TBytePattern::OfTable(table, text);
  if (!encoded.Problem && !encoded.Bytes.empty() && pattern.Pattern) {
    bool foundAtStart = false;
    const TBytes bytes(encoded.Bytes.begin(), encoded.Bytes.end());
    pattern.Pattern->FindAll(bytes, [&](std::size_t Offset, uint8_t) { foundAtStart |= Offset == 0; });
    FUZZ_CHECK(foundAtStart);
  }
  if (pattern.Pattern) {
    // A heap copy of exactly the text's bytes: the sanitizer sees a read past them.
    const TBytes bytes(rest.begin(), rest.end());
    std::size_t last = 0;
    bool ordered = true;
    pattern.Pattern->FindAll(bytes, [&](std::size_t Offset, uint8_t) {
      ordered &= Offset >= last && Offset < bytes.size();
      last = Offset;
    });
    FUZZ_CHECK(ordered);
  }
  return 0;
}
