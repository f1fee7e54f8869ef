#include "document/extraction.h"
#include "document/folderpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <QByteArray>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "codec/ucompressor.h"
#include "system/filenaming.h"
#include "system/filestore.h"
#include "system/platformfiles.h"
#include "document/manifest.h"
#include "document/unpack.h"
#include "rom/archiverepack.h"
#include "rom/romimage.h"
#include "support/greedystream.h"
#include "support/qtfiles.h"
#include "support/romimagebuilder.h"

namespace {

using testbytes::TBytes;

const QString RomName = QStringLiteral("/roms/game.smc");

using qttest::ReadFile;
using romtest::ImageOf;
using romtest::Text;

TBytes Compressed(const TBytes& Data) { return romtest::GreedyStream(Data); }

struct TArchiveData {
  TBytes Data;  // without the pad byte
  bool IsRaw;
};

// The archives back to back behind a well-formed directory, odd data padded
// with a non-zero byte (so that zeroing it shows), TailRoom bytes of filler
// behind the last.
TRomImage RomOf(const std::vector<TArchiveData>& Archives, std::size_t TailRoom) {
  std::vector<romtest::TStoredArchive> Stored;
  for (const TArchiveData& Archive : Archives) {
    TBytes Bytes = Archive.Data;
    const bool Padded = Bytes.size() % 2 == 1;
    if (Padded) Bytes.push_back(0xEE);
    Stored.push_back({.Bytes = Bytes, .Padded = Padded, .Raw = Archive.IsRaw});
  }
  return romtest::Loaded(romtest::ImageWithArchives(Stored, TailRoom));
}

std::ptrdiff_t FirstDifference(const TBytes& A, const TBytes& B) {
  return std::mismatch(A.begin(), A.end(), B.begin(), B.end()).first - A.begin();
}

const TBytes Story = Text("Once upon a time there was a ROM, and the ROM held archives, and the archives held text.");
const TBytes Names = Text("Aldo Brim Cato Dara Aldo Brim Cato Dara Aldo Brim!");
const TBytes Tiles = Text("tiles tiles tiles tiles tiles tiles");
// Raw archives whose first word does not look like an unpacked size: 0xFFFF and 0.
const TBytes RawPadded = {0xFF, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50};
const TBytes RawEven = {0x00, 0x00, 0x01, 0x02, 0x03, 0x04};
// A raw archive that looks compressed all the same: it unpacks to "abc" and
// two bytes of what lies behind it, which change when it moves.
const TBytes RawLikeStream = {0x05, 0x00, 0x1F, 'a', 'b', 'c'};

class FolderPackTest : public ::testing::Test {
 protected:
  // 0: stream, 1: raw and padded, 2: stream, 3: raw, 4: stream, 5: raw
  // but looking compressed.
  void SetUp() override {
    ASSERT_TRUE(Folder.isValid());
    Load(0x200);
  }

  void Load(std::size_t TailRoom) {
    Rom = RomOf({{Compressed(Story), false}, {RawPadded, true}, {Compressed(Names), false}, {RawEven, true},
                 {Compressed(Tiles), false}, {RawLikeStream, true}},
                TailRoom);
    Original = ImageOf(Rom);
  }

  QString ArchivePath(uint16_t Index) const { return ExtractionPath(Folder.path(), RomName, Index); }
  QString DecompressedPath(uint16_t Index) const { return DecompressedFileName(ArchivePath(Index)); }

  // What extraction leaves: every archive's stored bytes and, beside those
  // that look compressed, their unpacked bytes.
  void Extract() {
    for (uint16_t Index = 0; Index < Rom.Archives().size(); ++Index) {
      WriteWholeFile(ArchivePath(Index), Rom.StoredBytes(Index));
      const TUnpackedArchive Unpacked = UnpackArchive(Rom, Index);
      if (Unpacked.Qualifies) WriteWholeFile(DecompressedPath(Index), Unpacked.Bytes);
    }
  }

  // What extraction leaves, with the folder's manifest.
  void ExtractWithManifest() { ExtractArchives(Rom, RomName, Folder.path(), AllArchives(Rom)); }

  TManifest FolderManifest() const { return ReadManifest(Folder.path(), RomName).Manifest; }
  void WriteManifest(const TManifest& Manifest) {
    WriteWholeFile(ManifestPath(Folder.path(), RomName), ManifestBytes(Manifest));
  }

  // Packs the folder, then records the files put back as saving the image
  // over the ROM does.
  TChangeOutcome PackAndSave() {
    TChangeOutcome outcome = PackFolderInto(Rom, RomName, Folder.path());
    if (!outcome.Refused()) RecordPackedFiles(Folder.path(), RomName, outcome.PutBack, Rom);
    return outcome;
  }

  void ExpectUnchanged() {
    EXPECT_TRUE(ImageOf(Rom) == Original) << "first difference at " << FirstDifference(ImageOf(Rom), Original);
    TRomImage Reloaded;
    Reloaded.Assign(Original);
    Reloaded.LoadArchives();
    EXPECT_EQ(Rom.Archives(), Reloaded.Archives());
  }

  QTemporaryDir Folder;
  TRomImage Rom;
  TBytes Original;
};

TEST_F(FolderPackTest, UnchangedFolderChangesNothing) {
  Extract();
  // Files that match no archive, a decompressed file beside a raw archive
  // that does not look compressed, and a padded archive's file whose pad byte
  // is 0 instead of the image's: none of them is a change.
  WriteWholeFile(Folder.filePath(QStringLiteral("notes.txt")), Text("to do"));
  WriteWholeFile(ArchivePath(6), Text("no such archive"));
  WriteWholeFile(DecompressedPath(1), Text("ignored"));
  TBytes PadZero(RawPadded);
  PadZero.push_back(0x00);
  WriteWholeFile(ArchivePath(1), PadZero);

  const TChangeOutcome Outcome = PackFolderInto(Rom, RomName, Folder.path());
  EXPECT_TRUE(Outcome.NothingChanged());
  EXPECT_FALSE(Outcome.Refused());
  const std::vector<TPackWarning> Warnings = {{TPackWarningKind::NoManifest, 0, Folder.path(), RomName}};
  EXPECT_EQ(Outcome.Warnings, Warnings);
  ExpectUnchanged();
}

// A padded archive's file of exactly its stored length: the last byte is the
// pad byte only when it can be one (0 or the image's pad byte); any other
// last byte is data, and every byte goes in.
TEST_F(FolderPackTest, APaddedArchivesLastByteIsDataUnlessItCanBeThePad) {
  const struct {
    uint8_t Last;
    bool Kept;
  } Cases[] = {{0xEE, false}, {0x00, false}, {0x77, true}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Last);
    Load(0x200);
    Extract();
    TBytes Edited = {0xFF, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, Case.Last};
    WriteWholeFile(ArchivePath(1), Edited);
    const TChangeOutcome Outcome = PackFolderInto(Rom, RomName, Folder.path());
    ASSERT_EQ(Outcome.Changes.size(), 1u);
    if (!Case.Kept) Edited.pop_back();
    const std::span<const uint8_t> Stored = Rom.StoredBytes(1);
    EXPECT_EQ(TBytes(Stored.begin(), Stored.begin() + static_cast<std::ptrdiff_t>(Edited.size())), Edited);
    EXPECT_EQ(Rom.Archives()[1].Size, 8);
    EXPECT_EQ(Rom.Archives()[1].IsPadded, !Case.Kept);
  }
}

// Edits of every kind at once give the image that Compress & Replace and
// Replace one archive at a time, in ascending order, would give.
TEST_F(FolderPackTest, EditsEqualOneAtATime) {
  Extract();
  TBytes LongerStory = Story;
  const TBytes More = Text(" Then the story went on, so that every archive behind it had to move.");
  LongerStory.insert(LongerStory.end(), More.begin(), More.end());
  const TBytes ShorterTiles = Text("tile");
  // Edited in place in a hex editor: the same length, the pad byte at the end.
  TBytes EditedInPlace = {0xFF, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0xEE};
  const TBytes LongerRaw = {0x00, 0x00, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  WriteWholeFile(DecompressedPath(0), LongerStory);
  WriteWholeFile(ArchivePath(1), EditedInPlace);
  WriteWholeFile(ArchivePath(3), LongerRaw);
  WriteWholeFile(DecompressedPath(4), ShorterTiles);
  WriteWholeFile(DecompressedPath(5), Text("abcd"));  // a raw archive's: ignored

  TRomImage Model = Rom;
  const TBytes InPlaceData(EditedInPlace.begin(), EditedInPlace.end() - 1);
  ASSERT_TRUE(RepackArchive(Model, 0, Compressed(LongerStory), false).Fits());
  ASSERT_TRUE(RepackArchive(Model, 1, InPlaceData, true).Fits());
  ASSERT_TRUE(RepackArchive(Model, 3, LongerRaw, true).Fits());
  ASSERT_TRUE(RepackArchive(Model, 4, Compressed(ShorterTiles), false).Fits());

  // Every byte behind the final end as it was before, whatever the steps on
  // the way left there.
  const TArchiveRecord& Last = Model.Archives().back();
  TBytes ModelImage = ImageOf(Model);
  std::copy(Original.begin() + Last.Offset + Last.Size, Original.end(), ModelImage.begin() + Last.Offset + Last.Size);

  const std::vector<TArchiveRecord> Before = Rom.Archives();
  const TChangeOutcome Outcome = PackFolderInto(Rom, RomName, Folder.path());
  ASSERT_FALSE(Outcome.Refused());
  ASSERT_GT(Rom.Archives()[0].Size, Before[0].Size);
  EXPECT_TRUE(ImageOf(Rom) == ModelImage) << "first difference at " << FirstDifference(ImageOf(Rom), ModelImage);
  EXPECT_EQ(Rom.Archives(), Model.Archives());
  EXPECT_TRUE(Rom.Archives()[1].IsPadded && Rom.Archives()[1].IsRaw);
  EXPECT_TRUE(Rom.Archives()[5].IsRaw);

  auto SizeOf = [](const TRomImage& Image, uint16_t Index) { return Image.Archives()[Index].Size; };
  const std::vector<TPackChange> Changes = {
      {0, Before[0].Size, SizeOf(Model, 0), TPackSource::DecompressedFile, DecompressedPath(0)},
      {1, Before[1].Size, SizeOf(Model, 1), TPackSource::ArchiveFile, ArchivePath(1)},
      {3, Before[3].Size, SizeOf(Model, 3), TPackSource::ArchiveFile, ArchivePath(3)},
      {4, Before[4].Size, SizeOf(Model, 4), TPackSource::DecompressedFile, DecompressedPath(4)},
  };
  EXPECT_EQ(Outcome.Changes, Changes);
  const std::vector<TPackWarning> Warnings = {{TPackWarningKind::NoManifest, 0, Folder.path(), RomName},
                                              {TPackWarningKind::RawUnpackedCopyIgnored, 5, DecompressedPath(5), {}}};
  EXPECT_EQ(Outcome.Warnings, Warnings);
}

// Every problem is named at once, and nothing changes.
TEST_F(FolderPackTest, EveryProblemListedAndNothingChanged) {
  Load(0x10);
  Extract();
  WriteWholeFile(DecompressedPath(0), Text("edited text"));
  WriteWholeFile(ArchivePath(0), Text("edited archive"));       // a conflict
  WriteWholeFile(ArchivePath(1), TBytes(70000, 0x41));          // too long to read
  ASSERT_TRUE(QFile::remove(DecompressedPath(2)));
  ASSERT_TRUE(QDir().mkdir(DecompressedPath(2)));               // not a file
  WriteWholeFile(ArchivePath(3), TBytes(0x40, 0x42));           // grows 58 bytes into a tail of 16
  const TBytes Random = [] {
    TBytes Bytes(65535);
    uint32_t State = 1;
    for (uint8_t& Byte : Bytes) Byte = static_cast<uint8_t>((State = State * 1103515245 + 12345) >> 16);
    return Bytes;
  }();
  WriteWholeFile(DecompressedPath(4), Random);                  // its stream would pass 65535 bytes

  const TChangeOutcome Outcome = PackFolderInto(Rom, RomName, Folder.path());
  const std::vector<TPackProblem> Problems = {
      {TPackProblemKind::Conflict, 0, ArchivePath(0), DecompressedPath(0), 0, {}},
      {TPackProblemKind::FileTooLong, 1, ArchivePath(1), {}, 70000, {}},
      {TPackProblemKind::NotRegular, 2, DecompressedPath(2), {}, 0, {}},
      {TPackProblemKind::StreamTooLong, 4, DecompressedPath(4), {}, static_cast<int64_t>(GreedyStreamLength(Random)), {}},
      {TPackProblemKind::Layout, 0, {}, {}, 0, {TRepackRefusal::PastImageEnd, 0, 0x40 - 6 - 0x10}},
  };
  EXPECT_EQ(Outcome.Problems, Problems);
  ASSERT_EQ(Outcome.Changes.size(), 1u);
  EXPECT_EQ(Outcome.Changes[0].Index, 3);
  ExpectUnchanged();
}

TEST_F(FolderPackTest, DataTooLongIsALayoutProblem) {
  WriteWholeFile(ArchivePath(3), TBytes(65535, 0x43));
  const TChangeOutcome Outcome = PackFolderInto(Rom, RomName, Folder.path());
  ASSERT_EQ(Outcome.Problems.size(), 1u);
  EXPECT_EQ(Outcome.Problems[0].Repack, (TRepackProblem{TRepackRefusal::DataTooLong, 3, 1}));
  ExpectUnchanged();
}

// A named pipe in the folder is named and refused at once: opening it to read
// would wait for a writer that never comes.
// Only regular files of the folder are read: a pipe is refused without
// waiting on it, and a link planted at an archive's name is never followed
// (its target, here a file outside the folder, would go into the image).
TEST_F(FolderPackTest, APipeOrALinkInTheFolderIsRefusedAndNothingRead) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a named pipe and a symbolic link in a folder, which Windows does not give every user";
#else
  QTemporaryDir Outside;
  const QString Secret = Outside.filePath(QStringLiteral("secret"));
  WriteWholeFile(Secret, Text("not for the image"));
  const struct {
    const char* Name;
    std::function<int(const QByteArray&)> Make;
    TPackProblemKind Kind;
  } Cases[] = {
      {"pipe", [](const QByteArray& Name) { return ::mkfifo(Name.constData(), 0600); }, TPackProblemKind::NotRegular},
      {"link", [&](const QByteArray& Name) { return ::symlink(QFile::encodeName(Secret).constData(), Name.constData()); },
       TPackProblemKind::SymbolicLink},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    QFile::remove(ArchivePath(5));  // the last case's node: a pipe would be written into
    Extract();
    ASSERT_TRUE(QFile::remove(ArchivePath(5)));
    ASSERT_EQ(Case.Make(QFile::encodeName(ArchivePath(5))), 0);
    WriteWholeFile(ArchivePath(3), Text("an edit"));
    const TChangeOutcome Outcome = PackFolderInto(Rom, RomName, Folder.path());
    ASSERT_EQ(Outcome.Problems.size(), 1u);
    EXPECT_EQ(Outcome.Problems[0], (TPackProblem{Case.Kind, 5, ArchivePath(5), {}, 0, {}}));
    ExpectUnchanged();
  }
#endif
}

// A folder whose files cannot be reached gives the system's reason, not
// "no file of the ROM"; an administrator reaches every folder.
TEST_F(FolderPackTest, AFolderThatCannotBeReadGivesTheSystemsReason) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permissions";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "an administrator may read every folder";
  Extract();
  ASSERT_EQ(::chmod(QFile::encodeName(Folder.path()).constData(), 0), 0);
  const TChangeOutcome Outcome = PackFolderInto(Rom, RomName, Folder.path());
  ::chmod(QFile::encodeName(Folder.path()).constData(), 0700);
  ASSERT_EQ(Outcome.Problems.size(), 1u);
  EXPECT_EQ(Outcome.Problems[0],
            (TPackProblem{TPackProblemKind::UnreadableFolder, 0, Folder.path(), SystemErrorText(EACCES), 0, {}}));
#endif
}

// The workflow of extracting once and packing again after each edit: each
// pack takes only what was edited since, though the archive file beside a
// decompressed file that went in is stale and the raw archive's unpacked
// copy decodes bytes that moved.
TEST_F(FolderPackTest, PackedAgainAfterEachEditOnlyTheEditsGoIn) {
  ExtractWithManifest();
  TBytes LongerStory = Story;
  const TBytes More = Text(" And then it went on for a while longer.");
  LongerStory.insert(LongerStory.end(), More.begin(), More.end());
  WriteWholeFile(DecompressedPath(0), LongerStory);
  TChangeOutcome Outcome = PackAndSave();
  ASSERT_EQ(Outcome.Changes.size(), 1u);
  EXPECT_EQ(Outcome.Changes[0].Index, 0);
  EXPECT_TRUE(Outcome.Warnings.empty());
  EXPECT_EQ(FolderManifest().Crc32, ImageCrc32(Rom));
  EXPECT_EQ(FolderManifest().Files.at(QStringLiteral("game.0000.dec.smc")), ManifestEntryOf(LongerStory));
  // Compared with the image now, these two would be taken for edits.
  ASSERT_NE(ReadFile(ArchivePath(0)), TBytes(Rom.StoredBytes(0).begin(), Rom.StoredBytes(0).end()));
  ASSERT_NE(ReadFile(DecompressedPath(5)), UnpackArchive(Rom, 5).Bytes);

  TRomImage Model = Rom;
  const TBytes OtherNames = Text("Aldo Brim Cato Dara Eno Aldo Brim Cato Dara Eno!");
  ASSERT_TRUE(RepackArchive(Model, 2, Compressed(OtherNames), false).Fits());
  WriteWholeFile(DecompressedPath(2), OtherNames);
  Outcome = PackAndSave();
  ASSERT_FALSE(Outcome.Refused());
  ASSERT_EQ(Outcome.Changes.size(), 1u);
  EXPECT_EQ(Outcome.Changes[0].Index, 2);
  EXPECT_TRUE(Outcome.Warnings.empty());
  EXPECT_EQ(Rom.Archives(), Model.Archives());
  EXPECT_TRUE(ImageOf(Rom) == ImageOf(Model));

  // A third time with nothing edited: nothing changes.
  Original = ImageOf(Rom);
  Outcome = PackAndSave();
  EXPECT_TRUE(Outcome.NothingChanged());
  EXPECT_TRUE(Outcome.Warnings.empty());
  ExpectUnchanged();
}

// Sets Path's modification time (to the millisecond).
void SetModified(const QString& Path, qint64 MillisecondsSince1970) {
  QFile file(Path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(MillisecondsSince1970), QFileDevice::FileModificationTime));
}

// An edit of the same length whose stamp is the one recorded (its
// modification time set back, within the tick the manifest was written in):
// found while the manifest is not younger than the file, and only then, since
// a stamp the manifest can trust spares reading the file.
TEST_F(FolderPackTest, AStampIsTrustedOnlyWhenTheManifestIsYoungerThanTheFile) {
  for (const auto& [manifestLater, found] : {std::pair{qint64{0}, true}, std::pair{qint64{5000}, false}}) {
    Load(0x200);
    ExtractWithManifest();
    TBytes edited = Story;
    edited[0] = 'o';
    WriteWholeFile(DecompressedPath(0), edited);
    const std::optional<TFileStamp> stamp = StampOf(NativeName(DecompressedPath(0)));
    ASSERT_TRUE(stamp);
    TManifest manifest = FolderManifest();
    manifest.Files[QStringLiteral("game.0000.dec.smc")].Stamp = stamp;
    WriteManifest(manifest);
    SetModified(ManifestPath(Folder.path(), RomName), stamp->ModifiedNanoseconds / 1000000 + manifestLater);

    const TChangeOutcome outcome = PackFolderInto(Rom, RomName, Folder.path());
    ASSERT_FALSE(outcome.Refused()) << manifestLater;
    EXPECT_EQ(outcome.Changes.size(), found ? 1u : 0u) << manifestLater;
  }
}

TEST_F(FolderPackTest, AFileTouchedButUnchangedIsNoEdit) {
  ExtractWithManifest();
  SetModified(ArchivePath(2), QDateTime::currentMSecsSinceEpoch() + 10000);
  SetModified(DecompressedPath(4), QDateTime::currentMSecsSinceEpoch() + 10000);
  const TChangeOutcome outcome = PackAndSave();
  EXPECT_TRUE(outcome.NothingChanged());
  EXPECT_TRUE(outcome.Warnings.empty());
  ExpectUnchanged();
}

// A raw archive's unpacked copy never goes in: edited since its entry it is a
// problem; without an entry, or without a manifest, it is ignored.
TEST_F(FolderPackTest, AnEditedUnpackedCopyOfARawArchiveNeverGoesIn) {
  ExtractWithManifest();
  WriteWholeFile(DecompressedPath(5), Text("abcde"));
  WriteWholeFile(ArchivePath(3), Text("an edit"));
  TChangeOutcome Outcome = PackFolderInto(Rom, RomName, Folder.path());
  const std::vector<TPackProblem> Problems = {{TPackProblemKind::RawUnpackedCopy, 5, DecompressedPath(5), {}, 0, {}}};
  EXPECT_EQ(Outcome.Problems, Problems);
  ExpectUnchanged();

  const std::vector<TPackWarning> Ignored = {{TPackWarningKind::RawUnpackedCopyIgnored, 5, DecompressedPath(5), {}}};
  TManifest Manifest = FolderManifest();
  Manifest.Files.erase(QStringLiteral("game.0005.dec.smc"));
  WriteManifest(Manifest);
  Outcome = PackFolderInto(Rom, RomName, Folder.path());
  EXPECT_EQ(Outcome.Warnings, Ignored);
  ASSERT_EQ(Outcome.Changes.size(), 1u);
  EXPECT_EQ(Outcome.Changes[0].Index, 3);
  EXPECT_TRUE(Rom.Archives()[5].IsRaw);

  Load(0x200);
  ASSERT_TRUE(QFile::remove(ManifestPath(Folder.path(), RomName)));
  Outcome = PackFolderInto(Rom, RomName, Folder.path());
  EXPECT_EQ(Outcome.Warnings.size(), 2u);
  EXPECT_EQ(Outcome.Warnings.back(), Ignored[0]);
  EXPECT_TRUE(Rom.Archives()[5].IsRaw);
}

// A manifest taken from another image decides nothing: its entries cannot
// tell an edit from a file already put back into that image. Here the edit
// went into a copy that recorded it, and the ROM is then restored from a
// backup: every file is compared with the image, and the edit goes in again.
TEST_F(FolderPackTest, AManifestOfAnotherImageLeavesEveryFileComparedWithTheImage) {
  ExtractWithManifest();
  const TRomImage Backup = Rom;
  WriteWholeFile(DecompressedPath(4), Text("tiles!"));
  const TChangeOutcome First = PackFolderInto(Rom, RomName, Folder.path());
  ASSERT_EQ(First.Changes.size(), 1u);
  ASSERT_TRUE(RecordPackedFiles(Folder.path(), RomName, First.PutBack, Rom));
  const TRomImage Packed = Rom;

  Rom = Backup;
  const TChangeOutcome Again = PackFolderInto(Rom, RomName, Folder.path());
  const std::vector<TPackWarning> Warnings = {{TPackWarningKind::RomChanged, 0, Folder.path(), RomName}};
  EXPECT_EQ(Again.Warnings, Warnings);
  ASSERT_EQ(Again.Changes.size(), 1u);
  EXPECT_EQ(Again.Changes[0].Index, 4);
  EXPECT_TRUE(ImageOf(Rom) == ImageOf(Packed));

  // With the manifest's own image nothing is left to put back.
  EXPECT_TRUE(PackFolderInto(Rom, RomName, Folder.path()).NothingChanged());
}

// Recording a saved image: the entries only of the files whose archives
// still hold what the pack put there, so that a file whose edit was undone
// before saving counts as edited again.
TEST_F(FolderPackTest, TheManifestRecordsOnlyWhatTheSavedImageHolds) {
  ExtractWithManifest();
  const TManifest Extracted = FolderManifest();
  WriteWholeFile(DecompressedPath(0), Text("edited story"));
  WriteWholeFile(ArchivePath(3), Text("edited raw"));
  const TRomImage Before = Rom;
  const TChangeOutcome Outcome = PackFolderInto(Rom, RomName, Folder.path());
  ASSERT_EQ(Outcome.PutBack.size(), 2u);
  TRomImage Saved = Rom;
  const TBytes OldRaw(Before.StoredBytes(3).begin(), Before.StoredBytes(3).end());
  ASSERT_TRUE(RepackArchive(Saved, 3, OldRaw, true).Fits());  // archive 3 undone

  ASSERT_TRUE(RecordPackedFiles(Folder.path(), RomName, Outcome.PutBack, Saved));
  TManifest Expected = Extracted;
  Expected.Crc32 = ImageCrc32(Saved);
  Expected.Files[QStringLiteral("game.0000.dec.smc")] = ManifestEntryOf(Text("edited story"));
  EXPECT_EQ(FolderManifest(), Expected);
  EXPECT_FALSE(RecordPackedFiles(Folder.path(), RomName, Outcome.PutBack, Saved));  // nothing new

  const TChangeOutcome Again = PackFolderInto(Saved, RomName, Folder.path());
  ASSERT_EQ(Again.Changes.size(), 1u);
  EXPECT_EQ(Again.Changes[0].Index, 3);

  // Without a manifest there is nothing to record.
  ASSERT_TRUE(QFile::remove(ManifestPath(Folder.path(), RomName)));
  EXPECT_FALSE(RecordPackedFiles(Folder.path(), RomName, Outcome.PutBack, Saved));
  EXPECT_FALSE(QFile::exists(ManifestPath(Folder.path(), RomName)));
}

TEST_F(FolderPackTest, AFolderWithNoFileOfTheRomIsRefused) {
  const QString Other = Folder.filePath(QStringLiteral("other"));
  ASSERT_TRUE(QDir().mkdir(Other));
  const TPackProblem NoFile{TPackProblemKind::NoFileOfRom, 0, Other, RomName, 0, {}};
  EXPECT_EQ(PackFolderInto(Rom, RomName, Other).Problems, std::vector<TPackProblem>{NoFile});  // empty

  // Another ROM's files, this ROM's manifest and a file of no archive.
  ExtractArchives(Rom, QStringLiteral("game.sfc"), Other, AllArchives(Rom));
  WriteWholeFile(ManifestPath(Other, RomName), ManifestBytes({QStringLiteral("game.smc"), 0, {}}));
  WriteWholeFile(ExtractionPath(Other, RomName, 6), Text("archive 6, of which there is none"));
  EXPECT_EQ(PackFolderInto(Rom, RomName, Other).Problems, std::vector<TPackProblem>{NoFile});
  ExpectUnchanged();
}

TEST_F(FolderPackTest, ADamagedManifestIsRefusedAndAnExtractionReplacesIt) {
  ExtractWithManifest();
  const QString Path = ManifestPath(Folder.path(), RomName);
  const TPackProblem Damaged{TPackProblemKind::DamagedManifest, 0, Path, RomName, 0, {}};
  WriteWholeFile(ArchivePath(3), Text("an edit"));
  for (const TBytes& Bytes : {Text("{\"rom\": \"game.smc\", \"crc32\": \"00"), ManifestBytes({QStringLiteral("game.sfc"), 0, {}})}) {
    WriteWholeFile(Path, Bytes);
    EXPECT_EQ(PackFolderInto(Rom, RomName, Folder.path()).Problems, std::vector<TPackProblem>{Damaged});
    ExpectUnchanged();
  }
  ExtractArchives(Rom, RomName, Folder.path(), std::vector<uint16_t>{3});
  const TManifest Manifest = FolderManifest();
  EXPECT_EQ(Manifest.Rom, QStringLiteral("game.smc"));
  EXPECT_EQ(Manifest.Files.size(), 1u);
  EXPECT_TRUE(PackFolderInto(Rom, RomName, Folder.path()).NothingChanged());
}

TEST_F(FolderPackTest, MissingFolderIsRefused) {
  const QString Missing = Folder.filePath(QStringLiteral("missing"));
  const TChangeOutcome Outcome = PackFolderInto(Rom, RomName, Missing);
  ASSERT_EQ(Outcome.Problems.size(), 1u);
  EXPECT_EQ(Outcome.Problems[0].Kind, TPackProblemKind::NoFolder);
  EXPECT_EQ(Outcome.Problems[0].Path, Missing);
  ExpectUnchanged();
}

}  // namespace
