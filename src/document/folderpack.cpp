#include "document/folderpack.h"
#include "document/folderpackstages.h"

#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <span>

#include "codec/ucompressor.h"
#include "document/extraction.h"
#include "system/filenaming.h"
#include "system/filestore.h"
#include "system/operationerror.h"
#include "system/platformfiles.h"
#include "document/unpack.h"

namespace {

void MarkRecorded(TPackFile& File, const TManifest& Manifest) {
  // Present without its bytes: its stamp showed it unchanged.
  if (!File.Present || (File.Recorded == TPackFile::TRecorded::Matches && File.Bytes.empty())) return;
  const auto entry = Manifest.Files.find(NamePart(File.Path));
  if (entry == Manifest.Files.end()) {
    File.Recorded = TPackFile::TRecorded::Unlisted;
  } else {
    File.Recorded = ManifestEntryOf(File.Bytes) == entry->second ? TPackFile::TRecorded::Matches
                                                                 : TPackFile::TRecorded::Differs;
  }
}

// Reads Path when it exists; a problem naming Index when it cannot be read.
// Only a regular file inside the folder is read: a link planted at an
// archive's name would make the pack take in whatever it points at. A file
// that Manifest lists and whose stamp shows it unchanged since is not read:
// it Matches its entry.
TPackFile ReadFolderFile(const QString& Path, uint16_t Index, const TManifest* Manifest) {
  TPackFile file;
  file.Path = Path;
  switch (NameKindOf(NativeName(Path))) {
    case TNameKind::Missing: return file;
    case TNameKind::SymbolicLink:
      file.Problem = TPackProblem{TPackProblemKind::SymbolicLink, Index, Path, {}, 0, {}};
      return file;
    case TNameKind::Other:
      file.Problem = TPackProblem{TPackProblemKind::NotRegular, Index, Path, {}, 0, {}};
      return file;
    case TNameKind::Regular: break;
  }
  // Taken before the bytes are read: a write while reading leaves a stamp
  // older than the bytes, and the file is read again the next time.
  file.Stamp = StampOf(NativeName(Path));
  if (Manifest && file.Stamp) {
    const auto entry = Manifest->Files.find(NamePart(Path));
    if (entry != Manifest->Files.end() && StampShowsUnchanged(entry->second, *file.Stamp)) {
      file.Present = true;
      file.Recorded = TPackFile::TRecorded::Matches;
      return file;
    }
  }
  try {
    int64_t length = 0;
    std::optional<std::vector<uint8_t>> bytes = ReadWholeFileNotLinked(Path, MaxPackFileLength, length);
    if (!bytes) {
      file.Problem = TPackProblem{TPackProblemKind::FileTooLong, Index, Path, {}, length, {}};
      return file;
    }
    file.Present = true;
    file.Bytes = std::move(*bytes);
    if (Manifest) MarkRecorded(file, *Manifest);
  } catch (const TOperationError&) {
    file.Problem = TPackProblem{TPackProblemKind::Unreadable, Index, Path, {}, 0, {}};
  }
  return file;
}

bool SameBytes(std::span<const uint8_t> A, std::span<const uint8_t> B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end());
}

// Rule 2: the data A stands for, or nothing when A says no change.
std::optional<std::vector<uint8_t>> ArchiveFileData(const TRomImage& Rom, uint16_t Index,
                                                    std::vector<uint8_t> Bytes) {
  const TArchiveRecord& record = Rom.Archives()[Index];
  const std::span<const uint8_t> stored = Rom.StoredBytes(Index);
  if (SameBytes(Bytes, stored)) return std::nullopt;
  const std::size_t length = Bytes.size();
  Bytes = DataOfStoredForm(Rom, Index, std::move(Bytes));
  // Only the pad byte differs (the stored bytes whole in the image): no change.
  if (Bytes.size() < length && stored.size() == record.Size && SameBytes(Bytes, stored.first(Bytes.size())))
    return std::nullopt;
  return Bytes;
}

// Rule 1: D compressed, or nothing when D is the archive's own unpacked bytes.
// An archive whose stream runs off the image has no whole unpacked bytes to
// compare with, so any D is taken for an edit.
std::optional<TPlannedChange> DecompressedFileChange(const TRomImage& Rom, uint16_t Index, const TPackFile& File,
                                                     TEncoding Encoding) {
  const TUnpackedArchive unpacked = UnpackArchive(Rom, Index);
  if (!unpacked.CutShort && SameBytes(File.Bytes, unpacked.Bytes)) return std::nullopt;
  TPlannedChange change = PlannedChange(Rom, Index, EncodeArchiveData(File.Bytes, Encoding), false,
                                        TPackSource::DecompressedFile, File.Path);
  change.SourceEntry = ManifestEntryOf(File.Bytes, File.Stamp);
  change.Unpacked = File.Bytes;
  return change;
}

// A file the rules look at: present and not known unedited.
bool Edited(const TPackFile& File) { return File.Present && File.Recorded != TPackFile::TRecorded::Matches; }

bool AnyFileOfTheRom(const TPackFiles& Files) {
  return std::any_of(Files.begin(), Files.end(), [](const TArchiveFiles& Archive) {
    return Archive.Archive.Present || Archive.Archive.Problem || Archive.Decompressed.Present ||
           Archive.Decompressed.Problem;
  });
}


TChangeOutcome CancelledPack() {
  TChangeOutcome outcome;
  outcome.Cancelled = true;
  return outcome;
}

// Reads the files of every archive of Rom from Folder (an existing folder),
// named from RomFileName. D is read only for archives that look compressed.
// With Manifest, the files are marked as MarkRecordedFiles marks them, and a
// file whose stamp shows it unchanged since its entry is not read at all: it
// is present, Matches, and has no bytes. Progress counts the archives and is
// asked before each; nothing when it asks to stop.
std::optional<TPackFiles> ReadPackFiles(const TRomImage& Rom, const QString& RomFileName, const QString& Folder,
                                        IProgress& Progress, const TManifest* Manifest) {
  TPackFiles files(Rom.Archives().size());
  const auto total = static_cast<int64_t>(files.size());
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (!Progress.Continue(static_cast<int64_t>(k), total)) return std::nullopt;
    const auto index = static_cast<uint16_t>(k);
    const QString archivePath = ExtractionPath(Folder, RomFileName, index);
    const QString decompressedPath = DecompressedFileName(archivePath);
    if (LooksCompressed(Rom.Archives()[k])) {
      files[k].Decompressed = ReadFolderFile(decompressedPath, index, Manifest);
    } else {
      files[k].Decompressed.Path = decompressedPath;
    }
    files[k].Archive = ReadFolderFile(archivePath, index, Manifest);
  }
  return files;
}

}  // namespace

TChangeOutcome PackFiles(TRomImage& Rom, const TPackFiles& Files, TEncoding Encoding, IProgress& Progress) {
  TChangeOutcome outcome;
  TChangeSet set;
  const std::size_t count = std::min(Rom.Archives().size(), Files.size());
  const auto total = static_cast<int64_t>(count);
  for (std::size_t k = 0; k <= count; ++k) {
    if (!Progress.Continue(static_cast<int64_t>(k), total)) return CancelledPack();
    if (k == count) break;  // the last question comes before the changes are made
    const auto index = static_cast<uint16_t>(k);
    const TArchiveRecord& record = Rom.Archives()[k];
    const TPackFile& decompressed = Files[k].Decompressed;
    const TPackFile& archive = Files[k].Archive;

    std::optional<TPlannedChange> fromDecompressed;
    // The archive is unpacked only for a D that is compared with it.
    if (LooksCompressed(record)) {
      if (decompressed.Problem) set.AddProblem(*decompressed.Problem);
      if (Edited(decompressed) && record.IsRaw) {
        if (decompressed.Recorded == TPackFile::TRecorded::Differs) {
          set.AddProblem({TPackProblemKind::RawUnpackedCopy, index, decompressed.Path, {}, 0, {}});
        } else if (const TUnpackedArchive unpacked = UnpackArchive(Rom, index);
                   unpacked.CutShort || !SameBytes(decompressed.Bytes, unpacked.Bytes)) {
          outcome.Warnings.push_back({TPackWarningKind::RawUnpackedCopyIgnored, index, decompressed.Path, {}});
        }
      } else if (Edited(decompressed)) {
        fromDecompressed = DecompressedFileChange(Rom, index, decompressed, Encoding);
        // A stream too long is the set's problem here, in archive order.
        if (fromDecompressed && StreamTooLong(*fromDecompressed)) {
          set.Add(std::move(*fromDecompressed));
          fromDecompressed.reset();
        }
      }
    }

    std::optional<TPlannedChange> fromArchive;
    if (archive.Problem) set.AddProblem(*archive.Problem);
    if (Edited(archive)) {
      if (std::optional<std::vector<uint8_t>> data = ArchiveFileData(Rom, index, archive.Bytes)) {
        fromArchive = PlannedChange(Rom, index, std::move(*data), record.IsRaw, TPackSource::ArchiveFile, archive.Path);
        fromArchive->SourceEntry = ManifestEntryOf(archive.Bytes, archive.Stamp);
      }
    }

    if (fromDecompressed && fromArchive) {
      set.AddProblem({TPackProblemKind::Conflict, index, archive.Path, decompressed.Path, 0, {}});
    } else if (fromDecompressed) {
      set.Add(std::move(*fromDecompressed));
    } else if (fromArchive) {
      set.Add(std::move(*fromArchive));
    }
  }
  return set.Apply(Rom, Encoding, std::move(outcome));
}

void MarkRecordedFiles(TPackFiles& Files, const TManifest& Manifest) {
  for (TArchiveFiles& archive : Files) {
    MarkRecorded(archive.Archive, Manifest);
    MarkRecorded(archive.Decompressed, Manifest);
  }
}

TChangeOutcome PackFolderInto(TRomImage& Rom, const QString& RomFileName, const QString& Folder,
                        TEncoding Encoding, IProgress& Progress) {
  if (!QFileInfo(Folder.isEmpty() ? QStringLiteral(".") : Folder).isDir()) {
    TChangeOutcome outcome;
    outcome.Problems.push_back({TPackProblemKind::NoFolder, 0, Folder, {}, 0, {}});
    return outcome;
  }
  // A folder that cannot be read would look empty: its reason instead.
  if (const QString refusal = FolderReadRefusal(Folder); !refusal.isEmpty()) {
    TChangeOutcome outcome;
    outcome.Problems.push_back({TPackProblemKind::UnreadableFolder, 0, Folder, refusal, 0, {}});
    return outcome;
  }
  // The manifest first: files its stamps show unchanged are not read. Its
  // entries count only when it was made from this image: those of another
  // cannot tell an edit from a file already put back into that image, so
  // every file is then read and compared with this one.
  const TManifestFile manifest = ReadManifest(Folder, RomFileName);
  const bool manifestOfThisImage =
      manifest.State == TManifestState::Read && manifest.Manifest.Crc32 == ImageCrc32(Rom);
  const auto archives = static_cast<int64_t>(Rom.Archives().size());
  TProgressPart reading(Progress, 0, 2 * archives);
  std::optional<TPackFiles> read =
      ReadPackFiles(Rom, RomFileName, Folder, reading, manifestOfThisImage ? &manifest.Manifest : nullptr);
  if (!read) return CancelledPack();
  TPackFiles& files = *read;
  TChangeOutcome outcome;
  if (!AnyFileOfTheRom(files)) {
    outcome.Problems.push_back({TPackProblemKind::NoFileOfRom, 0, Folder, RomFileName, 0, {}});
    return outcome;
  }
  std::vector<TPackWarning> warnings;
  switch (manifest.State) {
    case TManifestState::Damaged:
      outcome.Problems.push_back({TPackProblemKind::DamagedManifest, 0, manifest.Path, RomFileName, 0, {}});
      return outcome;
    case TManifestState::Absent: warnings.push_back({TPackWarningKind::NoManifest, 0, Folder, RomFileName}); break;
    case TManifestState::Read:
      if (!manifestOfThisImage) warnings.push_back({TPackWarningKind::RomChanged, 0, Folder, RomFileName});
      break;
  }
  TProgressPart packing(Progress, archives, 2 * archives);
  outcome = PackFiles(Rom, files, Encoding, packing);
  if (outcome.Cancelled) return outcome;
  outcome.Warnings.insert(outcome.Warnings.begin(), warnings.begin(), warnings.end());
  return outcome;
}

void RecordPutBack(TManifest& Manifest, const std::vector<TPutBackFile>& PutBack, const TRomImage& Saved) {
  Manifest.Crc32 = ImageCrc32(Saved);
  for (const TPutBackFile& putBack : PutBack) {
    if (putBack.Index < Saved.Archives().size() && ManifestEntryOf(Saved.StoredBytes(putBack.Index)) == putBack.Stored)
      Manifest.Files[putBack.Name] = putBack.File;
  }
}

bool RecordPackedFiles(const QString& Folder, const QString& RomFileName, const std::vector<TPutBackFile>& PutBack,
                       const TRomImage& Saved) {
  const TManifestFile file = ReadManifest(Folder, RomFileName);
  if (file.State != TManifestState::Read) return false;
  TManifest manifest = file.Manifest;
  RecordPutBack(manifest, PutBack, Saved);
  if (manifest == file.Manifest) return false;
  WriteWholeFile(file.Path, ManifestBytes(manifest));
  return true;
}
