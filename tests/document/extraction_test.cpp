// Extraction of many archives into a folder: the files written ahead on
// several threads land as one-by-one extraction would leave them, in order,
// and a stop or a failure leaves exactly the files of the archives before it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>

#include "document/extraction.h"
#include "document/manifest.h"
#include "system/filenaming.h"
#include "system/filestore.h"
#include "system/operationerror.h"
#include "system/progress.h"
#include "support/greedystream.h"
#include "support/qtfiles.h"
#include "support/romimagebuilder.h"

namespace {

using namespace qttest;
using namespace romtest;

constexpr std::size_t ArchiveCount = 300;

// Raw archives and, every third, a compressed one: one file or two each.
std::vector<uint8_t> ManyArchives() {
  std::vector<TStoredArchive> archives;
  for (std::size_t i = 0; i < ArchiveCount; ++i) {
    if (i % 3 == 0) {
      archives.push_back({.Bytes = GreedyStream(Text("archive " + std::to_string(i) + " archive archive"))});
    } else {
      std::vector<uint8_t> bytes = StoredBytesOf(i, {.Size = static_cast<uint16_t>(40 + i), .Raw = true});
      // A first word no stream opens with.
      bytes[0] = bytes[1] = 0xFF;
      archives.push_back({.Bytes = std::move(bytes), .Raw = true});
    }
  }
  return ImageWithArchives(archives, 256);
}

// Answers true until its call number StopAt.
class TStopAt final : public IProgress {
 public:
  explicit TStopAt(std::size_t StopAt) : FStopAt(StopAt) {}
  bool Continue(int64_t, int64_t) override { return FCalls++ < FStopAt; }

 private:
  std::size_t FStopAt;
  std::size_t FCalls = 0;
};

class ManyArchivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // What one archive after another gives: the files, in order.
    for (std::size_t i = 0; i < ArchiveCount; ++i) {
      const auto index = static_cast<uint16_t>(i);
      const TExtractedArchive one = ExtractArchive(Rom, index, QDir(Reference.path()).filePath(Name(index)));
      std::vector<QString>& files = FilesOf.emplace_back(1, Name(index));
      if (!one.DecompressedPath.isEmpty()) files.push_back(QFileInfo(one.DecompressedPath).fileName());
    }
    ASSERT_EQ(FilesOf[3].size(), 2u);
    ASSERT_EQ(FilesOf[4].size(), 1u);
  }

  QString Name(uint16_t Index) const { return QFileInfo(ExtractionPath({}, RomName, Index)).fileName(); }

  // The files of the archives before Archive, in order.
  std::vector<QString> FilesBefore(std::size_t Archive) const {
    std::vector<QString> files;
    for (std::size_t i = 0; i < Archive; ++i) files.insert(files.end(), FilesOf[i].begin(), FilesOf[i].end());
    return files;
  }

  // The folder holds the files of the archives before Archive, each as one
  // by one extraction wrote it, and Others, and its manifest lists exactly
  // those files with their bytes; no temporary file is left.
  void ExpectFilesBefore(std::size_t Archive, QStringList Others = {}) const {
    const std::vector<QString> files = FilesBefore(Archive);
    QStringList expected(files.begin(), files.end());
    QStringList listed;
    const TManifestFile manifest = ReadManifest(Out, RomName);
    ASSERT_EQ(manifest.State, TManifestState::Read);
    for (const auto& [name, entry] : manifest.Manifest.Files) {
      listed << name;
      const std::vector<uint8_t> bytes = ReadFile(QDir(Out).filePath(name));
      EXPECT_EQ(bytes, ReadFile(QDir(Reference.path()).filePath(name))) << name.toStdString();
      EXPECT_EQ(entry, ManifestEntryOf(bytes)) << name.toStdString();
    }
    expected.sort();
    listed.sort();
    EXPECT_EQ(listed, expected);
    expected << Others << ManifestPath({}, RomName);
    expected.sort();
    QStringList present = QDir(Out).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    present.sort();
    EXPECT_EQ(present, expected);
  }

  const QString RomName = QStringLiteral("game.smc");
  QTemporaryDir Dir;
  QTemporaryDir Reference;
  QString Out = QDir(Dir.path()).filePath(QStringLiteral("out"));
  TRomImage Rom = Loaded(ManyArchives());
  std::vector<std::vector<QString>> FilesOf;  // by archive
};

TEST_F(ManyArchivesTest, TheFilesAreToldInOrderAndAreThoseOfOneByOneExtraction) {
  std::vector<QString> told;
  std::vector<uint16_t> archivesTold;
  TExtractionCallbacks callbacks;
  callbacks.FileWritten = [&](const QString& Path, std::optional<uint16_t> Archive) {
    told.push_back(QFileInfo(Path).fileName());
    // Told once it is whole and in place.
    EXPECT_TRUE(QFileInfo::exists(Path)) << Path.toStdString();
    if (Archive) archivesTold.push_back(*Archive);
  };
  const TFolderExtractionOutcome outcome = ExtractArchives(Rom, RomName, Out, AllArchives(Rom), NoProgress(), callbacks);
  EXPECT_FALSE(outcome.Cancelled);
  ASSERT_EQ(outcome.Extracted.size(), ArchiveCount);
  for (std::size_t i = 0; i < ArchiveCount; ++i) EXPECT_EQ(outcome.Extracted[i].Index, i);
  std::vector<QString> expected = FilesBefore(ArchiveCount);
  EXPECT_EQ(outcome.FilesWritten, expected.size());
  expected.push_back(ManifestPath({}, RomName));
  EXPECT_EQ(told, expected);
  EXPECT_TRUE(std::is_sorted(archivesTold.begin(), archivesTold.end()));
  ExpectFilesBefore(ArchiveCount);

  // Written again over its own files, which the rename now finds in place.
  const QString seventh = QDir(Out).filePath(Name(7));
  ASSERT_TRUE(QFile::setPermissions(seventh, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  const QFileDevice::Permissions odd = QFile::permissions(seventh);
  ExtractArchives(Rom, RomName, Out, AllArchives(Rom));
  ExpectFilesBefore(ArchiveCount);
  EXPECT_EQ(QFile::permissions(seventh), odd);
}

TEST_F(ManyArchivesTest, AStopLeavesTheFilesOfTheArchivesBeforeIt) {
  for (const std::size_t stopAt : {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{150}, ArchiveCount - 1}) {
    SCOPED_TRACE(stopAt);
    QDir(Out).removeRecursively();
    TStopAt progress(stopAt);
    const TFolderExtractionOutcome outcome = ExtractArchives(Rom, RomName, Out, AllArchives(Rom), progress);
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_EQ(outcome.Extracted.size(), stopAt);
    EXPECT_EQ(outcome.FilesWritten, FilesBefore(stopAt).size());
    ExpectFilesBefore(stopAt);
  }
}

TEST_F(ManyArchivesTest, AFailureIsTheFirstFilesInOrderAndLeavesTheFilesBeforeIt) {
  // Folders where two files would go: the earlier one stops the run, though
  // a thread staging ahead may meet the later one first.
  struct TCase {
    std::size_t Archive;  // whose file cannot be written
    std::size_t File;     // 0 its archive file, 1 its decompressed file
  };
  for (const TCase c : {TCase{0, 0}, TCase{150, 0}, TCase{201, 1}}) {
    SCOPED_TRACE(c.Archive);
    QDir(Out).removeRecursively();
    const QString blocked = FilesOf[c.Archive][c.File];
    const QString later = FilesOf[c.Archive + 60][0];
    ASSERT_TRUE(QDir().mkpath(QDir(Out).filePath(blocked)));
    ASSERT_TRUE(QDir().mkpath(QDir(Out).filePath(later)));
    std::vector<QString> told;
    TExtractionCallbacks callbacks;
    callbacks.FileWritten = [&](const QString& Path, std::optional<uint16_t>) {
      told.push_back(QFileInfo(Path).fileName());
    };
    QString message;
    try {
      ExtractArchives(Rom, RomName, Out, AllArchives(Rom), NoProgress(), callbacks);
    } catch (const TOperationError& error) {
      message = error.Message();
    }
    // Named as the extraction joins folder and file: with the system's delimiter.
    EXPECT_EQ(message, UnableToOpenFileMessage(WithTrailingDelimiter(Out) + blocked));
    std::vector<QString> expected = FilesBefore(c.Archive);
    expected.insert(expected.end(), FilesOf[c.Archive].begin(), FilesOf[c.Archive].begin() + static_cast<long>(c.File));
    expected.push_back(ManifestPath({}, RomName));
    EXPECT_EQ(told, expected);
    // The files before it, the archive file of a decompressed one that failed
    // included, and the two folders.
    const TManifestFile manifest = ReadManifest(Out, RomName);
    EXPECT_EQ(manifest.Manifest.Files.size(), expected.size() - 1);
    if (c.File == 0) ExpectFilesBefore(c.Archive, {blocked, later});
  }
}

}  // namespace
