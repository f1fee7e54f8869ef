// Whether a directory is plausible, and the reason given when it is not:
// the first rule broken, at its first archive.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "rom/directorycheck.h"
#include "support/romimagebuilder.h"

using namespace romtest;

namespace {

// Archives at relative offsets 0x10, 0x1A and 0x20, ending at 0x34, with 16
// bytes behind them: the image is 0x30044 bytes long.
std::vector<uint8_t> ThreeArchives() {
  // The first offset is 0x10 because three entry words and the end word, 4 bytes each, come before
  // the archives.
  return ImageWithArchives(Generate({{.Size = 10}, {.Size = 6}, {.Size = 20}}), 16);
}

// Replaces the whole word, flag bits included. Words 0 to 2 belong to the archives and word 3 is
// the end word, so WithWord(3, 0x45) puts the end one byte past the 0x44 bytes behind
// DirectoryBase.
std::vector<uint8_t> WithWord(std::size_t Word, uint32_t Value) {
  std::vector<uint8_t> image = ThreeArchives();
  PutBE32(image, DirectoryBase + DirectoryWordSize * Word, Value);
  return image;
}

struct TCase {
  const char* Name;
  std::function<std::vector<uint8_t>()> Make;
  const char* Reason;  // nullptr: plausible
};

TEST(DirectoryCheckTest, GivesTheFirstRuleBroken) {
  // Offsets are taken without the top byte: 0x40000002 counts as 0x2 and 0xFFFFFFFF as 0xFFFFFF.
  // Archive positions are reported absolute, so a word of 0x45 appears as 0x30045.
  const TCase cases[] = {
      {"well formed", ThreeArchives, nullptr},
      {"the archives end where the file does",
       [] { return ImageWithArchives(Generate({{.Size = 10}, {.Size = 6}}), 0); }, nullptr},
      {"no archive, the end word alone", [] { return ImageWithWords({0x4}, DirectoryBase + 4); }, nullptr},
      {"archives of length 0 and flags on word 0",
       [] { return ImageWithArchives(Generate({{.Size = 0, .Raw = true}, {.Size = 0}, {.Size = 4}}), 0); }, nullptr},
      {"an archive of 65535 bytes", [] { return ImageWithArchives(Generate({{.Size = 0xFFFF}}), 0); }, nullptr},
      {"no room for word 0", [] { return std::vector<uint8_t>(DirectoryBase + 3, 0); },
       "the file ends at 0x30003, before the directory at 0x30000"},
      {"a text file", [] { return Text("root:x:0:0:root:/root:/bin/bash\n"); },
       "the file ends at 0x20, before the directory at 0x30000"},
      {"word 0 below 4, its flags aside", [] { return WithWord(0, 0x40000002); },
       "the directory's first offset, 0x2, is not a multiple of 4 from 4 up"},
      {"word 0 not a multiple of 4", [] { return WithWord(0, 0xFFFFFFFF); },
       "the directory's first offset, 0xFFFFFF, is not a multiple of 4 from 4 up"},
      {"the file cut inside the directory",
       [] {
         std::vector<uint8_t> image = ThreeArchives();
         // Keeps words 0 and 1 and half of word 2. Word 0 still announces three archives, whose
         // directory needs 16 bytes.
         image.resize(DirectoryBase + 10);
         return image;
       },
       "the directory of 3 archives ends at 0x30010, past the end of the file (0x3000A)"},
      {"an archive past the end, before one that goes back", [] {
         std::vector<uint8_t> image = WithWord(2, 0x45);
         // Archive 1 now starts before archive 0 (0x10), yet archive 2 is the one reported:
         // positions are held against the end of the file before their order is looked at.
         PutBE32(image, DirectoryBase + 4, 0x08);
         return image;
       },
       "archive 2 starts at 0x30045, past the end of the file (0x30044)"},
      {"the end past the file", [] { return WithWord(3, 0x45); },
       "the archives end at 0x30045, past the end of the file (0x30044)"},
      {"an offset that goes back", [] { return WithWord(2, 0x18 | EntryRawFlag); },
       "archive 2 starts at 0x30018, before archive 1 (0x3001A)"},
      {"the end before the last archive", [] { return WithWord(3, 0x1F); },
       "the archives end at 0x3001F, before archive 2 (0x30020)"},
      {"an archive of 65536 bytes",
       [] {
         // The 0x10000 bytes behind the archives keep the raised end, 0x10010, inside the image
         // (0x10014), so only the length rule is broken.
         std::vector<uint8_t> image = ImageWithArchives(Generate({{.Size = 4}, {.Size = 4}}), 0x10000);
         PutBE32(image, DirectoryBase + 8, 0x10 + 0x10000);  // archive 1 starts at 0x10
         return image;
       },
       "archive 1 is 65536 bytes long, more than an archive can be (65535)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> image = c.Make();
    const std::optional<std::string> fault = DirectoryFault(image);
    if (c.Reason) {
      EXPECT_EQ(fault, std::string(c.Reason));
    } else {
      // The message is streamed only when the comparison fails, and then fault holds a string, so
      // the dereference is valid.
      EXPECT_EQ(fault, std::nullopt) << *fault;
    }
  }
}

}  // namespace
