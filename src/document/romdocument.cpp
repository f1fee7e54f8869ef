#include "document/romdocument.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "document/archivediff.h"
#include "system/outputset.h"
#include "document/patchfile.h"
#include "system/operationerror.h"
#include "system/romfile.h"

int32_t TRomDocument::Open(const QString& Path) { return *Open(Path, NoProgress()); }

std::optional<int32_t> TRomDocument::Open(const QString& Path, IProgress& Progress) {
  // Taken before the read: a change after it is then seen for certain.
  std::optional<TFileIdentity> identity = IdentityOf(NativeName(Path));
  TRomImage opened;
  int32_t total = 0;
  const bool read = RunStepAside(Progress, 0, 0, [&] {
    opened.Assign(ReadRomFile(Path));
    total = opened.LoadArchives();
  });
  if (!read) return std::nullopt;
  TRomImage image = opened;
  std::vector<bool> changed(opened.Archives().size(), false);
  QString path = Path;

  FPath = std::move(path);
  FFileLength = opened.Size();
  FReadOnly = false;
  FOpenedIdentity = std::move(identity);
  FImage = std::move(image);
  FOpened = std::move(opened);
  FSavedBytes.reset();
  FHistory.Clear();
  FChanged = std::move(changed);
  FPackedFolders.clear();
  return total;
}

int32_t TRomDocument::OpenForReading(const QString& Path) {
  int64_t length = 0;
  TRomImage opened;
  opened.Assign(ReadRomFileReach(Path, length));
  const int32_t total = opened.LoadArchives();
  Close();
  FPath = Path;
  FFileLength = length;
  FReadOnly = true;
  FChanged.assign(opened.Archives().size(), false);
  FImage = opened;
  FOpened = std::move(opened);
  return total;
}

void TRomDocument::Close() {
  FPath.clear();
  FFileLength = 0;
  FReadOnly = false;
  FOpenedIdentity.reset();
  FImage.Clear();
  FOpened.Clear();
  FSavedBytes.reset();
  FHistory.Clear();
  std::vector<bool>().swap(FChanged);
  FPackedFolders.clear();
}

bool TRomDocument::Modified() const {
  const std::span<const uint8_t> now = Bytes();
  const std::span<const uint8_t> clean = FSavedBytes ? std::span<const uint8_t>(*FSavedBytes) : OpenedBytes();
  return !std::equal(now.begin(), now.end(), clean.begin(), clean.end());
}

TReplacementOutcome TRomDocument::ReplaceArchive(uint16_t Index, std::span<const uint8_t> Data, TEncoding Encoding) {
  TRomImage changed = FImage;
  TReplacementOutcome outcome = ReplaceArchiveData(changed, Index, Data, Encoding);
  if (outcome.Done()) Commit(std::move(changed), {TEditKind::ReplaceArchive, Index});
  return outcome;
}

TReplacementOutcome TRomDocument::ReplaceWithSmallest(uint16_t Index, const TReplacementOutcome& Refused) {
  TRomImage changed = FImage;
  TReplacementOutcome outcome = ::ReplaceWithSmallest(changed, Index, Refused);
  if (outcome.Done()) Commit(std::move(changed), {TEditKind::ReplaceArchive, Index});
  return outcome;
}

TPackOutcome TRomDocument::PackFolder(const QString& Folder, TEncoding Encoding, IProgress& Progress) {
  TRomImage changed = FImage;
  TPackOutcome outcome = ::PackFolder(changed, FPath, Folder, Encoding, Progress);
  CommitPack(std::move(changed), Folder, outcome);
  return outcome;
}

TPackOutcome TRomDocument::PackSmallest(const QString& Folder, const TPackOutcome& Refused) {
  TRomImage changed = FImage;
  TPackOutcome outcome = ::PackSmallest(changed, Refused);
  CommitPack(std::move(changed), Folder, outcome);
  return outcome;
}

void TRomDocument::CommitPack(TRomImage&& Changed, const QString& Folder, const TPackOutcome& Outcome) {
  if (Outcome.Cancelled || Outcome.Refused() || Outcome.NothingChanged()) return;
  Commit(std::move(Changed), {TEditKind::ReplaceAllFromFolder, 0});
  FPackedFolders.push_back({Folder, Outcome.PutBack});
}

TSaveOutcome TRomDocument::Save(const QString& Path, TChangedOnDisk IfChanged) {
  if (FReadOnly) throw TOperationError(QStringLiteral("\"%1\" was opened for reading only; nothing was written").arg(FPath));
  // The lock is held only while the file is written: a window that held it
  // from opening on would keep the command line from the file for as long as
  // it is open.
  std::optional<TRomFileLock> lock;
  if (OutputKindOf(Path) != TOutputKind::File) {
    // Written into a stream, which never becomes the document's file: the
    // image is not saved anywhere it can be opened again.
    WriteRomFile(Path, FImage);
    return {true, {}};
  }
  if (QFileInfo::exists(Path)) lock.emplace(Path);
  const bool overOwn = lock && FOpenedIdentity &&
                       WriteTheSameFile(Path, TLinkAtTarget::Follow, FPath, TLinkAtTarget::Follow);
  if (overOwn && lock->Identity() != *FOpenedIdentity && IfChanged == TChangedOnDisk::Keep) return {};
  WriteRomFile(Path, FImage, lock ? &*lock : nullptr);
  const std::span<const uint8_t> saved = Bytes();
  FSavedBytes.emplace(saved.begin(), saved.end());
  // Taken while the lock still keeps other writers out: the file as written.
  FOpenedIdentity = IdentityOf(NativeName(Path));

  TSaveOutcome outcome{true, {}};
  if (!overOwn) {
    // Saved as another file, which is the document's from now on. The packs
    // so far belong to the file opened: that file's manifests are no longer
    // this document's to record.
    FPath = Path;
    FPackedFolders.clear();
    return outcome;
  }
  // Each file put back is recorded only where the saved image still holds
  // what its pack put there (an undo or a later replacement may have changed it).
  for (const TPackedFolder& packed : FPackedFolders) {
    try {
      RecordPackedFiles(packed.Folder, FPath, packed.PutBack, FImage);
    } catch (const TOperationError& error) {
      outcome.ManifestFailures << error.Message();
    }
  }
  return outcome;
}

TApplyOutcome TRomDocument::ApplyPatch(std::span<const uint8_t> Patch, const QString& Name) {
  TApplyOutcome outcome = ApplyPatchToImage(Patch, Bytes());
  if (!outcome.Applied()) return outcome;
  TRomImage changed;
  changed.Assign(std::move(outcome.Bytes));
  outcome.Bytes.clear();
  changed.LoadArchives();
  Commit(std::move(changed), {TEditKind::ApplyPatch, 0, Name});
  return outcome;
}

TPatchOutcome TRomDocument::WritePatch(const QString& Path) const { return WritePatchFile(Path, OpenedBytes(), Bytes()); }

std::optional<TPatchOutcome> TRomDocument::WritePatch(const QString& Path, IProgress& Progress) const {
  return WritePatchFile(Path, OpenedBytes(), Bytes(), Progress);
}

std::optional<TEditLabel> TRomDocument::UndoLabel() const {
  if (!FHistory.CanUndo()) return std::nullopt;
  return FHistory.UndoLabel();
}

std::optional<TEditLabel> TRomDocument::RedoLabel() const {
  if (!FHistory.CanRedo()) return std::nullopt;
  return FHistory.RedoLabel();
}

void TRomDocument::Undo() {
  if (!FHistory.CanUndo()) return;
  FHistory.Undo(FImage);
  FChanged = ChangedArchives(FImage);
}

void TRomDocument::Redo() {
  if (!FHistory.CanRedo()) return;
  FHistory.Redo(FImage);
  FChanged = ChangedArchives(FImage);
}

std::vector<bool> TRomDocument::ChangedArchives(const TRomImage& Image) const {
  // An archive the ROM as opened did not have (a patch may add some) is changed.
  std::vector<bool> changed(Image.Archives().size(), false);
  for (std::size_t index = FOpened.Archives().size(); index < changed.size(); ++index) changed[index] = true;
  for (const TArchiveDifference& difference : CompareArchives(FOpened, Image)) changed[difference.Index] = true;
  return changed;
}

void TRomDocument::Commit(TRomImage&& Changed, const TEditLabel& Label) {
  std::vector<bool> changed = ChangedArchives(Changed);
  FHistory.Record(FImage, Changed, Label);
  FImage = std::move(Changed);
  FChanged = std::move(changed);
}
