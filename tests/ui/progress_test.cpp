// Long work in the window: the progress it reports, the dialog that shows it,
// and what Cancel leaves behind.
#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <chrono>

#include "document/manifest.h"
#include "support/greedystream.h"
#include "support/manifestfiles.h"
#include "ui/progressdialog.h"
#include "support/windowfixture.h"

namespace {

using TSteps = std::vector<std::pair<int64_t, int64_t>>;

// Two compressed archives around a raw one: an extraction writes five files,
// two for archive 0, one for archive 1 and two for archive 2.
std::vector<uint8_t> SampleImage() {
  return ImageWithArchives({{.Bytes = GreedyStream(Text("first first first first"))},
                            {.Bytes = Text(std::string_view("zz raw data\0", 12)), .Padded = true, .Raw = true},
                            {.Bytes = GreedyStream(Text("third third third third"))}},
                           256);
}

// The files of each archive in extraction order, with what each must hold.
std::vector<std::pair<QString, std::vector<uint8_t>>> ExpectedFiles(const TRomImage& Rom) {
  const auto stored = [&](uint16_t Index) {
    const std::span<const uint8_t> bytes = Rom.StoredBytes(Index);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
  return {{QStringLiteral("game.0000.smc"), stored(0)},
          {QStringLiteral("game.0000.dec.smc"), Text("first first first first")},
          {QStringLiteral("game.0001.smc"), stored(1)},
          {QStringLiteral("game.0002.smc"), stored(2)},
          {QStringLiteral("game.0002.dec.smc"), Text("third third third third")}};
}

class ProgressTest : public WindowTest {
 protected:
  void SetUp() override {
    Image = SampleImage();
    OpenRom(Image);
    Folder = PathOf("files");
    QDir().mkpath(Folder);
    Dialogs.ProgressTexts.clear();
    Dialogs.ProgressSteps.clear();
  }
  void ExtractAll() {
    Dialogs.DirAnswers.push_back(Folder);
    Form().miExtractDecompressAll->trigger();
  }
  QStringList FolderFiles() const { return QDir(Folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

  // The folder holds exactly the first Count files of the extraction, each
  // whole, and the manifest lists exactly them.
  void ExpectFirstFiles(std::size_t Count) {
    const auto expected = ExpectedFiles(Window->Rom());
    QStringList names;
    for (std::size_t k = 0; k < Count; ++k) {
      names << expected[k].first;
      EXPECT_EQ(ReadFile(QDir(Folder).filePath(expected[k].first)), expected[k].second) << expected[k].first.toStdString();
    }
    QStringList present = names;
    present << QStringLiteral("game.smc.manifest.json");
    present.sort();
    EXPECT_EQ(FolderFiles(), present);
    EXPECT_EQ(ManifestIn(Folder, QStringLiteral("game.smc")).Files, EntriesOf(Folder, names));
  }

  std::vector<uint8_t> Image;
  QString Folder;
};

TEST_F(ProgressTest, ExtractionCountsTheArchivesAndItsReportStaysWhenItEnds) {
  ExtractAll();
  EXPECT_EQ(Dialogs.ProgressTexts, std::vector<QString>{QStringLiteral("Extracting the archives...")});
  EXPECT_EQ(Dialogs.ProgressSteps, (TSteps{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text, "All files were extracted successfully!");
  ExpectFirstFiles(5);
}

TEST_F(ProgressTest, CancelledExtractionLeavesWholeFilesListedInTheManifest) {
  struct TCase {
    std::size_t CancelAt;  // the archive before which Cancel stops it
    std::size_t Files;     // the files of the archives before it
  };
  for (const TCase c : {TCase{0, 0}, TCase{1, 2}, TCase{2, 3}}) {
    SCOPED_TRACE(c.CancelAt);
    QDir(Folder).removeRecursively();
    QDir().mkpath(Folder);
    Dialogs.Messages.clear();
    Dialogs.ProgressSteps.clear();
    Dialogs.CancelAtStep = c.CancelAt;
    ExtractAll();
    EXPECT_EQ(Dialogs.ProgressSteps.size(), c.CancelAt + 1);  // asked no more once told to stop
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0].Text,
              QStringLiteral("Extraction was cancelled: %1 of 5 files were written.").arg(c.Files));
    ExpectFirstFiles(c.Files);
  }
  // Told to stop only once every archive was written, it had ended.
  Dialogs.Messages.clear();
  Dialogs.ProgressSteps.clear();
  Dialogs.CancelAtStep = 3;
  ExtractAll();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text, "All files were extracted successfully!");
}

TEST_F(ProgressTest, CancelledReplaceAllChangesNothing) {
  ExtractAll();
  const QString manifestPath = QDir(Folder).filePath(QStringLiteral("game.smc.manifest.json"));
  const std::vector<uint8_t> manifest = ReadFile(manifestPath);
  WriteFile(QDir(Folder).filePath("game.0000.dec.smc"), Text("first, edited and longer than before"));
  WriteFile(QDir(Folder).filePath("game.0001.smc"), Text("zz raw DATA\xEE"));
  const TSnapshot before = Snapshot();

  // Each archive is read (steps 0-2), then packed (3-5); step 6 comes just
  // before the changes are made.
  for (const std::size_t cancelAt : {0u, 2u, 3u, 6u}) {
    SCOPED_TRACE(cancelAt);
    Dialogs.Messages.clear();
    Dialogs.ProgressSteps.clear();
    Dialogs.CancelAtStep = cancelAt;
    Dialogs.DirAnswers.push_back(Folder);
    Form().miReplaceAllFromFolder->trigger();
    EXPECT_EQ(Dialogs.ProgressSteps.size(), cancelAt + 1);
    EXPECT_TRUE(Dialogs.Messages.empty());
    EXPECT_TRUE(Dialogs.Errors.empty());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(Window->RomModified());
    EXPECT_FALSE(Window->Document().CanUndo());
    EXPECT_EQ(ReadFile(manifestPath), manifest);
  }

  Dialogs.Messages.clear();
  Dialogs.ProgressSteps.clear();
  Dialogs.CancelAtStep.reset();
  Dialogs.DirAnswers.push_back(Folder);
  Form().miReplaceAllFromFolder->trigger();
  EXPECT_EQ(Dialogs.ProgressSteps.back(), (std::pair<int64_t, int64_t>{6, 6}));
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text, "2 archives were replaced: 000, 001.");
}

TEST_F(ProgressTest, CancelledPatchWritesNothingAndAnEndedOneReportsAsBefore) {
  WriteFile(QDir(Folder).filePath("game.0000.dec.smc"), Text("edited"));
  const QString patch = PathOf("hack.bps");
  WriteFile(patch, Text("an older patch"));
  Dialogs.CancelAtStep = 0;
  Dialogs.SaveAnswers.push_back(patch);
  Form().miCreatePatch->trigger();
  EXPECT_EQ(Dialogs.ProgressTexts.back(), "Making the patch...");
  EXPECT_TRUE(Dialogs.Messages.empty());
  EXPECT_EQ(ReadFile(patch), Text("an older patch"));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2u);  // the ROM and the old patch

  Dialogs.CancelAtStep.reset();
  Dialogs.SaveAnswers.push_back(patch);
  Form().miCreatePatch->trigger();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text,
            QStringLiteral("Patch was saved as: \"hack.bps\" (%1 bytes).").arg(ReadFile(patch).size()));
}

TEST_F(ProgressTest, CancelledOpenLeavesNoRom) {
  Dialogs.SaveAnswers.push_back(std::nullopt);
  Form().miClose->trigger();
  Dialogs.CancelAtStep = Dialogs.ProgressSteps.size();
  Dialogs.OpenAnswers.push_back(PathOf("game.smc"));
  Form().miOpen->trigger();
  EXPECT_EQ(Dialogs.ProgressTexts.back(), "Opening the ROM image...");
  EXPECT_EQ(MenuStates(), NoRomStates);
  EXPECT_EQ(RowCount(), 0);
  EXPECT_TRUE(Window->RomFileName().isEmpty());
  EXPECT_TRUE(Dialogs.Messages.empty() && Dialogs.Errors.empty());
}

// The real dialog, with no delay: it appears window-modal over the window
// during the extraction, and its Cancel stops it before the next archive.
TEST_F(ProgressTest, TheDialogAppearsOverTheWindowAndItsCancelStopsTheExtraction) {
  Dialogs.MakeProgress = [this](const QString& Text) {
    return std::make_unique<TDelayedProgressDialog>(Window.get(), Text, std::chrono::milliseconds(0));
  };
  bool seen = false;
  QTimer clicker;
  QObject::connect(&clicker, &QTimer::timeout, [&] {
    QProgressDialog* dialog = Window->findChild<QProgressDialog*>();
    if (!dialog || !dialog->isVisible()) return;
    seen = true;
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->labelText(), "Extracting the archives...");
    EXPECT_EQ(dialog->maximum(), 3);
    // Cancel once archives 0 and 1 are written.
    if (dialog->value() == 2) dialog->findChild<QPushButton*>()->click();
  });
  clicker.start(0);
  ExtractAll();
  clicker.stop();
  EXPECT_TRUE(seen);
  EXPECT_EQ(Window->findChild<QProgressDialog*>(), nullptr);  // gone with the work
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text, "Extraction was cancelled: 3 of 5 files were written.");
  ExpectFirstFiles(3);
}

TEST(ProgressDialogTest, WorkShorterThanTheDelayShowsNoDialog) {
  QWidget parent;
  {
    TDelayedProgressDialog progress(&parent, QStringLiteral("Working..."), std::chrono::hours(1));
    for (int64_t step = 0; step <= 100; ++step) EXPECT_TRUE(progress.Continue(step, 100));
    EXPECT_EQ(parent.findChild<QProgressDialog*>(), nullptr);
  }
  TDelayedProgressDialog progress(&parent, QStringLiteral("Working..."), std::chrono::milliseconds(0));
  EXPECT_TRUE(progress.Continue(0, 0));  // how far unknown: a busy bar
  const QProgressDialog* dialog = parent.findChild<QProgressDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->maximum(), 0);
}

}  // namespace
