// Reading a ROM file with a copier's header and writing it back: the image
// is what lies behind the header, and the header goes back in front.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include "support/qtfiles.h"
#include "support/romimagebuilder.h"
#include "system/romfile.h"

using namespace qttest;
using namespace romtest;

namespace {

// A plausible image of whole banks (0x38000 bytes).
std::vector<uint8_t> BankedImage() {
  return InWholeBanks(ImageWithArchives(Generate({{.Size = 300}, {.Size = 41, .Raw = true}, {.Size = 0x5000}}), 0x3000));
}

TEST(RomFileTest, TellsAHeaderByTheLengthAndTheDirectory) {
  const std::vector<uint8_t> image = BankedImage();
  std::vector<uint8_t> notBanked = image;
  notBanked.pop_back();
  // An image whose directory is plausible at both places: word 0 counts no
  // archive at 0x30000 and at 0x30200, and each end word lies in the file.
  std::vector<uint8_t> bothPlaces = InWholeBanks(ImageWithWords({0x4}, DirectoryBase + 0x1000));
  PutBE32(bothPlaces, DirectoryBase, 0x4);
  bothPlaces = WithCopierHeader(bothPlaces);
  PutBE32(bothPlaces, DirectoryBase, 0x4);
  const struct {
    const char* Name;
    std::vector<uint8_t> File;
    std::size_t Header;
  } cases[] = {
      {"zeros in front", WithCopierHeader(image), 512},
      {"other bytes in front", WithCopierHeader(image, 0xA5, true), 512},
      {"no header", image, 0},
      {"not whole banks behind the header", WithCopierHeader(notBanked), 0},
      {"plausible at 0x30000 too", bothPlaces, 0},
      {"plausible at neither", std::vector<uint8_t>(0x40200, 0xFF), 0},
      {"too short for either", std::vector<uint8_t>(512, 0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(CopierHeaderLengthOf(c.File), c.Header);
  }
}

TEST(RomFileTest, ReadsTheImageBehindTheHeaderAndWritesTheHeaderBack) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("game.smc"));
  const std::vector<uint8_t> image = BankedImage();
  const std::vector<uint8_t> file = WithCopierHeader(image, 0x11, true);
  WriteFile(path, file);

  const TRomFileContents read = ReadRomFile(path);
  EXPECT_EQ(read.Header, std::vector<uint8_t>(file.begin(), file.begin() + 512));
  EXPECT_EQ(read.Image, image);
  const TRomFileContents asItIs = ReadRomFile(path, THeaderDetection::Off);
  EXPECT_TRUE(asItIs.Header.empty());
  EXPECT_EQ(asItIs.Image, file);

  const QString copy = dir.filePath(QStringLiteral("copy.smc"));
  WriteRomFile(copy, read.Header, Loaded(read.Image));
  EXPECT_EQ(ReadFile(copy), file);
  WriteRomFile(copy, {}, Loaded(image));
  EXPECT_EQ(ReadFile(copy), image);
}

}  // namespace
