// Packing a folder back into the image: the reverse of extracting every
// archive. The folder holds files named as extraction names them from the
// ROM's file name. For archive k, with A its archive file and D its
// decompressed file in the folder:
//   1. k looks compressed, D exists and differs from k's unpacked bytes:
//      k's new data is D compressed, stored as a stream (raw flag cleared).
//   2. A exists and differs from k's stored bytes (Size bytes, the pad byte
//      included): k's new data is A, the raw flag as it was. When k is padded
//      and A is exactly Size bytes long, A's last byte is taken for the pad
//      byte when it is 0 or k's pad byte in the image: the data is A without
//      it (an edit in place keeps the length), and data equal to k's own is
//      no change. Any other last byte is data, and no byte of A is dropped.
//   3. Both: a conflict. Neither: k stays as it is. Files that match no
//      archive are ignored.
// All changes go in at once through ReplaceArchives, or none of them. Only
// regular files inside the folder are read (the folder itself may be reached
// through a link): a symbolic link, a folder, a pipe or a device at an
// archive's file name is a problem, and nothing goes in.
//
// With the folder's manifest (document/manifest.h), the rules see only the
// files edited since extraction: those that differ from their entry or have
// none. A file that matches its entry is never compared with the image, so a
// file left stale by an earlier pack (the archive file beside a decompressed
// file that went in) does not count as an edit. Without a manifest, or with
// one taken from another image (its CRC-32 is not this image's), every file
// is compared with the image, with a warning.
//
// The decompressed file of an archive stored raw (one whose first word only
// looks like an unpacked size) never goes in as a stream: its bytes were
// decoded from the archives behind it as they lay then. Edited, it is a
// problem when the manifest has an entry for it, and ignored with a warning
// when it has none (or there is no manifest).
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "document/manifest.h"
#include "system/progress.h"
#include "document/replacement.h"
#include "rom/archiverepack.h"
#include "rom/romimage.h"

// Where an archive's new data came from.
enum class TPackSource {
  DecompressedFile,  // rule 1: D, compressed
  ArchiveFile,       // rule 2: A, stored as it is
};

struct TPackChange {
  uint16_t Index = 0;
  uint16_t OldSize = 0;  // stored sizes, pad bytes included
  uint16_t NewSize = 0;
  TPackSource Source = TPackSource::ArchiveFile;
  QString Path;  // the file the data came from

  friend bool operator==(const TPackChange&, const TPackChange&) = default;
};

enum class TPackProblemKind {
  NoFolder,       // Path: the folder, which is not an existing folder
  Conflict,       // Index; Path: A; OtherPath: D (both differ from the archive)
  FileTooLong,    // Index; Path: the file; Length: its length (above MaxPackFileLength)
  Unreadable,     // Index; Path: the file (not a regular file, or reading it failed)
  StreamTooLong,  // Index; Path: D; Length: D's length, whose stream passes MaxStreamLength
  Layout,         // Refusal: the batch's problem, with its Index and Excess as ReplaceArchives gives them
  RawUnpackedCopy,  // Index; Path: D of a raw archive, edited since its manifest entry
  NoFileOfRom,      // Path: the folder, which holds no file named after an archive; OtherPath: the ROM
  DamagedManifest,  // Path: the ROM's manifest in the folder, which cannot be read as one; OtherPath: the ROM
  SymbolicLink,     // Index; Path: a symbolic link at the name of one of the archive's files (never followed)
  NotRegular,       // Index; Path: a folder, pipe or device at the name of one of the archive's files
  UnreadableFolder,  // Path: the folder, whose files cannot be listed or reached; OtherPath: the system's reason
};

struct TPackProblem {
  TPackProblemKind Kind = TPackProblemKind::Layout;
  uint16_t Index = 0;
  QString Path;
  QString OtherPath;
  int64_t Length = 0;
  TRepackProblem Refusal;

  // FileTooLong: the bytes beyond MaxPackFileLength.
  int64_t Excess() const;

  friend bool operator==(const TPackProblem&, const TPackProblem&) = default;
};

enum class TPackWarningKind {
  NoManifest,              // Path: the folder; OtherPath: the ROM, which every file was compared with
  RomChanged,              // Path: the folder; OtherPath: the ROM, whose CRC-32 is not the manifest's: every
                           // file was compared with the ROM
  RawUnpackedCopyIgnored,  // Index; Path: D of a raw archive, differing from the image, with no entry
};

struct TPackWarning {
  TPackWarningKind Kind = TPackWarningKind::NoManifest;
  uint16_t Index = 0;
  QString Path;
  QString OtherPath;

  friend bool operator==(const TPackWarning&, const TPackWarning&) = default;
};

// A file whose data went in: what the manifest records of it once the image
// is saved over the ROM.
struct TPutBackFile {
  uint16_t Index = 0;
  QString Name;          // the file's name, without its folder
  TManifestEntry File;   // the file as it was read
  TManifestEntry Stored;  // archive Index's stored bytes after the pack

  friend bool operator==(const TPutBackFile&, const TPutBackFile&) = default;
};

// The longest file that is read: an archive holds at most 65534 bytes of
// data plus a pad byte, and a stream unpacks to at most 65535.
inline constexpr int64_t MaxPackFileLength = 65535;

inline int64_t TPackProblem::Excess() const { return Length - MaxPackFileLength; }

// A change worked out from the folder, with the data it puts in.
struct TPlannedChange {
  TPackChange Change;
  std::vector<uint8_t> Data;
  bool IsRaw = false;
  TManifestEntry SourceEntry;  // the file the data came from, for the manifest once it went in
};

struct TPackOutcome {
  // Applied: the changes made, in ascending archive order. Refused: the
  // changes the files asked for (none made), so that a refusal for the final
  // end can name the archives that grew.
  std::vector<TPackChange> Changes;
  // Every problem found, archive by archive (file problems first, then those
  // of the layout); empty when the changes were made.
  std::vector<TPackProblem> Problems;
  // Greedy streams refused for their size alone (the final end, a data
  // length or a stream's length; every file read and no conflict): by how
  // many bytes the changes pass the tightest limit, and the same for the
  // smallest streams of the decompressed files (zero or negative: they fit,
  // with -SmallestExcess bytes to spare), whose changes Smallest keeps.
  int64_t Excess = 0;
  std::optional<int64_t> SmallestExcess;
  std::vector<TPlannedChange> Smallest;

  // What the caller tells the user besides: the folder's manifest first, then
  // archive by archive. Refused or not.
  std::vector<TPackWarning> Warnings;
  // Applied: the files whose data went in, in ascending archive order.
  std::vector<TPutBackFile> PutBack;
  // Stopped on request before any change was made: no change, problem or
  // warning is listed, and the image is as it was.
  bool Cancelled = false;

  bool Refused() const { return !Problems.empty(); }
  // Accepted with no archive to change: the image is as it was.
  bool NothingChanged() const { return Problems.empty() && Changes.empty(); }
  // Refused with greedy streams, and the smallest ones would fit.
  bool SmallestFits() const { return SmallestExcess && *SmallestExcess <= 0; }
};

// The archives among Changes that grow: what a final end past a limit is
// owed to, for a refusal to name them.
std::vector<uint16_t> GrowingArchives(const std::vector<TPackChange>& Changes);

// One file of the folder as read: absent, its bytes, or why it could not be
// read (Problem: FileTooLong or Unreadable, naming the archive and Path).
struct TPackFile {
  QString Path;
  bool Present = false;
  std::vector<uint8_t> Bytes;  // when Present
  std::optional<TPackProblem> Problem;
  // What the folder's manifest says of it: Unlisted without a manifest.
  enum class TRecorded { Unlisted, Matches, Differs } Recorded = TRecorded::Unlisted;
};

// The files of one archive: A and D.
struct TArchiveFiles {
  TPackFile Archive;
  TPackFile Decompressed;
};

// The files of the folder, one entry per archive of the table, in order. A
// missing entry stands for absent files; entries beyond the table are ignored.
using TPackFiles = std::vector<TArchiveFiles>;

// Reads the files of every archive of Rom from Folder (an existing folder),
// named from RomFileName. D is read only for archives that look compressed.
// Progress counts the archives and is asked before each; nothing when it
// asks to stop.
std::optional<TPackFiles> ReadPackFiles(const TRomImage& Rom, const QString& RomFileName, const QString& Folder,
                                        IProgress& Progress = NoProgress());

// Marks every file present by what Manifest says of it (by the name part of
// its path): Matches its entry, Differs from it, or Unlisted.
void MarkRecordedFiles(TPackFiles& Files, const TManifest& Manifest);

// Packs the files read into Rom by the rules above, all or nothing, as
// PackFolder does. D and its read problem count only for an archive that
// looks compressed; a file marked Matches counts as absent. Progress counts
// the archives and is asked before each and before the changes are made:
// when it asks to stop, the outcome is Cancelled and Rom as it was.
TPackOutcome PackFiles(TRomImage& Rom, const TPackFiles& Files, TEncoding Encoding = TEncoding::Greedy,
                       IProgress& Progress = NoProgress());

// Makes the changes of the smallest streams that Refused (an outcome of
// PackFiles or PackFolder for the same Rom, with SmallestFits) measured, all
// or nothing, without encoding them again.
TPackOutcome PackSmallest(TRomImage& Rom, const TPackOutcome& Refused);

// Packs Folder into Rom (loaded from a file named RomFileName, whose name
// part names the files) by the rules above, all or nothing, with decompressed
// files encoded as Encoding says (Greedy or Smallest). A refused or unchanged
// pack leaves Rom exactly as it was. ReadPackFiles, the manifest read and
// its files marked, then PackFiles. Refused when no file of Folder is named
// after an archive of Rom, or when its manifest is damaged. Progress counts
// each archive twice, read and then packed, and may stop the pack before any
// change is made (Cancelled, Rom as it was).
TPackOutcome PackFolder(TRomImage& Rom, const QString& RomFileName, const QString& Folder,
                        TEncoding Encoding = TEncoding::Greedy, IProgress& Progress = NoProgress());

// What saving Saved over the ROM file records in Manifest: the CRC-32 of
// Saved and the entries of the files put back whose archives still hold
// what the pack put there.
void RecordPutBack(TManifest& Manifest, const std::vector<TPutBackFile>& PutBack, const TRomImage& Saved);

// Once the image that a pack of Folder changed is saved over the ROM file:
// the manifest there (when it has one that can be read) takes the CRC-32 of
// Saved and the entries of the files put back whose archives still hold what
// the pack put there (an undone or later replacement leaves its file counting
// as edited). Returns whether the manifest was rewritten; throws
// TOperationError when it cannot be.
bool RecordPackedFiles(const QString& Folder, const QString& RomFileName, const std::vector<TPutBackFile>& PutBack,
                       const TRomImage& Saved);
