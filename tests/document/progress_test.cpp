// Where long operations stop when asked: what each leaves behind, and the
// step run aside while its caller keeps asking.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "document/extraction.h"
#include "document/folderpack.h"
#include "document/manifest.h"
#include "system/operationerror.h"
#include "document/patchfile.h"
#include "system/progress.h"
#include "document/romdocument.h"
#include "support/greedystream.h"
#include "support/qtfiles.h"
#include "support/romimagebuilder.h"

namespace {

using namespace qttest;
using namespace romtest;

// Answers true until its call number StopAt, then false; notes every step.
class TStopAt final : public IProgress {
 public:
  explicit TStopAt(std::size_t StopAt) : FStopAt(StopAt) {}
  bool Continue(int64_t Done, int64_t Total) override {
    // The step is noted before the answer, so the size is the number of the current call. With
    // StopAt 0 the first call already answers false; with 2, two calls answer true and the third
    // false.
    Steps.emplace_back(Done, Total);
    return Steps.size() <= FStopAt;
  }
  std::vector<std::pair<int64_t, int64_t>> Steps;

 private:
  std::size_t FStopAt;
};

// Archive 0 compressed, 1 raw, 2 compressed: five files in all.
std::vector<uint8_t> SampleImage() {
  // The explicit length of 12 keeps the zero byte after the 11 visible characters. A compressed
  // archive is extracted to two files and a raw one to a single file, hence 2 + 1 + 2 = 5.
  return ImageWithArchives({{.Bytes = GreedyStream(Text("first first first first"))},
                            {.Bytes = Text(std::string_view("zz raw data\0", 12)), .Padded = true, .Raw = true},
                            {.Bytes = GreedyStream(Text("third third third third"))}},
                           256);
}

class ProgressStops : public ::testing::Test {
 protected:
  const QString RomName = QStringLiteral("game.smc");
  QTemporaryDir Dir;
  // Initialised from Dir, so Dir has to be declared first.
  QString Folder = Dir.path();
  TRomImage Rom = Loaded(SampleImage());
};

TEST_F(ProgressStops, ExtractionStopsBeforeAnArchiveAndItsManifestListsTheFilesBefore) {
  // Indexed by the number of archives finished before the stop: none, then the first archive's two
  // files, then the raw archive's one more.
  const std::size_t filesBefore[] = {0, 2, 3};
  for (std::size_t stopAt = 0; stopAt < 3; ++stopAt) {
    SCOPED_TRACE(stopAt);
    // The folder is emptied for each round, or files of an earlier round would be counted below.
    QDir(Folder).removeRecursively();
    QDir().mkpath(Folder);
    TStopAt progress(stopAt);
    const TFolderExtractionOutcome outcome = ExtractArchives(Rom, RomName, Folder, AllArchives(Rom), progress);
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_EQ(outcome.Extracted.size(), stopAt);
    EXPECT_EQ(outcome.FilesWritten, filesBefore[stopAt]);
    EXPECT_EQ(outcome.FilesPlanned, 5u);
    EXPECT_EQ(ReadManifest(Folder, RomName).Manifest.Files.size(), filesBefore[stopAt]);
    // The one extra file is the manifest, which is written even when the stop comes before the
    // first archive.
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden).size(), filesBefore[stopAt] + 1);
  }
  TStopAt never(100);
  const TFolderExtractionOutcome outcome = ExtractArchives(Rom, RomName, Folder, AllArchives(Rom), never);
  EXPECT_FALSE(outcome.Cancelled);
  EXPECT_EQ(outcome.FilesWritten, 5u);
  // A run that is not stopped ends with a report of all three archives done out of three.
  EXPECT_EQ(never.Steps.back(), (std::pair<int64_t, int64_t>{3, 3}));
}

TEST_F(ProgressStops, APackStoppedAtAnyStepChangesNothing) {
  ExtractArchives(Rom, RomName, Folder, AllArchives(Rom));
  // The edited text is longer than the original, so a pack that went through would have to change
  // the image; an unchanged image then really shows the stop.
  WriteFile(QDir(Folder).filePath("game.0000.dec.smc"), Text("first, edited and longer than before"));
  const std::vector<uint8_t> before = ImageOf(Rom);
  // Three archives read, three packed, and the question before the changes.
  for (std::size_t stopAt = 0; stopAt <= 6; ++stopAt) {
    SCOPED_TRACE(stopAt);
    TStopAt progress(stopAt);
    const TChangeOutcome outcome = PackFolderInto(Rom, RomName, Folder, TEncoding::Greedy, progress);
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_TRUE(outcome.Changes.empty() && outcome.Problems.empty() && outcome.Warnings.empty());
    EXPECT_EQ(ImageOf(Rom), before);
    // The refused call is the last one noted, and it reports as many steps done as were allowed.
    // For stopAt 6 that is the seventh call, with 6 of 6 done, asked just before the changes.
    EXPECT_EQ(progress.Steps.back(), (std::pair<int64_t, int64_t>{static_cast<int64_t>(stopAt), 6}));
  }
  TStopAt never(100);
  const TChangeOutcome outcome = PackFolderInto(Rom, RomName, Folder, TEncoding::Greedy, never);
  EXPECT_FALSE(outcome.Cancelled);
  // All the files are in the folder, but only the edited archive counts as a change.
  EXPECT_EQ(outcome.Changes.size(), 1u);
}

TEST_F(ProgressStops, AStoppedPatchOrOpenLeavesFileAndDocumentAsTheyWere) {
  const QString patch = QDir(Folder).filePath("hack.bps");
  std::vector<uint8_t> target = SampleImage();
  // One flipped bit gives the patch a difference to record, and lets the check on the document
  // tell the two images apart.
  target[0] ^= 1;
  TStopAt stop(0);
  EXPECT_FALSE(WritePatchFile(patch, SampleImage(), target, stop));
  EXPECT_FALSE(FileExists(patch));

  const QString first = QDir(Folder).filePath("first.smc");
  const QString second = QDir(Folder).filePath("second.smc");
  WriteFile(first, SampleImage());
  WriteFile(second, target);
  TRomDocument document;
  document.Open(first);
  TStopAt stopOpen(0);
  EXPECT_FALSE(document.Open(second, stopOpen));
  EXPECT_EQ(document.Path(), first);
  EXPECT_EQ(ImageOf(document.Image()), SampleImage());
}

TEST(RunStepAside, AsksMeanwhileAndPassesTheWorksFailureOn) {
  TStopAt stopSecond(1);
  bool done = false;
  // The work holds a reference to the local flag, so the call must not return before the work has
  // ended, even after an answer to stop. The sleep leaves time for the second question, which is
  // the one answered false.
  EXPECT_FALSE(RunStepAside(stopSecond, 0, 0, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    done = true;
  }));
  EXPECT_TRUE(done);  // the work ran to its end all the same
  EXPECT_EQ(stopSecond.Steps.size(), 2u);  // no question after the answer to stop

  TStopAt never(1000);
  // The exception is thrown inside the work and has to come out of RunStepAside with its type
  // intact.
  EXPECT_THROW(RunStepAside(never, 0, 0, [] { throw TOperationError(QStringLiteral("failed")); }), TOperationError);
}

}  // namespace
