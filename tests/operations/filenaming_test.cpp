// The names proposed for extracted and inserted files.
#include <gtest/gtest.h>

#include "operations/filenaming.h"

namespace {

struct TRomNames {
  const char* Rom;
  uint16_t Index;
  const char* Archive;
  // Made in two steps, by passing the archive's name through DecompressedFileName. Without a ROM
  // extension, the index is taken for one: "game.0007" gives "game.dec.0007".
  const char* DecompressedOfArchive;
  // Made in one step from ROM name and index, so the index is never mistaken for an extension:
  // "game" and 7 give "game.0007.dec".
  const char* DefaultDecompressed;
};

class RomNamingTest : public ::testing::TestWithParam<TRomNames> {};

TEST_P(RomNamingTest, NamePartsFollowTheRomName) {
  const TRomNames& n = GetParam();
  const QString rom = QString::fromLatin1(n.Rom);
  // NamePart drops the folder, so the expected names are bare and a wrong folder would go
  // unnoticed here.
  EXPECT_EQ(NamePart(ArchiveFileName(rom, n.Index)), n.Archive);
  EXPECT_EQ(NamePart(DecompressedFileName(ArchiveFileName(rom, n.Index))), n.DecompressedOfArchive);
  EXPECT_EQ(NamePart(DefaultDecompressedFileName(rom, n.Index)), n.DefaultDecompressed);
}

// The index is padded to at least four digits and not cut at five; only the last extension moves
// behind it, and a dot in a folder name starts none.
INSTANTIATE_TEST_SUITE_P(
    Roms, RomNamingTest,
    ::testing::Values(
        TRomNames{"/data/roms/game.smc", 7, "game.0007.smc", "game.0007.dec.smc", "game.0007.dec.smc"},
        TRomNames{"/data/roms/game.smc", 12345, "game.12345.smc", "game.12345.dec.smc", "game.12345.dec.smc"},
        TRomNames{"/data/roms/game.eu.smc", 0, "game.eu.0000.smc", "game.eu.0000.dec.smc", "game.eu.0000.dec.smc"},
        TRomNames{"C:\\roms\\game.bin", 42, "game.0042.bin", "game.0042.dec.bin", "game.0042.dec.bin"},
        TRomNames{"/data/roms/game", 7, "game.0007", "game.dec.0007", "game.0007.dec"},
        TRomNames{"/data/roms.old/game", 7, "game.0007", "game.dec.0007", "game.0007.dec"}));

TEST(FileNaming, DecompressedNamesOfChosenPaths) {
  EXPECT_EQ(DecompressedFileName("/tmp/out/part7.bin"), "/tmp/out/part7.dec.bin");
  EXPECT_EQ(DecompressedFileName("/tmp/out/part7"), "/tmp/out/part7.dec");
  // Only the last extension counts, so ".dec" lands between "a.b" and ".c".
  EXPECT_EQ(DecompressedFileName("D:\\x\\a.b.c"), "D:\\x\\a.b.dec.c");
}

TEST(FileNaming, BackslashSlashAndColonAllEndTheFolder) {
  struct {
    const char* Path;
    const char* Folder;
    const char* Name;
    const char* Extension;
  } const cases[] = {
      {"C:\\roms\\game.bin", "C:\\roms\\", "game.bin", ".bin"},
      {"C:/roms/game.bin", "C:/roms/", "game.bin", ".bin"},
      {"C:game.bin", "C:", "game.bin", ".bin"},
      {"game.bin", "", "game.bin", ".bin"},
      {"/data/roms.old/game", "/data/roms.old/", "game", ""},
      {"/data/roms/", "/data/roms/", "", ""},
  };
  // In each case folder and name joined give the path again, and the extension, with its dot,
  // stays part of the name.
  for (const auto& c : cases) {
    EXPECT_EQ(FolderPart(c.Path), c.Folder) << c.Path;
    EXPECT_EQ(NamePart(c.Path), c.Name) << c.Path;
    EXPECT_EQ(ExtensionOf(c.Path), c.Extension) << c.Path;
  }
}

TEST(FileNaming, TrailingDelimiterIsAddedOnlyWhenMissing) {
  EXPECT_EQ(WithTrailingDelimiter("/tmp/out"), "/tmp/out/");
  EXPECT_EQ(WithTrailingDelimiter("/tmp/out/"), "/tmp/out/");
  // A closing backslash counts as a delimiter too, so no slash follows it.
  EXPECT_EQ(WithTrailingDelimiter("D:\\"), "D:\\");
}

}  // namespace
