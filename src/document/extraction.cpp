#include "document/extraction.h"

#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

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

namespace {

// The names extraction into Folder gives the archives of the ROM named
// RomFileName: those of the ROM's name part in Folder.
TArchiveFileNames ExtractionNames(const QString& Folder, const QString& RomFileName) {
  const QString name = NamePart(RomFileName);
  return TArchiveFileNames(Folder.isEmpty() ? name : WithTrailingDelimiter(Folder) + name);
}

}  // namespace

QString ExtractionPath(const QString& Folder, const QString& RomFileName, uint16_t Index) {
  return ExtractionNames(Folder, RomFileName).Of(Index);
}

namespace {

// One file of an archive written whole beside its target, or renamed ahead
// to its name when nothing was there, with its manifest entry: the stamp
// joins it once the file is in place, since the rename changes what the
// file system says of it.
struct TStagedFileEntry {
  TStagedFile File;
  TManifestEntry Entry;
};

// The files of one archive written beside their targets, in the order
// extraction writes them, and the failure that stopped it after them, if one
// did.
struct TStagedArchive {
  TExtractedArchive Extracted;
  std::vector<TStagedFileEntry> Files;
  std::exception_ptr Failure;
};

// Extraction of archives into a folder with its manifest: it keeps the files
// put in place so far, so that the manifest, written last, lists exactly
// those.
class TFolderExtraction {
 public:
  // Rom must outlive the extraction and not change during it.
  TFolderExtraction(const TRomImage& Rom, QString RomFileName, QString Folder,
                    std::function<void(const QString&, std::optional<uint16_t>)> FileWritten);
  TFolderExtraction(const TFolderExtraction&) = delete;
  TFolderExtraction& operator=(const TFolderExtraction&) = delete;

  // Writes and hashes the files of archive Index (below the table's size) as
  // ExtractArchive does, each beside its target; with Ahead, a file whose
  // name nothing holds is renamed to it at once. Either way the folder is as
  // it was until PutInPlace: a file renamed ahead and never put in place is
  // removed again. A failure is kept in the result, after the files staged
  // before it. May run on several threads at once, beside the calls below;
  // only one staging of an archive at a time may rename ahead.
  TStagedArchive Stage(uint16_t Index, bool Ahead);

  // Puts the files of Staged in place, in order; each joins the manifest once
  // it is. Throws the failure that stopped the staging, or TOperationError
  // when a rename fails; the files before it stay.
  TExtractedArchive PutInPlace(TStagedArchive&& Staged);

  // Writes the manifest of the files in place so far and waits until they
  // and it are on the disk: the last step of every extraction, whether it
  // ended, failed or was interrupted (it may run as an interruption's
  // clean-up step, on another thread: each file is put in place and joins
  // the manifest in one step that the clean-up waits for). Throws
  // TOperationError.
  void WriteManifest();

  // Takes the image's CRC-32 for the manifest, before the first file is put
  // in place and before the manifest can be written: called once the
  // staging threads run, by the caller's thread, which would otherwise only
  // wait for their first run.
  void TakeImageCrc() { FManifest.Crc32 = ImageCrc32(FRom); }

  std::size_t FilesWritten() const { return FWritten; }
  const QString& ManifestPath() const { return FManifestPath; }

 private:
  const TRomImage& FRom;
  QString FRomFileName;
  QString FFolder;
  QString FManifestPath;
  TArchiveFileNames FNames;  // ExtractionPath's, made once
  TManifest FManifest;
  std::size_t FWritten = 0;  // the files put in place
  TWriteBatch FFiles;  // the files reach the disk together, with one sync
  std::function<void(const QString&, std::optional<uint16_t>)> FFileWritten;
};

TFolderExtraction::TFolderExtraction(const TRomImage& Rom, QString RomFileName, QString Folder,
                                     std::function<void(const QString&, std::optional<uint16_t>)> FileWritten)
    : FRom(Rom),
      FRomFileName(std::move(RomFileName)),
      FFolder(std::move(Folder)),
      FManifestPath(::ManifestPath(FFolder, FRomFileName)),
      FNames(ExtractionNames(FFolder, FRomFileName)),
      FFileWritten(std::move(FileWritten)) {
  TManifestFile existing = ReadManifest(FFolder, FRomFileName);
  if (existing.State == TManifestState::Read) FManifest = std::move(existing.Manifest);
  FManifest.Rom = NamePart(FRomFileName);
}

TStagedArchive TFolderExtraction::Stage(uint16_t Index, bool Ahead) {
  TStagedArchive staged;
  const TWriteBatch::TAhead ahead = Ahead ? TWriteBatch::TAhead::IfFree : TWriteBatch::TAhead::No;
  try {
    staged.Extracted = ExtractInto(FRom, Index, FNames.Of(Index),
                                   [&](const QString& Path, std::span<const uint8_t> Bytes) {
                                     TStagedFile file = FFiles.Stage(Path, Bytes, ahead);
                                     staged.Files.push_back({std::move(file), ManifestEntryOf(Bytes)});
                                   });
  } catch (...) {
    staged.Failure = std::current_exception();
  }
  return staged;
}

TExtractedArchive TFolderExtraction::PutInPlace(TStagedArchive&& Staged) {
  const uint16_t index = Staged.Extracted.Index;
  for (TStagedFileEntry& staged : Staged.Files) {
    // A file is put in place and joins the manifest in one step that an
    // interruption's clean-up (which writes the manifest) never cuts in two.
    WithCleanupHeldOff([&] {
      staged.File.PutInPlace();
      const QString& path = staged.File.Path();
      // The stamp of the file as written, so that a pack need not read it
      // again: a file renamed ahead brings it along.
      const std::optional<TFileStamp>& ahead = staged.File.StampInPlace();
      FManifest.Files[NamePart(path)] = WithStamp(std::move(staged.Entry), ahead ? *ahead : StampOf(NativeName(path)));
      ++FWritten;
    });
    if (FFileWritten) FFileWritten(staged.File.Path(), index);
  }
  if (Staged.Failure) std::rethrow_exception(Staged.Failure);
  return std::move(Staged.Extracted);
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

// Stages the archives of an extraction ahead of the thread that puts them in
// place, on a few threads of their own. Writing, hashing, unpacking and the
// renames to fresh names are most of the work and run side by side; putting
// the files in place (listing them for the manifest, telling them) stays in
// order on the caller's thread, as do the renames over a name that is taken,
// which cannot be taken back. So the files put in place are always those of
// the archives before the next one, and a run that ends, fails, is stopped
// or interrupted leaves what a run that wrote one file after another would:
// a file staged ahead and never put in place is removed (renamed ahead or
// not), as is any an interruption finds. An archive asked for twice renames
// ahead only the first time, so that no two files staged ahead share a name.
class TStagingAhead {
 public:
  TStagingAhead(TFolderExtraction& Extraction, std::span<const uint16_t> Indexes);
  TStagingAhead(const TStagingAhead&) = delete;
  TStagingAhead& operator=(const TStagingAhead&) = delete;
  ~TStagingAhead() { Stop(); }

  // The archive at Position, staged, once it is: positions are taken in
  // order, one after another.
  TStagedArchive Take(std::size_t Position);
  // Ends the staging: the threads finish the archives at hand and end, and
  // what was staged and not taken is removed.
  void Stop();

 private:
  // A thread stages a run of this many archives at a time, so that the
  // threads meet seldom.
  static constexpr std::size_t RunLength = 16;
  // How many runs the staging may be ahead of the renames: enough to keep
  // every thread busy, few enough that a stop wastes little.
  static constexpr std::size_t RunsAheadPerThread = 2;
  // More threads than this gain nothing: the renames on one thread and the
  // file system's own locks set the pace.
  static constexpr int MostThreads = 4;

  void StageUntilStopped();

  TStagedArchive StageAt(std::size_t Position) {
    return FExtraction.Stage(FIndexes[Position], FFirstOfItsArchive[Position]);
  }

  TFolderExtraction& FExtraction;
  std::span<const uint16_t> FIndexes;
  std::vector<bool> FFirstOfItsArchive;  // by position: no earlier one has its archive
  std::mutex FLock;  // guards what follows
  std::condition_variable FStaged;  // the run of the archive the caller waits for was staged
  std::condition_variable FRoom;    // a run's room was taken, or the staging stops
  std::vector<std::optional<TStagedArchive>> FSlots;  // by position modulo their number
  std::size_t FNext = 0;   // the first position no thread has taken up
  std::size_t FTaken = 0;  // the positions taken by the caller
  bool FStopping = false;
  std::optional<std::size_t> FAwaited;  // the position the caller waits for
  std::vector<std::thread> FThreads;
};

TStagingAhead::TStagingAhead(TFolderExtraction& Extraction, std::span<const uint16_t> Indexes)
    : FExtraction(Extraction), FIndexes(Indexes), FFirstOfItsArchive(Indexes.size()) {
  std::vector<bool> seen(std::size_t{UINT16_MAX} + 1);
  for (std::size_t position = 0; position < Indexes.size(); ++position) {
    FFirstOfItsArchive[position] = !seen[Indexes[position]];
    seen[Indexes[position]] = true;
  }
  // With a single processor, or a single run, the caller's thread stages
  // each archive itself.
  const int threads = std::min(QThread::idealThreadCount(), MostThreads);
  if (threads < 2 || Indexes.size() <= RunLength) return;
  FSlots.resize(RunLength * RunsAheadPerThread * static_cast<std::size_t>(threads));
  try {
    for (int i = 0; i < threads; ++i) FThreads.emplace_back([this] { StageUntilStopped(); });
  } catch (const std::system_error&) {
    // Fewer threads, or none: the staging still goes on.
  }
}

void TStagingAhead::StageUntilStopped() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FRoom.wait(lock, [this] {
      return FStopping || FNext >= FIndexes.size() || FNext + RunLength <= FTaken + FSlots.size();
    });
    if (FStopping || FNext >= FIndexes.size()) return;
    const std::size_t first = FNext;
    const std::size_t end = std::min(first + RunLength, FIndexes.size());
    FNext = end;
    for (std::size_t position = first; position < end && !FStopping; ++position) {
      lock.unlock();
      TStagedArchive staged = StageAt(position);
      lock.lock();
      FSlots[position % FSlots.size()] = std::move(staged);
    }
    // A caller that caught up with the staging wakes once a run, not once an
    // archive: each wake-up costs about as much as putting a file in place.
    if (FAwaited && *FAwaited >= first && *FAwaited < end) FStaged.notify_one();
  }
}

TStagedArchive TStagingAhead::Take(std::size_t Position) {
  if (FThreads.empty()) return StageAt(Position);
  std::unique_lock<std::mutex> lock(FLock);
  std::optional<TStagedArchive>& slot = FSlots[Position % FSlots.size()];
  if (!slot) {
    FAwaited = Position;
    FStaged.wait(lock, [&slot] { return slot.has_value(); });
    FAwaited.reset();
  }
  TStagedArchive staged = std::move(*slot);
  slot.reset();
  ++FTaken;
  // Room for a whole run again.
  if (FTaken % RunLength == 0) FRoom.notify_one();
  return staged;
}

void TStagingAhead::Stop() {
  {
    const std::lock_guard<std::mutex> guard(FLock);
    FStopping = true;
  }
  FRoom.notify_all();
  for (std::thread& thread : FThreads) thread.join();
  FThreads.clear();
  FSlots.clear();
}

}  // namespace

TFolderExtractionOutcome ExtractArchives(const TRomImage& Rom, const QString& RomFileName, const QString& Folder,
                                         std::span<const uint16_t> Indexes, IProgress& Progress,
                                         const TExtractionCallbacks& Callbacks) {
  if (!Folder.isEmpty()) MakeFolder(Folder);
  TFolderExtraction extraction(Rom, RomFileName, Folder, Callbacks.FileWritten);
  TStagingAhead staging(extraction, Indexes);
  extraction.TakeImageCrc();
  // Interrupted, the run still writes down the files already whole; before
  // this, an interruption leaves the folder as it was (the files staged
  // ahead are removed) and its manifest too.
  const TCleanupStep writeManifest([&extraction] { extraction.WriteManifest(); });
  TFolderExtractionOutcome outcome;
  outcome.Extracted.reserve(Indexes.size());
  for (const uint16_t index : Indexes) outcome.FilesPlanned += LooksCompressed(Rom.Archives()[index]) ? 2 : 1;
  const auto total = static_cast<int64_t>(Indexes.size());
  try {
    for (std::size_t position = 0; position < Indexes.size(); ++position) {
      if (!Progress.Continue(static_cast<int64_t>(position), total)) {
        outcome.Cancelled = true;
        break;
      }
      const TExtractedArchive& extracted = outcome.Extracted.emplace_back(extraction.PutInPlace(staging.Take(position)));
      if (extracted.StreamCutShort) --outcome.FilesPlanned;
      if (Callbacks.ArchiveWritten) Callbacks.ArchiveWritten(extracted);
    }
  } catch (...) {
    staging.Stop();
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
  staging.Stop();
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
