// Extraction: an archive's stored bytes go to a file as they lie in the
// image and, when it looks compressed, its unpacked bytes to a second file
// beside it. Extract & Decompress, Extract & Decompress All and the command
// line's `extract` all write through here.
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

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

// Extracts the archives Indexes (each below the table's size), in that order,
// into Folder under names made from RomFileName. Stops at the first file that
// cannot be written (TOperationError); the files written before it stay. The
// files reach the disk together, with one sync before it returns.
std::vector<TExtractedArchive> ExtractArchives(const TRomImage& Rom, const QString& RomFileName,
                                               const QString& Folder, std::span<const uint16_t> Indexes);

// Every archive number of the table, in order.
std::vector<uint16_t> AllArchives(const TRomImage& Rom);
