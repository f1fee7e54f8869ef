// Where the archives end and the room they have left, at the edges the
// front ends' tests do not reach: no image, no archives.
#include "rom/archivearea.h"

#include <gtest/gtest.h>

#include "support/romimagebuilder.h"

namespace {

using namespace romtest;

TEST(ArchiveAreaTest, WithoutArchivesTheEndIsBehindTheEndWord) {
  struct {
    const char* Name;
    std::vector<uint8_t> Image;
    bool Contiguous;
    int64_t Free;
  } const cases[] = {
      {"empty file", {}, false, 0},
      {"shorter than the directory", FilledImage(DirectoryBase + 2), false, 0},
      {"an end word alone, room behind it", ImageWithArchives({}, 100), true, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TArchiveArea area = DescribeArchiveArea(Loaded(c.Image));
    EXPECT_EQ(area.End, DirectoryBase + DirectoryWordSize);
    EXPECT_EQ(area.Contiguous, c.Contiguous);
    EXPECT_EQ(area.Free, c.Free);
    EXPECT_EQ(area.Total, 0);
  }
}

}  // namespace
