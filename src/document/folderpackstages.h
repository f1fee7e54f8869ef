// The stages of a folder's pack (document/folderpack.h) that its fuzz target
// drives one by one: the files as read, marked by the manifest, packed, and
// what a save records of them. Internal to the document layer and its fuzz
// target; the front ends use folderpack.h.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "document/changeset.h"
#include "document/manifest.h"
#include "rom/romimage.h"
#include "system/progress.h"

// One file of the folder as read: absent, its bytes, or why it could not be
// read (Problem: FileTooLong or Unreadable, naming the archive and Path).
struct TPackFile {
  QString Path;
  bool Present = false;
  std::vector<uint8_t> Bytes;  // when Present, unless its stamp showed it unchanged (Matches)
  std::optional<TPackProblem> Problem;
  // What the folder's manifest says of it: Unlisted without a manifest.
  enum class TRecorded { Unlisted, Matches, Differs } Recorded = TRecorded::Unlisted;
  std::optional<TFileStamp> Stamp = std::nullopt;  // as the file system showed it before it was read
};

// The files of one archive: A and D.
struct TArchiveFiles {
  TPackFile Archive;
  TPackFile Decompressed;
};

// The files of the folder, one entry per archive of the table, in order. A
// missing entry stands for absent files; entries beyond the table are ignored.
using TPackFiles = std::vector<TArchiveFiles>;

// Marks every file present by what Manifest says of it (by the name part of
// its path): Matches its entry, Differs from it, or Unlisted. A file read
// without its bytes (its stamp showed it unchanged) stays Matches.
void MarkRecordedFiles(TPackFiles& Files, const TManifest& Manifest);

// Packs the files read into Rom by the rules above, all or nothing, as
// PackFolderInto does. D and its read problem count only for an archive that
// looks compressed; a file marked Matches counts as absent. Progress counts
// the archives and is asked before each and before the changes are made:
// when it asks to stop, the outcome is Cancelled and Rom as it was.
TChangeOutcome PackFiles(TRomImage& Rom, const TPackFiles& Files, TEncoding Encoding = TEncoding::Greedy,
                       IProgress& Progress = NoProgress());

// What saving Saved over the ROM file records in Manifest: the CRC-32 of
// Saved and the entries of the files put back whose archives still hold
// what the pack put there.
void RecordPutBack(TManifest& Manifest, const std::vector<TPutBackFile>& PutBack, const TRomImage& Saved);
