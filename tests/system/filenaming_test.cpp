// The names proposed for extracted and inserted files, under the rules of
// both kinds of system: on Linux and macOS only the slash ends a folder part,
// on Windows the backslash, the slash and the colon do.
#include <gtest/gtest.h>

#include "system/filenaming.h"

namespace {

// Both systems are passed explicitly, so the Windows rules are also tested on a Linux host and the
// other way round; only the last test relies on the host's own rules.
constexpr TPathSystem Posix = TPathSystem::Posix;
constexpr TPathSystem Windows = TPathSystem::Windows;

// Folder part, name part and extension of a path on one system.
struct TParts {
  const char* Folder;
  const char* Name;
  // The last dot of the name part and all that follows it, or empty without such a dot. It
  // overlaps Name, whereas Folder and Name joined give the whole path again.
  const char* Extension;
};

TEST(FileNaming, PartsOfAPathOnEachSystem) {
  struct {
    const char* Path;
    TParts OnPosix;
    TParts OnWindows;
  } const cases[] = {
      {"/data/roms/game.smc", {"/data/roms/", "game.smc", ".smc"}, {"/data/roms/", "game.smc", ".smc"}},
      {"C:/roms/game.bin", {"C:/roms/", "game.bin", ".bin"}, {"C:/roms/", "game.bin", ".bin"}},
      {"C:\\roms\\game.bin", {"", "C:\\roms\\game.bin", ".bin"}, {"C:\\roms\\", "game.bin", ".bin"}},
      {"C:game.bin", {"", "C:game.bin", ".bin"}, {"C:", "game.bin", ".bin"}},
      {"/data/Brim: EU.smc", {"/data/", "Brim: EU.smc", ".smc"}, {"/data/Brim:", " EU.smc", ".smc"}},
      // A dot before a backslash belongs to the name part only where the backslash is no separator.
      {"/data/v1.0\\game", {"/data/", "v1.0\\game", ".0\\game"}, {"/data/v1.0\\", "game", ""}},
      {"/data/roms.old/game", {"/data/roms.old/", "game", ""}, {"/data/roms.old/", "game", ""}},
      {"/data/roms/", {"/data/roms/", "", ""}, {"/data/roms/", "", ""}},
      {"game.bin", {"", "game.bin", ".bin"}, {"", "game.bin", ".bin"}},
  };
  for (const auto& c : cases) {
    // Each path runs under both rules. "/data/v1.0\game" shows why the extension depends on the
    // system: on Posix the name is "v1.0\game" with extension ".0\game", on Windows the name is
    // "game" and has none.
    for (const auto& [system, parts] : {std::pair{Posix, c.OnPosix}, std::pair{Windows, c.OnWindows}}) {
      SCOPED_TRACE(std::string(c.Path) + (system == Posix ? " on Posix" : " on Windows"));
      EXPECT_EQ(FolderPart(c.Path, system), parts.Folder);
      EXPECT_EQ(NamePart(c.Path, system), parts.Name);
      EXPECT_EQ(ExtensionOf(c.Path, system), parts.Extension);
    }
  }
}

// Any separator of the system counts as a delimiter already there: "/tmp/out/" stays as it is on
// Windows, though a backslash is what gets added there. On Posix the backslash is an ordinary
// character, so "D:\" still gains a slash.
TEST(FileNaming, TrailingDelimiterIsAddedOnlyWhenMissing) {
  struct {
    const char* Folder;
    const char* OnPosix;
    const char* OnWindows;
  } const cases[] = {
      {"/tmp/out", "/tmp/out/", "/tmp/out\\"},
      {"/tmp/out/", "/tmp/out/", "/tmp/out/"},
      {"D:\\", "D:\\/", "D:\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithTrailingDelimiter(c.Folder, Posix), c.OnPosix) << c.Folder;
    EXPECT_EQ(WithTrailingDelimiter(c.Folder, Windows), c.OnWindows) << c.Folder;
  }
}

struct TRomNames {
  const char* Name;
  TPathSystem System;
  const char* Rom;
  // Written with at least four digits: 7 becomes "0007", while 12345 keeps all five.
  uint16_t Index;
  const char* Archive;
  // Kept apart from DefaultDecompressed because the two differ for a ROM without an extension.
  // Archive 7 of "game" is "game.0007", whose ".0007" then counts as the extension and gives
  // "game.dec.0007"; the name made directly from the ROM is "game.0007.dec".
  const char* DecompressedOfArchive;
  const char* DefaultDecompressed;
};

// GoogleTest finds this by the parameter's namespace, so it has to stay beside TRomNames;
// otherwise a failure would show the struct's raw bytes.
void PrintTo(const TRomNames& Names, std::ostream* Out) { *Out << Names.Name; }

class RomNamingTest : public ::testing::TestWithParam<TRomNames> {};

TEST_P(RomNamingTest, NamePartsFollowTheRomName) {
  const TRomNames& n = GetParam();
  const QString rom = QString::fromLatin1(n.Rom);
  EXPECT_EQ(NamePart(ArchiveFileName(rom, n.Index, n.System), n.System), n.Archive);
  // The archive's name is fed back in, as when an extracted file is decompressed later without the
  // ROM's name at hand.
  EXPECT_EQ(NamePart(DecompressedFileName(ArchiveFileName(rom, n.Index, n.System), n.System), n.System),
            n.DecompressedOfArchive);
  EXPECT_EQ(NamePart(DefaultDecompressedFileName(rom, n.Index, n.System), n.System), n.DefaultDecompressed);
}

// Name becomes the suffix of the test's name, so each must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Roms, RomNamingTest,
    ::testing::Values(
        TRomNames{"Archive7", Posix, "/data/roms/game.smc", 7, "game.0007.smc", "game.0007.dec.smc", "game.0007.dec.smc"},
        TRomNames{"Archive12345", Posix, "/data/roms/game.smc", 12345, "game.12345.smc", "game.12345.dec.smc",
                  "game.12345.dec.smc"},
        TRomNames{"TwoDots", Posix, "/data/roms/game.eu.smc", 0, "game.eu.0000.smc", "game.eu.0000.dec.smc",
                  "game.eu.0000.dec.smc"},
        TRomNames{"WindowsPath", Windows, "C:\\roms\\game.bin", 42, "game.0042.bin", "game.0042.dec.bin",
                  "game.0042.dec.bin"},
        TRomNames{"NoExtension", Posix, "/data/roms/game", 7, "game.0007", "game.dec.0007", "game.0007.dec"},
        TRomNames{"DotInFolder", Posix, "/data/roms.old/game", 7, "game.0007", "game.dec.0007", "game.0007.dec"},
        TRomNames{"ColonOnPosix", Posix, "/data/Brim: EU.smc", 0, "Brim: EU.0000.smc", "Brim: EU.0000.dec.smc",
                  "Brim: EU.0000.dec.smc"},
        TRomNames{"ColonOnWindows", Windows, "/data/Brim: EU.smc", 0, " EU.0000.smc", " EU.0000.dec.smc",
                  " EU.0000.dec.smc"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Whole paths are compared here, so the folder must survive too. ".dec" goes before the last dot
// only, or at the end when there is none.
TEST(FileNaming, DecompressedNamesOfChosenPaths) {
  EXPECT_EQ(DecompressedFileName("/tmp/out/part7.bin", Posix), "/tmp/out/part7.dec.bin");
  EXPECT_EQ(DecompressedFileName("/tmp/out/part7", Posix), "/tmp/out/part7.dec");
  EXPECT_EQ(DecompressedFileName("D:\\x\\a.b.c", Windows), "D:\\x\\a.b.dec.c");
}

// A backslash path tells the two defaults apart, as it is split on Windows only.
TEST(FileNaming, TheHostRulesAreTheDefault) {
#ifdef Q_OS_WIN
  EXPECT_EQ(NamePart("C:\\roms\\game.bin"), "game.bin");
#else
  EXPECT_EQ(NamePart("C:\\roms\\game.bin"), "C:\\roms\\game.bin");
#endif
}

}  // namespace
