/*
 * Reads the directory words straight from the bytes, without a TRomImage, and puts the first
 * broken rule into words for the user. WordAt checks no bounds, so the order of the steps matters:
 * the length test allows reading word 0, word 0 gives the count, and the directory's end, held
 * against the length, allows reading the other words. Three passes over their absolute offsets
 * then do the rest.
 */
#include "rom/directorycheck.h"

#include <cctype>
#include <charconv>
#include <iterator>
#include <vector>

#include "rom/romimage.h"

namespace {

// Image addresses as hackers write them: 0x102FFFF.
std::string Hex(uint64_t Value) {
  // Sixteen hex digits hold any 64-bit value, so to_chars cannot run out of room here; it writes
  // no terminator, so the loop stops at end.ptr.
  char digits[16];
  const std::to_chars_result end = std::to_chars(std::begin(digits), std::end(digits), Value, 16);
  std::string text = "0x";
  for (const char* digit = digits; digit != end.ptr; ++digit)
    text += static_cast<char>(std::toupper(static_cast<unsigned char>(*digit)));
  return text;
}

uint32_t WordAt(std::span<const uint8_t> Image, std::size_t Position) {
  return static_cast<uint32_t>(Image[Position]) << 24 | static_cast<uint32_t>(Image[Position + 1]) << 16 |
         static_cast<uint32_t>(Image[Position + 2]) << 8 | static_cast<uint32_t>(Image[Position + 3]);
}

// "archive 3", or what the end word stands for.
std::string WordName(std::size_t Word, std::size_t Count) {
  return Word == Count ? std::string("the archives end") : "archive " + std::to_string(Word) + " starts";
}

}  // namespace

std::optional<std::string> DirectoryFault(std::span<const uint8_t> Image) {
  const uint64_t length = Image.size();
  const std::string fileEnd = "the end of the file (" + Hex(length) + ")";
  if (length < uint64_t{DirectoryBase} + DirectoryWordSize)
    return "the file ends at " + Hex(length) + ", before the directory at " + Hex(DirectoryBase);

  const uint32_t word0 = WordAt(Image, DirectoryBase);
  const uint32_t firstOffset = word0 & EntryOffsetMask;
  if (firstOffset < DirectoryWordSize || firstOffset % DirectoryWordSize != 0)
    return "the directory's first offset, " + Hex(firstOffset) + ", is not a multiple of 4 from 4 up";
  // The count as the table reads it: bits 2-17 of word 0.
  const std::size_t count = static_cast<uint16_t>(word0 / DirectoryWordSize - 1);
  // There is one word more than there are archives: a word 0 of 0x4000000C gives count 2, the flag
  // bit lost in the cut to 16 bits, and an end at 0x3000C.
  const uint64_t directoryEnd = uint64_t{DirectoryBase} + DirectoryWordSize * (count + 1);
  if (directoryEnd > length)
    return "the directory of " + std::to_string(count) + " archives ends at " + Hex(directoryEnd) + ", past " +
           fileEnd;

  // Absolute offsets of the entry words and, last, of the end word.
  std::vector<uint64_t> offsets(count + 1);
  for (std::size_t word = 0; word <= count; ++word)
    offsets[word] = DirectoryBase + (WordAt(Image, DirectoryBase + DirectoryWordSize * word) & EntryOffsetMask);

  // An offset equal to the length passes: the last archive may end where the file does.
  for (std::size_t word = 0; word <= count; ++word) {
    if (offsets[word] > length) return WordName(word, count) + " at " + Hex(offsets[word]) + ", past " + fileEnd;
  }
  // Has to precede the length pass, whose unsigned subtraction would wrap on a descending pair.
  for (std::size_t word = 1; word <= count; ++word) {
    if (offsets[word] < offsets[word - 1])
      return WordName(word, count) + " at " + Hex(offsets[word]) + ", before archive " + std::to_string(word - 1) +
             " (" + Hex(offsets[word - 1]) + ")";
  }
  for (std::size_t archive = 0; archive < count; ++archive) {
    const uint64_t archiveLength = offsets[archive + 1] - offsets[archive];
    if (archiveLength > MaxPlausibleArchiveLength)
      return "archive " + std::to_string(archive) + " is " + std::to_string(archiveLength) +
             " bytes long, more than an archive can be (" + std::to_string(MaxPlausibleArchiveLength) + ")";
  }
  return std::nullopt;
}
