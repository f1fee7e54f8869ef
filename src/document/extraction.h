// Extraction: an archive's stored bytes go to a file as they lie in the
// image and, when it looks compressed, its unpacked bytes to a second file
// beside it. Extract & Decompress, Extract & Decompress All and the command
// line's `extract` all write through here; the last two also leave the
// folder's manifest.
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "system/filestore.h"
#include "system/interruption.h"
#include "document/manifest.h"
#include "system/progress.h"
#include "rom/romimage.h"

struct TExtractedArchive {
  uint16_t Index = 0;
  QString ArchivePath;        // the archive file written
  QString DecompressedPath;   // the decompressed file written, empty when none was
  bool StoredCutShort = false;  // the directory points past the image: the file holds what the image has
  bool StreamCutShort = false;  // the stream runs off the image end: no decompressed file was written

  bool CutShort() const { return StoredCutShort || StreamCutShort; }
};

// Writes archive Index (below the table's size) to FileName and, when it
// looks compressed, its unpacked stream to the decompressed file name of
// FileName. The archive file is complete before the stream is decoded; the
// files are on the disk when it returns. Throws TOperationError when a file
// cannot be written.
TExtractedArchive ExtractArchive(const TRomImage& Rom, uint16_t Index, const QString& FileName);

// Where extraction into Folder puts archive Index of the ROM named
// RomFileName: Folder (empty for the working folder) and the name part of its
// archive file name.
QString ExtractionPath(const QString& Folder, const QString& RomFileName, uint16_t Index);

// Extraction of archives into a folder, under names made from the ROM's file
// name, with the folder's manifest (operations/manifest.h): it keeps the
// files written whole so far, so that the manifest, written last, lists
// exactly those, also when the extraction fails or is stopped part way. The
// entries of a manifest already in the folder stay, apart from those of the
// files written again; its CRC becomes this image's. A manifest there that
// is damaged or another ROM's is replaced.
class TFolderExtraction {
 public:
  // Rom must outlive the extraction and not change during it.
  TFolderExtraction(const TRomImage& Rom, QString RomFileName, QString Folder);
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

  // Every file written whole so far, in order (the manifest not included).
  const std::vector<QString>& WrittenFiles() const { return FWritten; }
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
  // An interrupted run (a signal, in either program) still writes the
  // manifest of the files whole so far.
  TCleanupStep FWriteManifestWhenInterrupted{[this] { WriteManifest(); }};
};

// What an extraction into a folder did.
struct TFolderExtractionOutcome {
  std::vector<TExtractedArchive> Extracted;  // in the order asked, up to where it stopped
  bool Cancelled = false;                    // stopped on request before every archive was written
  std::size_t FilesWritten = 0;              // the files written whole, the manifest not included
  // The files the whole extraction writes: one per archive and one more for
  // each that looks compressed, less those whose streams were found cut
  // short (a stream not reached yet counts as whole).
  std::size_t FilesPlanned = 0;
};

// Extracts the archives Indexes (each below the table's size), in that order,
// into Folder under names made from RomFileName, then writes the manifest.
// Progress counts the archives and is asked before each one: when it asks to
// stop, the archives before it stay, whole, and the manifest lists exactly
// their files. Stops at the first file that cannot be written
// (TOperationError); the files written before it stay, and the manifest
// lists them. The files reach the disk together, with one sync before it
// returns.
TFolderExtractionOutcome ExtractArchives(const TRomImage& Rom, const QString& RomFileName, const QString& Folder,
                                         std::span<const uint16_t> Indexes, IProgress& Progress = NoProgress());

// The manifest of an extraction that failed: written when it can be, its own
// failure swallowed, since the one that ended the extraction is reported.
// Returns whether it was written.
bool WriteManifestAfterFailure(TFolderExtraction& Extraction) noexcept;

// Every archive number of the table, in order.
std::vector<uint16_t> AllArchives(const TRomImage& Rom);
