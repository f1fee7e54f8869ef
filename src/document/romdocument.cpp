#include "document/romdocument.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "document/archivediff.h"
#include "system/outputset.h"
#include "document/patchfile.h"
#include "document/replacement.h"
#include "patch/patchformat.h"
#include "rom/directorycheck.h"
#include "system/filestore.h"
#include "system/operationerror.h"
#include "system/romfile.h"

int32_t TRomDocument::Open(const QString& Path, THeaderDetection Detection) {
  return *OpenWith(Path, NoProgress(), nullptr, Detection);
}

std::optional<int32_t> TRomDocument::Open(const QString& Path, IProgress& Progress, THeaderDetection Detection) {
  return OpenWith(Path, Progress, nullptr, Detection);
}

int32_t TRomDocument::OpenLocked(const QString& Path, THeaderDetection Detection) {
  return *OpenWith(Path, NoProgress(), std::make_unique<TRomFileLock>(Path), Detection);
}

std::optional<int32_t> TRomDocument::OpenWith(const QString& Path, IProgress& Progress,
                                              std::unique_ptr<TRomFileLock> Lock, THeaderDetection Detection) {
  // Taken before the read: a change after it is then seen for certain.
  std::optional<TFileIdentity> identity = IdentityOf(NativeName(Path));
  TRomImage opened;
  std::vector<uint8_t> header;
  int32_t total = 0;
  const bool read = RunStepAside(Progress, 0, 0, [&] {
    TRomFileContents contents = ReadRomFile(Path, Detection);
    header = std::move(contents.Header);
    opened.Assign(std::move(contents.Image));
    total = opened.LoadArchives();
  });
  if (!read) return std::nullopt;
  // Without a history, the image now is the image as opened until a change
  // is committed: no second copy of it (extract and list hold it once).
  TRomImage image;
  if (FKeepsHistory) image = opened;
  std::vector<bool> changed(opened.Archives().size(), false);
  QString path = Path;

  FPath = std::move(path);
  FFileLength = 0;
  FReadOnly = false;
  FHeader = std::move(header);
  FLock = std::move(Lock);
  FOpenedIdentity = std::move(identity);
  FImage = std::move(image);
  FOpened = std::move(opened);
  FImageIsOpened = !FKeepsHistory;
  FOpenedGivenUp = false;
  FWrittenSinceGivenUp = false;
  FSavedBytes.reset();
  FHistory.Clear();
  FChanged = std::move(changed);
  FPackedFolders.clear();
  return total;
}

int32_t TRomDocument::OpenForReading(const QString& Path, THeaderDetection Detection) {
  int64_t length = 0;
  TRomFileContents contents = ReadRomFileReach(Path, length, Detection);
  TRomImage opened;
  opened.Assign(std::move(contents.Image));
  const int32_t total = opened.LoadArchives();
  Close();
  FPath = Path;
  FHeader = std::move(contents.Header);
  FFileLength = length;
  FReadOnly = true;
  FChanged.assign(opened.Archives().size(), false);
  if (FKeepsHistory) FImage = opened;
  FOpened = std::move(opened);
  FImageIsOpened = !FKeepsHistory;
  return total;
}

void TRomDocument::Close() {
  FPath.clear();
  FFileLength = 0;
  FReadOnly = false;
  FHeader.clear();
  FLock.reset();
  FOpenedIdentity.reset();
  FImage.Clear();
  FImageIsOpened = false;
  FOpened.Clear();
  FOpenedGivenUp = false;
  FWrittenSinceGivenUp = false;
  FSavedBytes.reset();
  FHistory.Clear();
  std::vector<bool>().swap(FChanged);
  FPackedFolders.clear();
}

std::optional<QString> TRomDocument::NotAnImageReason() const {
  if (!Image().HasData()) return std::nullopt;
  const std::optional<std::string> fault = DirectoryFault(Bytes());
  if (!fault) return std::nullopt;
  return QString::fromStdString(*fault);
}

bool TRomDocument::Modified() const {
  if (FOpenedGivenUp) return !FWrittenSinceGivenUp;
  const std::span<const uint8_t> now = Bytes();
  const std::span<const uint8_t> clean = FSavedBytes ? std::span<const uint8_t>(*FSavedBytes) : OpenedBytes();
  return !std::equal(now.begin(), now.end(), clean.begin(), clean.end());
}

TChangeOutcome TRomDocument::ReplaceArchive(uint16_t Index, std::span<const uint8_t> Data, TEncoding Encoding,
                                            TEditKind Kind) {
  return ChangeImageInPlace({Kind, Index}, {}, [&](TRomImage& Changed, const TBeforeChanges& BeforeChanges) {
    const uint16_t archives[] = {Index};
    BeforeChanges(archives);
    return ReplaceArchiveData(Changed, Index, Data, Encoding);
  });
}

TChangeOutcome TRomDocument::PackFolder(const QString& Folder, TEncoding Encoding, IProgress& Progress) {
  return ChangeImageInPlace({TEditKind::ReplaceAllFromFolder, 0}, Folder,
                            [&](TRomImage& Changed, const TBeforeChanges& BeforeChanges) {
                              return PackFolderInto(Changed, FPath, Folder, Encoding, Progress, BeforeChanges);
                            });
}

TChangeOutcome TRomDocument::UseSmallest(const TChangeOutcome& Refused) {
  return ChangeImageInPlace(Refused.Smallest.FLabel, Refused.Smallest.FFolder,
                            [&](TRomImage& Changed, const TBeforeChanges& BeforeChanges) {
                              std::vector<uint16_t> archives;
                              for (const TPlannedChange& change : Refused.Smallest.FChanges)
                                archives.push_back(change.Change.Index);
                              BeforeChanges(archives);
                              return ApplySmallest(Changed, Refused);
                            });
}

template <typename Change>
TChangeOutcome TRomDocument::ChangeImage(const TEditLabel& Label, const QString& Folder, Change&& Make) {
  // Made on a copy, so that a change refused or failed leaves the image as
  // it was; or on the image as opened itself, when it is given up (a refused
  // change set wrote nothing into it, and it is taken back).
  const bool onOpened = FGivesUpOpened && FImageIsOpened;
  TRomImage changed = onOpened ? std::move(FOpened) : Image();
  TChangeOutcome outcome;
  try {
    outcome = Make(changed);
  } catch (...) {
    if (onOpened) FOpened = std::move(changed);
    throw;
  }
  const bool committed = outcome.Done() && !outcome.NothingChanged();
  FOpenedGivenUp = FOpenedGivenUp || (onOpened && committed);
  CommitChanges(std::move(changed), Label, Folder, outcome);
  if (onOpened && !committed) FOpened = std::move(changed);
  return outcome;
}

template <typename Change>
TChangeOutcome TRomDocument::ChangeImageInPlace(const TEditLabel& Label, const QString& Folder, Change&& Make) {
  if (!FKeepsHistory) {
    const TBeforeChanges none = [](std::span<const uint16_t>) {};
    return ChangeImage(Label, Folder, [&](TRomImage& Changed) { return Make(Changed, none); });
  }
  // A change set writes into the image only once it was checked whole, so a
  // refused one leaves it as it was. Before it writes, what it may overwrite
  // is kept: the step is recorded from that, and that puts the image back
  // should the change fail once written.
  std::optional<TEditHistory::TBeforeChange> before;
  const TBeforeChanges keep = [&](std::span<const uint16_t> Archives) {
    before = TEditHistory::Begin(FImage, RebuildMayOverwrite(FImage, Archives));
  };
  try {
    TChangeOutcome outcome = Make(FImage, keep);
    if (NoteChanges(Label, Folder, outcome)) {
      if (!before)
        throw TOperationError(
            QStringLiteral("The change was made without keeping what it overwrote, so it cannot be undone."));
      std::vector<bool> changed = ChangedArchives(FImage);
      FHistory.Record(*before, FImage, Label);
      FChanged = std::move(changed);
    }
    return outcome;
  } catch (...) {
    if (before) TEditHistory::Restore(*before, FImage);
    throw;
  }
}

bool TRomDocument::NoteChanges(const TEditLabel& Label, const QString& Folder, TChangeOutcome& Outcome) {
  Outcome.Smallest.FLabel = Label;
  Outcome.Smallest.FFolder = Folder;
  if (!Outcome.Done()) return false;
  // A pack that changed nothing is noted too: written over the file opened,
  // the image still gives its folder's manifest the image's CRC-32.
  if (Label.Kind == TEditKind::ReplaceAllFromFolder) FPackedFolders.push_back({Folder, Outcome.PutBack});
  return !Outcome.NothingChanged();
}

void TRomDocument::CommitChanges(TRomImage&& Changed, const TEditLabel& Label, const QString& Folder,
                                 TChangeOutcome& Outcome) {
  if (NoteChanges(Label, Folder, Outcome)) Commit(std::move(Changed), Label);
}

void TRomDocument::RefuseWritingIfReadOnly() const {
  if (FReadOnly) throw TOperationError(QStringLiteral("\"%1\" was opened for reading only; nothing was written").arg(FPath));
}

TWriteOutcome TRomDocument::WriteOutputs(const TImageOutputs& Outputs, TChangedOnDisk IfChanged) {
  RefuseWritingIfReadOnly();
  TWriteOutcome outcome;
  const std::span<const uint8_t> image = Bytes();
  if (!Outputs.Patch.isEmpty()) {
    RefusePatchIfOpenedGivenUp();
    // A patch on the standard output has no name to tell its format: BPS.
    outcome.Patch = Outputs.Patch == QLatin1String(StandardOutputName)
                        ? MakePatch(TPatchFormat::Bps, OpenedBytes(), image)
                        : MakePatchForPath(Outputs.Patch.toStdString(), OpenedBytes(), image);
    if (!outcome.Patch.Made()) return outcome;
  }
  // The window's lock is held only while the file is written: one that held
  // it from opening on would keep the command line from the file for as long
  // as it is open.
  std::optional<TRomFileLock> lockNow;
  const TRomFileLock* lock = FLock.get();
  if (Outputs.InPlace && !lock) lock = &lockNow.emplace(FPath);
  if (Outputs.InPlace && IfChanged == TChangedOnDisk::Keep && FOpenedIdentity &&
      lock->Identity() != *FOpenedIdentity)
    return outcome;

  const TRomFileBytes file(FHeader, image);
  TOutputSet files;
  for (const QString& path : Outputs.Files) files.Add(path, file.Bytes(), TLinkAtTarget::Follow);
  if (!Outputs.Patch.isEmpty()) files.Add(Outputs.Patch, outcome.Patch.Bytes, TLinkAtTarget::Replace);
  if (Outputs.InPlace) files.AddInPlace(*lock, file.Bytes());
  files.Write();
  outcome.Written = true;
  if (!Outputs.InPlace) return outcome;
  NoteSaved();
  // Taken while the lock still keeps other writers out: the file as written.
  FOpenedIdentity = IdentityOf(NativeName(FPath));
  outcome.ManifestFailures = RecordPackedFolders();
  return outcome;
}

TWriteOutcome TRomDocument::Save(const QString& Path, TChangedOnDisk IfChanged) {
  RefuseWritingIfReadOnly();
  if (OutputKindOf(Path) != TOutputKind::File) {
    // Written into a stream, which never becomes the document's file: the
    // image is not saved anywhere it can be opened again.
    WriteRomFile(Path, FHeader, Image());
    TWriteOutcome outcome;
    outcome.Written = true;
    return outcome;
  }
  const bool exists = QFileInfo::exists(Path);
  if (exists && FOpenedIdentity && WriteTheSameFile(Path, TLinkAtTarget::Follow, FPath, TLinkAtTarget::Follow))
    return WriteOutputs({{}, true, {}}, IfChanged);
  std::optional<TRomFileLock> lock;
  if (exists) lock.emplace(Path);
  WriteRomFile(Path, FHeader, Image(), lock ? &*lock : nullptr);
  NoteSaved();
  // Taken while the lock still keeps other writers out: the file as written.
  FOpenedIdentity = IdentityOf(NativeName(Path));
  // Saved as another file, which is the document's from now on. The packs
  // so far belong to the file opened: that file's manifests are no longer
  // this document's to record.
  FPath = Path;
  FLock.reset();
  FPackedFolders.clear();
  TWriteOutcome outcome;
  outcome.Written = true;
  return outcome;
}

void TRomDocument::NoteSaved() {
  if (FOpenedGivenUp) {
    FWrittenSinceGivenUp = true;
    return;
  }
  const std::span<const uint8_t> saved = Bytes();
  FSavedBytes.emplace(saved.begin(), saved.end());
}

void TRomDocument::RefusePatchIfOpenedGivenUp() const {
  if (FOpenedGivenUp)
    throw TOperationError(QStringLiteral("The image as opened of \"%1\" was not kept; no patch was made").arg(FPath));
}

QStringList TRomDocument::RecordPackedFolders() const {
  // Each file put back is recorded only where the saved image still holds
  // what its pack put there (an undo or a later replacement may have changed it).
  QStringList failures;
  for (const TPackedFolder& packed : FPackedFolders) {
    try {
      RecordPackedFiles(packed.Folder, FPath, packed.PutBack, Image());
    } catch (const TOperationError& error) {
      failures << error.Message();
    }
  }
  return failures;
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

TPatchOutcome TRomDocument::WritePatch(const QString& Path) const {
  RefusePatchIfOpenedGivenUp();
  return WritePatchFile(Path, OpenedBytes(), Bytes());
}

std::optional<TPatchOutcome> TRomDocument::WritePatch(const QString& Path, IProgress& Progress) const {
  RefusePatchIfOpenedGivenUp();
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
  // Without the image as opened to compare with, every archive counts as changed.
  std::vector<bool> changed =
      FOpenedGivenUp ? std::vector<bool>(Changed.Archives().size(), true) : ChangedArchives(Changed);
  if (FKeepsHistory) FHistory.Record(FImage, Changed, Label);
  FImage = std::move(Changed);
  FImageIsOpened = false;
  FChanged = std::move(changed);
}
