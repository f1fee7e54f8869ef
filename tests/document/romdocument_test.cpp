// The opened ROM as one document: every change undone gives the file as
// opened back byte for byte and redone the image after it; what changed since
// the ROM was opened, and the room left; open all or nothing.
#include "document/romdocument.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include "system/filenaming.h"
#include "system/operationerror.h"
#include "patch/ipspatch.h"
#include "support/qtfiles.h"
#include "support/romimagebuilder.h"

namespace {

using namespace romtest;
using namespace qttest;

// 0: padded (its pad byte not 0, so a rebuild's zeroing shows), 1: raw, 2: a
// 300-byte archive; 64 bytes of room behind them.
const std::vector<TStoredArchive> Archives =
    Generate({{.Size = 12, .Padded = true}, {.Size = 6, .Raw = true}, {.Size = 300}});

class RomDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    RomPath = Dir.filePath("game.smc");
    WriteFile(RomPath, Original);
    Document.Open(RomPath);
  }

  std::vector<uint8_t> Now() const { return {Document.Bytes().begin(), Document.Bytes().end()}; }
  std::vector<bool> Marks() const {
    std::vector<bool> marks;
    for (std::size_t index = 0; index < Document.Image().Archives().size(); ++index)
      marks.push_back(Document.ArchiveChanged(static_cast<uint16_t>(index)));
    return marks;
  }

  QTemporaryDir Dir;
  const std::vector<uint8_t> Original = ImageWithArchives(Archives);
  QString RomPath;
  TRomDocument Document;
};

TEST_F(RomDocumentTest, EveryChangeUndoesToTheFileAsOpenedAndRedoesToTheImageAfter) {
  struct {
    const char* Name;
    std::function<void(TRomDocument&, const QString& Folder)> Change;
    TEditLabel Label;
  } const cases[] = {
      {"compressed replacement",
       [](TRomDocument& Rom, const QString&) {
         ASSERT_TRUE(Rom.ReplaceArchive(1, Text("a stream, a stream, a stream"), TEncoding::Greedy).Done());
       },
       {TEditKind::ReplaceArchive, 1}},
      // What a dropped file stored as it is does.
      {"raw replacement that shrinks",
       [](TRomDocument& Rom, const QString&) {
         ASSERT_TRUE(Rom.ReplaceArchive(0, Text("odd"), TEncoding::Raw).Done());
       },
       {TEditKind::ReplaceArchive, 0}},
      {"folder packed",
       [](TRomDocument& Rom, const QString& Folder) {
         WriteFile(QDir(Folder).filePath(NamePart(ArchiveFileName(Rom.Path(), 2))), Text("new archive 2"));
         WriteFile(QDir(Folder).filePath(NamePart(ArchiveFileName(Rom.Path(), 1))), Text("raw 1 longer"));
         const TChangeOutcome outcome = Rom.PackFolder(Folder);
         ASSERT_FALSE(outcome.Refused());
         ASSERT_EQ(outcome.Changes.size(), 2u);
       },
       {TEditKind::ReplaceAllFromFolder, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Document.Open(RomPath);
    const QString folder = Dir.filePath(QString::fromLatin1(c.Name));
    ASSERT_TRUE(QDir().mkpath(folder));
    c.Change(Document, folder);
    const std::vector<uint8_t> after = Now();
    const std::vector<TArchiveRecord> afterTable = Document.Image().Archives();
    ASSERT_NE(after, Original);
    EXPECT_TRUE(Document.Modified());
    EXPECT_EQ(Document.UndoLabel(), c.Label);
    EXPECT_FALSE(Document.CanRedo());

    Document.Undo();
    EXPECT_EQ(Now(), Original);
    EXPECT_EQ(Document.Image().Archives(), Loaded(Original).Archives());
    EXPECT_FALSE(Document.Modified());
    EXPECT_FALSE(Document.CanUndo());
    EXPECT_EQ(Document.RedoLabel(), c.Label);
    const QString saved = Dir.filePath("saved.smc");
    Document.Save(saved);
    EXPECT_EQ(ReadFile(saved), Original);

    Document.Redo();
    EXPECT_EQ(Now(), after);
    EXPECT_EQ(Document.Image().Archives(), afterTable);
    EXPECT_TRUE(Document.Modified());
    Document.Save(saved);
    EXPECT_FALSE(Document.Modified());
    EXPECT_EQ(ReadFile(saved), after);
  }
}

// Marks follow what an archive holds, not where it lies: the padded archive
// in front has its pad byte zeroed and the one behind moves, neither is
// marked. The room left shrinks by the growth.
TEST_F(RomDocumentTest, MarksAndTheRoomLeftFollowReplacementUndoAndRedo) {
  const TArchiveArea opened = Document.Area();
  EXPECT_TRUE(opened.Contiguous);
  EXPECT_EQ(opened.Free, static_cast<int64_t>(DefaultTailRoom));
  EXPECT_EQ(Marks(), (std::vector<bool>{false, false, false}));

  ASSERT_TRUE(Document.ReplaceArchive(1, std::vector<uint8_t>(16, 0x42), TEncoding::Raw).Done());
  EXPECT_NE(Document.Image().Archives()[2].Offset, Loaded(Original).Archives()[2].Offset);
  EXPECT_EQ(Document.Image().StoredBytes(0).back(), 0);
  EXPECT_EQ(Marks(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(Document.Area().Free, opened.Free - 10);
  EXPECT_EQ(Document.Area().End, opened.End + 10);

  Document.Undo();
  EXPECT_EQ(Marks(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(Document.Area().Free, opened.Free);
  Document.Redo();
  EXPECT_EQ(Marks(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(Document.Area().Free, opened.Free - 10);

  // Archive 2's own bytes stored raw: only its flag differs.
  Document.Undo();
  const std::span<const uint8_t> own = Document.Image().StoredBytes(2);
  ASSERT_TRUE(Document.ReplaceArchive(2, std::vector<uint8_t>(own.begin(), own.end()), TEncoding::Raw).Done());
  EXPECT_EQ(Marks(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(Document.Area().Free, opened.Free);
}

TEST_F(RomDocumentTest, ARefusalOrAFailedOpenChangesNothing) {
  ASSERT_TRUE(Document.ReplaceArchive(2, Text("grown"), TEncoding::Raw).Done());
  const std::vector<uint8_t> before = Now();
  const std::vector<TArchiveRecord> table = Document.Image().Archives();

  // Made on the image itself, a refused replacement writes nothing into it.
  const TChangeOutcome refused = Document.ReplaceArchive(2, std::vector<uint8_t>(2000, 1), TEncoding::Raw);
  EXPECT_FALSE(refused.Done());
  EXPECT_EQ(Now(), before);
  EXPECT_EQ(Document.Image().Archives(), table);
  Document.Undo();  // the one step is the replacement before the refusal
  EXPECT_FALSE(Document.CanUndo());
  Document.Redo();

  EXPECT_THROW(Document.Open(Dir.filePath("missing.smc")), TOperationError);
  EXPECT_EQ(Document.Path(), RomPath);
  EXPECT_EQ(Now(), before);
  EXPECT_TRUE(Document.CanUndo());

  // Opening starts a new history; closing leaves nothing.
  Document.Open(RomPath);
  EXPECT_FALSE(Document.CanUndo());
  EXPECT_FALSE(Document.Modified());
  Document.Close();
  EXPECT_TRUE(Document.Path().isEmpty());
  EXPECT_FALSE(Document.Image().HasData());
  EXPECT_TRUE(Document.OpenedBytes().empty());
}

// A command of the command line makes one change and writes it everywhere
// at once: it keeps no history.
TEST_F(RomDocumentTest, ACommandsDocumentKeepsNoHistoryAndWritesEveryOutput) {
  TRomDocument command(TUndoHistory::None);
  command.OpenLocked(RomPath);
  ASSERT_TRUE(command.ReplaceArchive(2, Text("grown"), TEncoding::Raw).Done());
  EXPECT_FALSE(command.CanUndo());
  EXPECT_TRUE(command.Modified());

  const QString out = Dir.filePath("out.smc");
  const TWriteOutcome written = command.WriteOutputs({{out}, true, Dir.filePath("out.bps")});
  EXPECT_TRUE(written.Written);
  const std::vector<uint8_t> now(command.Bytes().begin(), command.Bytes().end());
  EXPECT_EQ(ReadFile(RomPath), now);
  EXPECT_EQ(ReadFile(out), now);
  EXPECT_TRUE(QFileInfo::exists(Dir.filePath("out.bps")));
  EXPECT_FALSE(command.Modified());
}

// A command that writes no patch makes its change on the image as opened: a
// refused change leaves it exactly as it was, an accepted one is written as
// the copy's would be, and no patch can then be made from what is gone.
TEST_F(RomDocumentTest, ACommandWithoutAPatchChangesTheImageAsOpenedOnlyWhenTheChangeIsMade) {
  TRomDocument copied(TUndoHistory::None);
  TRomDocument command(TUndoHistory::None, TOpenedImage::GivenUpOnChange);
  copied.Open(RomPath);
  command.OpenLocked(RomPath);
  EXPECT_FALSE(command.ReplaceArchive(2, std::vector<uint8_t>(2000, 1), TEncoding::Raw).Done());
  EXPECT_FALSE(command.ReplaceArchive(1, std::vector<uint8_t>(65535, 1), TEncoding::Raw).Done());  // too long
  EXPECT_EQ(std::vector<uint8_t>(command.Bytes().begin(), command.Bytes().end()), Original);
  EXPECT_EQ(std::vector<uint8_t>(command.OpenedBytes().begin(), command.OpenedBytes().end()), Original);
  EXPECT_FALSE(command.Modified());

  ASSERT_TRUE(copied.ReplaceArchive(2, Text("grown"), TEncoding::Raw).Done());
  ASSERT_TRUE(command.ReplaceArchive(2, Text("grown"), TEncoding::Raw).Done());
  EXPECT_TRUE(std::ranges::equal(command.Bytes(), copied.Bytes()));
  EXPECT_TRUE(command.Modified());
  EXPECT_TRUE(command.ArchiveChanged(0) && command.ArchiveChanged(2));  // nothing left to compare with
  EXPECT_THROW(command.WriteOutputs({{}, true, Dir.filePath("out.bps")}), TOperationError);
  EXPECT_FALSE(QFileInfo::exists(Dir.filePath("out.bps")));
  EXPECT_EQ(ReadFile(RomPath), Original);
  ASSERT_TRUE(command.WriteOutputs({{}, true, {}}).Written);
  EXPECT_TRUE(std::ranges::equal(ReadFile(RomPath), copied.Bytes()));
  EXPECT_FALSE(command.Modified());
}

// The patch is made first: one that cannot be made writes none of the outputs.
TEST_F(RomDocumentTest, APatchThatCannotBeMadeWritesNothing) {
  const QString big = Dir.filePath("big.smc");
  std::vector<uint8_t> image = Original;
  image.resize(ips::MaxImageSize + 1);  // one byte more than an IPS patch reaches
  WriteFile(big, image);
  TRomDocument command(TUndoHistory::None);
  command.OpenLocked(big);
  const TWriteOutcome outcome =
      command.WriteOutputs({{Dir.filePath("out.smc")}, true, Dir.filePath("out.ips")});
  EXPECT_FALSE(outcome.Written);
  EXPECT_EQ(outcome.Patch.Refusal, TPatchRefusal::TooLargeForIps);
  EXPECT_FALSE(QFileInfo::exists(Dir.filePath("out.smc")));
  EXPECT_FALSE(QFileInfo::exists(Dir.filePath("out.ips")));
  EXPECT_EQ(ReadFile(big), image);
}

// Saved, the document stays open on the file written: a save over the file
// it wrote itself is no other program's change, while the bytes as opened
// stay what the marks and a patch start from.
TEST_F(RomDocumentTest, SaveKeepsTheDocumentOnTheFileWritten) {
  ASSERT_TRUE(Document.ReplaceArchive(1, Text("first"), TEncoding::Raw).Done());
  ASSERT_TRUE(Document.Save(RomPath, TChangedOnDisk::Keep).Written);
  ASSERT_TRUE(Document.ReplaceArchive(1, Text("second one"), TEncoding::Raw).Done());
  ASSERT_TRUE(Document.Save(RomPath, TChangedOnDisk::Keep).Written);
  EXPECT_EQ(ReadFile(RomPath), Now());
  EXPECT_EQ(std::vector<uint8_t>(Document.OpenedBytes().begin(), Document.OpenedBytes().end()), Original);
  EXPECT_EQ(Marks(), (std::vector<bool>{false, true, false}));

  const QString copy = Dir.filePath("copy.smc");
  ASSERT_TRUE(Document.Save(copy, TChangedOnDisk::Keep).Written);
  EXPECT_EQ(Document.Path(), copy);
  WriteFile(copy, Text("another program's"));
  ASSERT_TRUE(Document.ReplaceArchive(1, Text("third"), TEncoding::Raw).Done());
  EXPECT_FALSE(Document.Save(copy, TChangedOnDisk::Keep).Written);
  EXPECT_EQ(ReadFile(copy), Text("another program's"));
  EXPECT_TRUE(Document.Modified());
}

}  // namespace
