#include "document/folderread.h"

#include <QFileInfo>
#include <algorithm>
#include <span>
#include <utility>

#include "document/extraction.h"
#include "document/unpack.h"
#include "system/filenaming.h"
#include "system/filestore.h"
#include "system/operationerror.h"

namespace {

bool SameBytes(std::span<const uint8_t> A, std::span<const uint8_t> B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end());
}

// What Manifest says of File, present and read, by its name Name.
TPackFile::TRecorded RecordedOf(const TPackFile& File, const QString& Name, const TManifest& Manifest) {
  const auto entry = Manifest.Files.find(Name);
  if (entry == Manifest.Files.end()) return TPackFile::TRecorded::Unlisted;
  return *File.Entry == entry->second ? TPackFile::TRecorded::Matches : TPackFile::TRecorded::Differs;
}

void MarkRecorded(TPackFile& File, const TManifest& Manifest) {
  // Present without its bytes: its stamp showed it unchanged.
  if (!File.Present || (File.Recorded == TPackFile::TRecorded::Matches && File.Bytes.empty())) return;
  if (!File.Entry) File.Entry = ManifestEntryOf(File.Bytes, File.Stamp);
  File.Recorded = RecordedOf(File, NamePart(File.Path), Manifest);
}

// Reads the file Name of Folder, Path its whole path, when it exists; a
// problem naming Index when it cannot be read. A file that Manifest lists
// and whose stamp shows it unchanged since is not read: it Matches its
// entry. A file read that matches its entry keeps no bytes.
TPackFile ReadFolderFile(const TFolderNames& Folder, const QString& Path, const QString& Name, uint16_t Index,
                         const TManifest* Manifest) {
  TPackFile file;
  file.Path = Path;
  // One look at the name, a link not followed: what it holds, and its stamp,
  // taken before the bytes are read (a write while reading leaves a stamp
  // older than the bytes, and the file is read again the next time).
  const TNameState state = Folder.StateOf(NativeName(Name));
  switch (state.Kind) {
    case TNameKind::Missing: return file;
    case TNameKind::SymbolicLink:
      file.Problem = TPackProblem{TPackProblemKind::SymbolicLink, Index, Path, {}, 0, {}};
      return file;
    case TNameKind::Other:
      file.Problem = TPackProblem{TPackProblemKind::NotRegular, Index, Path, {}, 0, {}};
      return file;
    case TNameKind::Regular: break;
  }
  file.Stamp = state.Stamp;
  if (Manifest && file.Stamp) {
    const auto entry = Manifest->Files.find(Name);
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
  } catch (const TOperationError&) {
    file.Problem = TPackProblem{TPackProblemKind::Unreadable, Index, Path, {}, 0, {}};
    return file;
  }
  if (Manifest) {
    file.Entry = ManifestEntryOf(file.Bytes, file.Stamp);
    file.Recorded = RecordedOf(file, Name, *Manifest);
    if (file.Recorded == TPackFile::TRecorded::Matches) std::vector<uint8_t>().swap(file.Bytes);
  }
  return file;
}

// A file the rules look at: present and not known unedited.
bool Edited(const TPackFile& File) { return File.Present && File.Recorded != TPackFile::TRecorded::Matches; }

bool DiffersFromUnpacked(const TRomImage& Rom, uint16_t Index, std::span<const uint8_t> Bytes) {
  // An archive whose stream runs off the image has no whole unpacked bytes
  // to compare with, so any decompressed file is taken for an edit.
  const TUnpackedArchive unpacked = UnpackArchive(Rom, Index);
  return unpacked.CutShort || !SameBytes(Bytes, unpacked.Bytes);
}

TEditedFile EditedFileOf(TPackFile&& File) {
  TManifestEntry entry = File.Entry ? std::move(*File.Entry) : ManifestEntryOf(File.Bytes, File.Stamp);
  return {std::move(File.Path), std::move(File.Bytes), std::move(entry)};
}

// Adds what archive Index's files say against Rom to Edits: their problems,
// and those that differ from what the image holds. D counts only beside an
// archive that looks compressed; beside a raw one it never goes in.
void SeeArchiveFiles(const TRomImage& Rom, uint16_t Index, TPackFile&& Archive, TPackFile&& Decompressed,
                     TFolderEdits& Edits) {
  const TArchiveRecord& record = Rom.Archives()[Index];
  TArchiveEdits edits;
  edits.Index = Index;
  if (LooksCompressed(record)) {
    edits.DecompressedProblem = std::move(Decompressed.Problem);
    if (Edited(Decompressed) && record.IsRaw) {
      if (Decompressed.Recorded == TPackFile::TRecorded::Differs) {
        edits.DecompressedProblem = TPackProblem{TPackProblemKind::RawUnpackedCopy, Index, Decompressed.Path, {}, 0, {}};
      } else if (DiffersFromUnpacked(Rom, Index, Decompressed.Bytes)) {
        Edits.Warnings.push_back({TPackWarningKind::RawUnpackedCopyIgnored, Index, Decompressed.Path, {}});
      }
    } else if (Edited(Decompressed) && DiffersFromUnpacked(Rom, Index, Decompressed.Bytes)) {
      edits.Decompressed = EditedFileOf(std::move(Decompressed));
    }
  }
  edits.ArchiveProblem = std::move(Archive.Problem);
  if (Edited(Archive) && !SameBytes(Archive.Bytes, Rom.StoredBytes(Index)))
    edits.Archive = EditedFileOf(std::move(Archive));
  if (edits.DecompressedProblem || edits.Decompressed || edits.ArchiveProblem || edits.Archive)
    Edits.Archives.push_back(std::move(edits));
}

bool OfTheRom(const TPackFile& File) { return File.Present || File.Problem; }

}  // namespace

TFolderEdits ReadFolderEdits(const TRomImage& Rom, const QString& RomFileName, const QString& Folder,
                             IProgress& Progress) {
  TFolderEdits edits;
  if (!QFileInfo(Folder.isEmpty() ? QStringLiteral(".") : Folder).isDir()) {
    edits.Refusals.push_back({TPackProblemKind::NoFolder, 0, Folder, {}, 0, {}});
    return edits;
  }
  // A folder that cannot be read would look empty: its reason instead.
  if (const QString refusal = FolderReadRefusal(Folder); !refusal.isEmpty()) {
    edits.Refusals.push_back({TPackProblemKind::UnreadableFolder, 0, Folder, refusal, 0, {}});
    return edits;
  }
  // The manifest first: files its stamps show unchanged are not read.
  const TManifestFile manifest = ReadManifest(Folder, RomFileName);
  const bool ofThisImage = manifest.State == TManifestState::Read && manifest.Manifest.Crc32 == ImageCrc32(Rom);
  // Damaged, the manifest refuses the pack unless the folder holds no file
  // of the ROM at all: only whether the files are there counts then.
  const bool onlyLookedFor = manifest.State == TManifestState::Damaged;
  if (manifest.State == TManifestState::Absent)
    edits.Warnings.push_back({TPackWarningKind::NoManifest, 0, Folder, RomFileName});
  if (manifest.State == TManifestState::Read && !ofThisImage)
    edits.Warnings.push_back({TPackWarningKind::RomChanged, 0, Folder, RomFileName});

  const TManifest* entries = ofThisImage ? &manifest.Manifest : nullptr;
  const QString prefix = Folder.isEmpty() ? QString() : WithTrailingDelimiter(Folder);
  const QString romName = NamePart(RomFileName);  // names the files as the whole path does
  const TFolderNames names(NativeName(prefix));
  const std::size_t count = Rom.Archives().size();
  bool anyFile = false;
  for (std::size_t k = 0; k < count; ++k) {
    if (!Progress.Continue(static_cast<int64_t>(k), static_cast<int64_t>(count))) {
      edits = {};
      edits.Cancelled = true;
      return edits;
    }
    const auto index = static_cast<uint16_t>(k);
    const QString name = ArchiveFileName(romName, index);
    TPackFile decompressed;
    if (LooksCompressed(Rom.Archives()[k])) {
      const QString decompressedName = DecompressedFileName(name);
      decompressed = ReadFolderFile(names, prefix + decompressedName, decompressedName, index, entries);
    }
    TPackFile archive = ReadFolderFile(names, prefix + name, name, index, entries);
    anyFile = anyFile || OfTheRom(archive) || OfTheRom(decompressed);
    if (!onlyLookedFor) SeeArchiveFiles(Rom, index, std::move(archive), std::move(decompressed), edits);
  }
  if (!anyFile || onlyLookedFor) {
    TPackProblem refusal{TPackProblemKind::NoFileOfRom, 0, Folder, RomFileName, 0, {}};
    if (anyFile) refusal = {TPackProblemKind::DamagedManifest, 0, manifest.Path, RomFileName, 0, {}};
    edits = {};
    edits.Refusals.push_back(std::move(refusal));
  }
  return edits;
}

void MarkRecordedFiles(TPackFiles& Files, const TManifest& Manifest) {
  for (TArchiveFiles& archive : Files) {
    MarkRecorded(archive.Archive, Manifest);
    MarkRecorded(archive.Decompressed, Manifest);
  }
}

TFolderEdits EditsOfFiles(const TRomImage& Rom, const TPackFiles& Files) {
  // Only a file the rules look at, or one with a problem, is copied: the
  // others count as absent, and a folder's files that match their entries
  // are most of it.
  auto counted = [](const TPackFile& File) { return Edited(File) || File.Problem ? File : TPackFile{}; };
  TFolderEdits edits;
  const std::size_t count = std::min(Rom.Archives().size(), Files.size());
  for (std::size_t k = 0; k < count; ++k)
    SeeArchiveFiles(Rom, static_cast<uint16_t>(k), counted(Files[k].Archive), counted(Files[k].Decompressed), edits);
  return edits;
}
