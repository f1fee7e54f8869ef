#include "document/extraction.h"

#include "document/manifest.h"
#include "system/operationerror.h"

#include "system/filenaming.h"
#include "system/filestore.h"
#include "system/interruption.h"
#include "system/platformfiles.h"
#include "document/unpack.h"

namespace {

// Writes the files of archive Index, each through Write(Path, Bytes).
template <typename TWrite>
TExtractedArchive ExtractInto(const TRomImage& Rom, uint16_t Index, const QString& FileName, TWrite&& Write) {
  TExtractedArchive result;
  result.Index = Index;
  result.ArchivePath = FileName;
  result.StoredCutShort = Rom.StoredBytesCutShort(Index);
  Write(FileName, Rom.StoredBytes(Index));

  const TUnpackedArchive unpacked = UnpackArchive(Rom, Index);
  if (!unpacked.Qualifies) return result;
  if (unpacked.CutShort) {
    result.StreamCutShort = true;
    return result;
  }
  const QString decompressedPath = DecompressedFileName(FileName);
  Write(decompressedPath, std::span<const uint8_t>(unpacked.Bytes));
  result.DecompressedPath = decompressedPath;
  return result;
}

}  // namespace

TExtractedArchive ExtractArchive(const TRomImage& Rom, uint16_t Index, const QString& FileName) {
  TWriteBatch files;
  TExtractedArchive result = ExtractInto(Rom, Index, FileName, [&](const QString& Path, std::span<const uint8_t> Bytes) {
    files.WriteWholeFile(Path, Bytes);
  });
  files.Sync();
  return result;
}

QString ExtractionPath(const QString& Folder, const QString& RomFileName, uint16_t Index) {
  const QString name = NamePart(ArchiveFileName(RomFileName, Index));
  return Folder.isEmpty() ? name : WithTrailingDelimiter(Folder) + name;
}

namespace {

// Extraction of archives into a folder with its manifest: it keeps the files
// written whole so far, so that the manifest, written last, lists exactly
// those.
class TFolderExtraction {
 public:
  // Rom must outlive the extraction and not change during it.
  TFolderExtraction(const TRomImage& Rom, QString RomFileName, QString Folder,
                    std::function<void(const QString&, std::optional<uint16_t>)> FileWritten);
  TFolderExtraction(const TFolderExtraction&) = delete;
  TFolderExtraction& operator=(const TFolderExtraction&) = delete;

  // Writes archive Index (below the table's size) as ExtractArchive does;
  // each file joins the manifest once it is whole. Throws TOperationError
  // when a file cannot be written; the files before it stay.
  TExtractedArchive Extract(uint16_t Index);

  // Writes the manifest of the files whole so far and waits until they and
  // it are on the disk: the last step of every extraction, whether it ended,
  // failed or was interrupted (it may run as an interruption's clean-up
  // step, on another thread: each file and its place in the manifest are
  // written in one step that the clean-up waits for). Throws TOperationError.
  void WriteManifest();

  std::size_t FilesWritten() const { return FWritten.size(); }
  const QString& ManifestPath() const { return FManifestPath; }

 private:
  void Record(const QString& Path, std::span<const uint8_t> Bytes);

  const TRomImage& FRom;
  QString FRomFileName;
  QString FFolder;
  QString FManifestPath;
  TManifest FManifest;
  std::vector<QString> FWritten;
  TWriteBatch FFiles;  // the files reach the disk together, with one sync
  std::function<void(const QString&, std::optional<uint16_t>)> FFileWritten;
};

TFolderExtraction::TFolderExtraction(const TRomImage& Rom, QString RomFileName, QString Folder,
                                     std::function<void(const QString&, std::optional<uint16_t>)> FileWritten)
    : FRom(Rom),
      FRomFileName(std::move(RomFileName)),
      FFolder(std::move(Folder)),
      FManifestPath(::ManifestPath(FFolder, FRomFileName)),
      FFileWritten(std::move(FileWritten)) {
  TManifestFile existing = ReadManifest(FFolder, FRomFileName);
  if (existing.State == TManifestState::Read) FManifest = std::move(existing.Manifest);
  FManifest.Rom = NamePart(FRomFileName);
  FManifest.Crc32 = ImageCrc32(FRom);
}

void TFolderExtraction::Record(const QString& Path, std::span<const uint8_t> Bytes) {
  // The stamp of the file as written, so that a pack need not read it again.
  FManifest.Files[NamePart(Path)] = ManifestEntryOf(Bytes, StampOf(NativeName(Path)));
  FWritten.push_back(Path);
}

TExtractedArchive TFolderExtraction::Extract(uint16_t Index) {
  // A file is written and joins the manifest in one step that an
  // interruption's clean-up (which writes the manifest) never cuts in two.
  return ExtractInto(FRom, Index, ExtractionPath(FFolder, FRomFileName, Index),
                     [this, Index](const QString& Path, std::span<const uint8_t> Bytes) {
                       WithCleanupHeldOff([&] {
                         FFiles.WriteWholeFile(Path, Bytes);
                         Record(Path, Bytes);
                       });
                       if (FFileWritten) FFileWritten(Path, Index);
                     });
}

void TFolderExtraction::WriteManifest() {
  WithCleanupHeldOff([this] {
    FFiles.WriteWholeFile(FManifestPath, ManifestBytes(FManifest));
    FFiles.Sync();
  });
}

// The manifest of an extraction that failed: written when it can be, its own
// failure swallowed, since the one that ended the extraction is reported.
// Returns whether it was written.
bool WriteManifestAfterFailure(TFolderExtraction& Extraction) noexcept {
  try {
    Extraction.WriteManifest();
    return true;
  } catch (...) {
    // The failure that ended the extraction is the one to report; the
    // manifest then stays as it was, and a file whose entry it no longer
    // matches counts as edited.
    return false;
  }
}


}  // namespace

TFolderExtractionOutcome ExtractArchives(const TRomImage& Rom, const QString& RomFileName, const QString& Folder,
                                         std::span<const uint16_t> Indexes, IProgress& Progress,
                                         const TExtractionCallbacks& Callbacks) {
  if (!Folder.isEmpty()) MakeFolder(Folder);
  TFolderExtraction extraction(Rom, RomFileName, Folder, Callbacks.FileWritten);
  // Interrupted, the run still writes down the files already whole.
  const TCleanupStep writeManifest([&extraction] { extraction.WriteManifest(); });
  TFolderExtractionOutcome outcome;
  outcome.Extracted.reserve(Indexes.size());
  for (const uint16_t index : Indexes) outcome.FilesPlanned += LooksCompressed(Rom.Archives()[index]) ? 2 : 1;
  const auto total = static_cast<int64_t>(Indexes.size());
  try {
    for (const uint16_t index : Indexes) {
      if (!Progress.Continue(static_cast<int64_t>(outcome.Extracted.size()), total)) {
        outcome.Cancelled = true;
        break;
      }
      const TExtractedArchive& extracted = outcome.Extracted.emplace_back(extraction.Extract(index));
      if (extracted.StreamCutShort) --outcome.FilesPlanned;
      if (Callbacks.ArchiveWritten) Callbacks.ArchiveWritten(extracted);
    }
  } catch (...) {
    // The failure that ended the extraction is the one thrown: one of the
    // caller's while it tells of the manifest (a standard output that failed
    // meanwhile) only stops the telling.
    if (WriteManifestAfterFailure(extraction) && Callbacks.FileWritten) {
      try {
        Callbacks.FileWritten(extraction.ManifestPath(), std::nullopt);
      } catch (...) {
      }
    }
    throw;
  }
  extraction.WriteManifest();
  if (Callbacks.FileWritten) Callbacks.FileWritten(extraction.ManifestPath(), std::nullopt);
  if (!outcome.Cancelled) Progress.Continue(total, total);
  outcome.FilesWritten = extraction.FilesWritten();
  return outcome;
}

std::vector<uint16_t> AllArchives(const TRomImage& Rom) {
  std::vector<uint16_t> indexes(Rom.Archives().size());
  for (std::size_t i = 0; i < indexes.size(); ++i) indexes[i] = static_cast<uint16_t>(i);
  return indexes;
}
