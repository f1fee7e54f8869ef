// Writing a patch file: the file holds exactly the verified patch, and a
// refusal leaves nothing on disk.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "document/patchfile.h"
#include "patch/patchformat.h"

namespace {

// A file that cannot be opened gives an empty vector, just like an empty file, so a missing patch
// shows up as a mismatch with the outcome's bytes.
std::vector<uint8_t> FileBytes(const QString& Path) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) return {};
  const QByteArray Bytes = File.readAll();
  return std::vector<uint8_t>(Bytes.begin(), Bytes.end());
}

TEST(PatchFile, WritesTheVerifiedPatch) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const std::vector<uint8_t> Source(5000, 0x10);
  std::vector<uint8_t> Target = Source;
  Target[1234] = 0x99;
  // One name for each format; the uppercase IPS shows that the extension is matched without regard
  // to case.
  for (const char* Name : {"hack.bps", "hack.IPS"}) {
    const QString Path = Dir.filePath(QString::fromLatin1(Name));
    const TPatchOutcome Outcome = WritePatchFile(Path, Source, Target);
    ASSERT_TRUE(Outcome.Made()) << Name;
    EXPECT_EQ(FileBytes(Path), Outcome.Bytes) << Name;
    EXPECT_EQ(ApplyPatch(FileBytes(Path), Source).Bytes, Target) << Name;
  }
}

TEST(PatchFile, ARefusalWritesNothing) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const std::vector<uint8_t> Source(100, 1);
  const std::vector<uint8_t> Shorter(50, 1);
  // Source and target are the same here, which leaves the extension as the reason to refuse.
  EXPECT_EQ(WritePatchFile(Dir.filePath("hack.txt"), Source, Source).Refusal, TPatchRefusal::UnknownExtension);
  EXPECT_EQ(WritePatchFile(Dir.filePath("hack.ips"), Source, Shorter).Refusal, TPatchRefusal::ShrinksForIps);
  // Hidden files are listed as well, so a leftover temporary file with a leading dot would be
  // noticed.
  EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
