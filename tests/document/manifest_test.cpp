#include "document/manifest.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <string>
#include <vector>

#include "rom/romimage.h"
#include "support/romimagebuilder.h"
#include "support/testbytes.h"

namespace {

using testbytes::TBytes;
using romtest::Text;

const QString RomName = QStringLiteral("game.smc");

TBytes Json(const char* Text) { return romtest::Text(Text); }

TEST(ManifestTest, EntriesAndTheCrcAreTheStandardSums) {
  EXPECT_EQ(ManifestEntryOf(Text("abc")),
            (TManifestEntry{3, QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")}));
  EXPECT_EQ(ManifestEntryOf({}).Sha256, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
  TRomImage rom;
  rom.Assign(Text("123456789"));
  EXPECT_EQ(ImageCrc32(rom), 0xCBF43926u);
}

TEST(ManifestTest, NamedAfterTheWholeRomFileName) {
  EXPECT_EQ(ManifestFileName(QStringLiteral("/data/roms/game.smc")), QStringLiteral("game.smc.manifest.json"));
  EXPECT_EQ(ManifestFileName(QStringLiteral("/data/roms.old/game")), QStringLiteral("game.manifest.json"));
  EXPECT_EQ(ManifestPath(QString(), QStringLiteral("/data/game.sfc")), QStringLiteral("game.sfc.manifest.json"));
  // The system's path delimiter is appended to the folder.
#ifdef _WIN32
  EXPECT_EQ(ManifestPath(QStringLiteral("out"), QStringLiteral("game.sfc")), QStringLiteral("out\\game.sfc.manifest.json"));
#else
  EXPECT_EQ(ManifestPath(QStringLiteral("out"), QStringLiteral("game.sfc")), QStringLiteral("out/game.sfc.manifest.json"));
#endif
}

TEST(ManifestTest, WrittenAndReadBack) {
  TManifest manifest;
  manifest.Rom = RomName;
  manifest.Crc32 = 0xABCD;
  manifest.Files[QStringLiteral("game.0007.smc")] = ManifestEntryOf(Text("abc"));
  manifest.Files[QStringLiteral("game.0007.dec.smc")] = {0, ManifestEntryOf({}).Sha256};
  const TBytes bytes = ManifestBytes(manifest);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("\"crc32\": \"0000abcd\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"rom\": \"game.smc\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"size\": 3"), std::string::npos) << text;

  TManifest read;
  ASSERT_TRUE(ParseManifest(bytes, RomName, read));
  EXPECT_EQ(read, manifest);
  EXPECT_FALSE(ParseManifest(bytes, QStringLiteral("game.sfc"), read));  // another ROM's
}

TEST(ManifestTest, AnythingElseIsNoManifest) {
  const char* const bad[] = {
      "",
      "not json",
      "[]",
      R"({"crc32": "0000abcd", "files": {}})",
      R"({"rom": "game.smc", "files": {}})",
      R"({"rom": "game.smc", "crc32": "abcd", "files": {}})",
      R"({"rom": "game.smc", "crc32": "0000ABCD", "files": {}})",
      R"({"rom": "game.smc", "crc32": 43981, "files": {}})",
      R"({"rom": "game.smc", "crc32": "0000abcd", "files": []})",
      R"({"rom": "game.smc", "crc32": "0000abcd", "files": {"a": {"size": 3}}})",
      R"({"rom": "game.smc", "crc32": "0000abcd", "files": {"a": {"size": -1, "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}}})",
      R"({"rom": "game.smc", "crc32": "0000abcd", "files": {"a": {"size": 1.5, "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}}})",
      R"({"rom": "game.smc", "crc32": "0000abcd", "files": {"a": {"size": 0, "sha256": "e3b0c4"}}})",
  };
  for (const char* text : bad) {
    TManifest read;
    EXPECT_FALSE(ParseManifest(Json(text), RomName, read)) << text;
  }
  TManifest read;
  EXPECT_TRUE(ParseManifest(Json(R"({"rom": "game.smc", "crc32": "0000abcd", "files": {}})"), RomName, read));
  EXPECT_EQ(read.Crc32, 0xABCDu);
}

}  // namespace
