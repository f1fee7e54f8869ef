// Extraction: an archive's stored bytes go to a file as they lie in the
// image and, when it looks compressed, its unpacked bytes to a second file
// beside it. Extract & Decompress, Extract & Decompress All and the command
// line's `extract` all write through here; the last two also leave the
// folder's manifest.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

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

// What an extraction into a folder tells as it goes, each at once: every
// file once it is whole, with its archive (the manifest last, with none, also
// after a failure when it could still be written), and every archive once
// its files are.
struct TExtractionCallbacks {
  std::function<void(const QString& Path, std::optional<uint16_t> Archive)> FileWritten;
  std::function<void(const TExtractedArchive& Archive)> ArchiveWritten;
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
// into Folder (made when missing) under names made from RomFileName, then
// writes the folder's manifest (document/manifest.h): the files written
// whole, also when the extraction fails or is stopped part way, or the run
// is interrupted (a clean-up step writes it then). The entries of a manifest
// already in the folder stay, apart from those of the files written again;
// its CRC becomes this image's. A manifest there that is damaged or another
// ROM's is replaced. Progress counts the archives and is asked before each
// one: when it asks to stop, the archives before it stay, whole. Stops at
// the first file that cannot be written (TOperationError); the files written
// before it stay. The files reach the disk together, with one sync before it
// returns.
TFolderExtractionOutcome ExtractArchives(const TRomImage& Rom, const QString& RomFileName, const QString& Folder,
                                         std::span<const uint16_t> Indexes, IProgress& Progress = NoProgress(),
                                         const TExtractionCallbacks& Callbacks = {});

// Every archive number of the table, in order.
std::vector<uint16_t> AllArchives(const TRomImage& Rom);
