// Whether the bytes at DirectoryBase read as a directory at all. Any file can
// be opened, and the table is built from whatever the words say; this check
// only tells a user that the file is probably not an image of the game (or
// carries a copier's header), before a list of 65534 archives past its end
// is taken for the truth.
//
// The directory is plausible when, checked in this order:
//   1. the image holds word 0;
//   2. the offset of word 0 is at least 4 and a multiple of 4, and the
//      count + 1 words it announces lie inside the image;
//   3. every entry word's offset and the end word's lie inside the image
//      (DirectoryBase + offset <= image length);
//   4. no offset is below the one before it, the end word's included
//      (archives of length 0 are allowed);
//   5. no archive is longer than MaxPlausibleArchiveLength.
// Rules 3 to 5 are each checked over all words before the next rule, so the
// reason given is the first rule broken, at its first archive.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// An archive's size is a 16-bit field: a longer step between two offsets
// cannot be the stored length of one archive.
inline constexpr uint32_t MaxPlausibleArchiveLength = 0xFFFF;

// Nothing when the directory at DirectoryBase of Image is plausible; else why
// not, in words for the user ("archive 0 starts at 0x102FFFF, past the end of
// the file (0x80200)").
std::optional<std::string> DirectoryFault(std::span<const uint8_t> Image);

inline bool DirectoryIsPlausible(std::span<const uint8_t> Image) { return !DirectoryFault(Image); }
