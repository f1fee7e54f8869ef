// The first step of a folder's pack (document/folderpack.h): the folder
// read against the image. Each file named after an archive is looked at
// once; a file that its manifest entry's stamp shows unchanged is not read,
// and a file read is kept only while it differs from its entry and from what
// the image holds (the archive's stored bytes, or its unpacked bytes): the
// edits and their bytes, never the whole folder at once.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "document/changeset.h"
#include "document/manifest.h"
#include "rom/romimage.h"
#include "system/platformfiles.h"
#include "system/progress.h"

// What the folder holds against the image.
struct TFolderEdits {
  // The archives with an edited file or a problem, ascending.
  std::vector<TArchiveEdits> Archives;
  // Why the folder as a whole is refused (no folder, one that cannot be
  // read, no file of the ROM, a damaged manifest): then nothing else counts.
  std::vector<TPackProblem> Refusals;
  // What to tell the user besides: the manifest's warning first, then
  // archive by archive.
  std::vector<TPackWarning> Warnings;
  // Stopped on request: nothing else counts.
  bool Cancelled = false;
};

// Reads the files of every archive of Rom in Folder, named from RomFileName
// (whose name part names them), with the folder's manifest when it was made
// from this image (its CRC-32 is Rom's; another image's entries cannot tell
// an edit from a file already put back there). Only regular files inside
// the folder are read: a link planted at an archive's name would make the
// pack take in whatever it points at. A decompressed file is read only
// beside an archive that looks compressed. Progress counts the archives and
// is asked before each.
TFolderEdits ReadFolderEdits(const TRomImage& Rom, const QString& RomFileName, const QString& Folder,
                             IProgress& Progress = NoProgress());

// One file of the folder as read: absent, its bytes, or why it could not be
// read (Problem: FileTooLong or Unreadable, naming the archive and Path).
struct TPackFile {
  QString Path;
  bool Present = false;
  std::vector<uint8_t> Bytes;  // when Present, unless it Matches its manifest entry
  std::optional<TPackProblem> Problem;
  // What the folder's manifest says of it: Unlisted without a manifest.
  enum class TRecorded { Unlisted, Matches, Differs } Recorded = TRecorded::Unlisted;
  std::optional<TFileStamp> Stamp = std::nullopt;  // as the file system showed it before it was read
  std::optional<TManifestEntry> Entry = std::nullopt;  // Bytes', once hashed
};

// The files of one archive: A and D.
struct TArchiveFiles {
  TPackFile Archive;
  TPackFile Decompressed;
};

// The files of a folder, one entry per archive of the table, in order. A
// missing entry stands for absent files; entries beyond the table are ignored.
using TPackFiles = std::vector<TArchiveFiles>;

// Marks every file present by what Manifest says of it (by the name part of
// its path): Matches its entry, Differs from it, or Unlisted. A file without
// its bytes that Matches already (its stamp showed it unchanged) stays so.
void MarkRecordedFiles(TPackFiles& Files, const TManifest& Manifest);

// The files of a folder read already (its fuzz target makes them), seen
// against Rom as ReadFolderEdits sees the files it reads: a file marked
// Matches counts as absent. No refusal of the folder, and no manifest
// warning.
TFolderEdits EditsOfFiles(const TRomImage& Rom, const TPackFiles& Files);
