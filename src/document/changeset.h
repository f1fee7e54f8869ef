// A change set: new data for one archive or several, planned before any of
// it goes in and then made all at once, or not at all. A replacement is a
// change set of one; a folder's pack is one of every file edited. When
// greedy streams are refused for their size alone, the planner measures the
// smallest streams of the same files and keeps them, so that using them
// encodes nothing again.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "document/edithistory.h"
#include "document/manifest.h"
#include "rom/archiverepack.h"
#include "rom/romimage.h"
#include "system/progress.h"

enum class TEncoding {
  Raw,       // stored as it is; the raw flag is set
  Greedy,    // the byte-exact compressed stream, the default everywhere
  Smallest,  // the shortest stream the decoder reads, for when space runs out
};

// The bytes an archive stores for Data (at most MaxUnpackedSize bytes): Data
// itself, or its whole stream, also when that is longer than MaxStreamLength
// (the planner decides what fits). A stream is decoded once before it is
// returned and must give Data back; TOperationError if not, so that a faulty
// encoder can never put a broken archive into the image.
std::vector<uint8_t> EncodeArchiveData(std::span<const uint8_t> Data, TEncoding Encoding);

// Where an archive's new data came from.
enum class TPackSource {
  DecompressedFile,  // unpacked bytes (a decompressed file, or a file to replace an archive with), compressed
  ArchiveFile,       // bytes stored as they are
};

struct TPackChange {
  uint16_t Index = 0;
  uint16_t OldSize = 0;  // stored sizes, pad bytes included
  uint16_t NewSize = 0;
  TPackSource Source = TPackSource::ArchiveFile;
  QString Path;  // the file the data came from (empty for a replacement: its caller names the file)

  friend bool operator==(const TPackChange&, const TPackChange&) = default;
};

enum class TPackProblemKind {
  NoFolder,       // Path: the folder, which is not an existing folder
  Conflict,       // Index; Path: A; OtherPath: D (both differ from the archive)
  FileTooLong,    // Index; Path: the file; Length: its length (above MaxPackFileLength)
  Unreadable,     // Index; Path: the file (reading it failed)
  StreamTooLong,  // Index; Path: the file; Length: the length of its stream, above MaxStreamLength
  Layout,         // Repack: the set's problem, with its Index and Excess as ReplaceArchives gives them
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
  TRepackProblem Repack;  // Layout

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

// The longest file that is read: an archive holds at most 65534 bytes of
// data plus a pad byte, and a stream unpacks to at most 65535.
inline constexpr int64_t MaxPackFileLength = 65535;

inline int64_t TPackProblem::Excess() const { return Length - MaxPackFileLength; }

// One change of a set, with the data it puts in.
struct TPlannedChange {
  TPackChange Change;
  std::vector<uint8_t> Data;
  bool IsRaw = false;
  TManifestEntry SourceEntry;     // the file the data came from, for the manifest once it went in
  std::vector<uint8_t> Unpacked;  // a compressed change: the bytes Data unpacks to, to measure the smallest stream
};

// The data that Bytes, new bytes in the form of archive Index's stored bytes
// (an archive file, or the stored bytes edited), stand for. A padded
// archive's stored bytes end with its pad byte, so the last of bytes exactly
// as long as its stored size is taken for the pad byte, and dropped, when it
// can be one: 0, or the archive's pad byte in the image (an edit in place
// keeps the length). Any other last byte is data, and no byte is dropped: the
// data is then one byte longer than before, of even length, with no pad.
std::vector<uint8_t> DataOfStoredForm(const TRomImage& Rom, uint16_t Index, std::vector<uint8_t> Bytes);

// Data (encoded already) for archive Index of Rom, its sizes filled in.
TPlannedChange PlannedChange(const TRomImage& Rom, uint16_t Index, std::vector<uint8_t> Data, bool IsRaw,
                             TPackSource Source, QString Path);

// A file of a folder that differs from the image (a folder's pack), read.
struct TEditedFile {
  QString Path;
  std::vector<uint8_t> Bytes;  // as read: an archive file's stored form, or a decompressed file's unpacked bytes
  TManifestEntry Entry;        // the file as read, for the manifest once its data went in
};

// What the folder holds for one archive against the image, as a folder's
// pack reads it (document/folderpack.h): its files that differ, and why one
// could not be taken.
struct TArchiveEdits {
  uint16_t Index = 0;
  // The decompressed file could not be read, or it is the unpacked copy of a
  // raw archive edited since its manifest entry (RawUnpackedCopy).
  std::optional<TPackProblem> DecompressedProblem;
  std::optional<TEditedFile> Decompressed;  // only beside an archive that looks compressed and is not raw
  std::optional<TPackProblem> ArchiveProblem;  // the archive file could not be read
  std::optional<TEditedFile> Archive;
};

// The smallest streams a refused greedy set measured, with the set's other
// changes as planned: made by the planner, used only by ApplySmallest (and
// the document, which notes what the set was, to record it as one step).
struct TChangeOutcome;
class TSmallestChanges {
 private:
  friend class TChangeSet;
  friend class TRomDocument;
  friend TChangeOutcome ApplySmallest(TRomImage& Rom, const TChangeOutcome& Refused);
  std::vector<TPlannedChange> FChanges;
  TEditLabel FLabel;
  QString FFolder;  // a folder's pack (FLabel says so): the folder, for its manifest
};

struct TChangeOutcome {
  // Applied: the changes made, in ascending archive order. Refused: the
  // changes asked for (none made), so that a refusal for the final end can
  // name the archives that grew.
  std::vector<TPackChange> Changes;
  // Every problem found, archive by archive (those found while planning
  // first, then those of the layout); empty when the changes were made.
  std::vector<TPackProblem> Problems;
  // Greedy streams refused for their size alone (the final end, a data
  // length or a stream's length; nothing else wrong): by how many bytes the
  // changes pass the tightest limit, and the same for the smallest streams
  // of the compressed changes (zero or negative: they fit, with
  // -SmallestExcess bytes to spare), which Smallest keeps.
  int64_t Excess = 0;
  std::optional<int64_t> SmallestExcess;
  TSmallestChanges Smallest;

  // What the caller tells the user besides: the folder's manifest first, then
  // archive by archive. Refused or not.
  std::vector<TPackWarning> Warnings;
  // Applied: the files whose data went in, in ascending archive order.
  std::vector<TPutBackFile> PutBack;
  // Stopped on request before any change was made: no change, problem or
  // warning is listed, and the image is as it was.
  bool Cancelled = false;

  bool Refused() const { return !Problems.empty(); }
  // Made: neither refused nor stopped.
  bool Done() const { return !Refused() && !Cancelled; }
  // Accepted with no archive to change: the image is as it was.
  bool NothingChanged() const { return Problems.empty() && Changes.empty(); }
  // Refused with greedy streams, and the smallest ones would fit.
  bool SmallestFits() const { return SmallestExcess && *SmallestExcess <= 0; }
};

// The archives among Changes that grow: what a final end past a limit is
// owed to, for a refusal to name them.
std::vector<uint16_t> GrowingArchives(const std::vector<TPackChange>& Changes);

// Whether a compressed change's stream passes MaxStreamLength: a problem of
// its set rather than one of its changes.
bool StreamTooLong(const TPlannedChange& Change);

// A change set planned against an image: what it comes to, and what making
// it takes. Move it, never copy it: ArchiveChanges points into Planned.
struct TChangePlan {
  TChangePlan() = default;
  TChangePlan(TChangePlan&&) = default;
  TChangePlan& operator=(TChangePlan&&) = default;
  TChangePlan(const TChangePlan&) = delete;
  TChangePlan& operator=(const TChangePlan&) = delete;

  // Refused (every problem, the smallest streams measured), stopped, or
  // accepted: the changes it makes, PutBack still empty.
  TChangeOutcome Outcome;
  // Accepted: the changes and their data, ascending, in the form that
  // ReplaceArchives takes them, and the files whose data goes in (Stored
  // not yet known: WithStoredEntries fills it in once they went in).
  std::vector<TPlannedChange> Planned;
  std::vector<TArchiveChange> ArchiveChanges;
  std::vector<TPutBackFile> PutBack;

  // Accepted with something to change.
  bool MakesChanges() const { return Outcome.Done() && !Outcome.NothingChanged(); }
};

// Plans the changes that the edited files of a folder ask for (Edits, one
// entry per archive that has something to say, ascending), by the rules of
// document/folderpack.h: a decompressed file encoded as Encoding says, an
// archive file's data as it stands, both at once a conflict; every problem
// in archive order, then those of the layout. Progress counts every archive
// of Rom and is asked before each and before the plan is made: when it asks
// to stop, the outcome is Cancelled. Warnings goes into the outcome as it is.
TChangePlan PlanArchiveEdits(const TRomImage& Rom, std::vector<TArchiveEdits> Edits, TEncoding Encoding,
                             std::vector<TPackWarning> Warnings, IProgress& Progress = NoProgress());

class TChangeSet {
 public:
  // One more change; one whose stream is too long (StreamTooLong) becomes a
  // problem, and is measured with the others when the smallest streams are.
  void Add(TPlannedChange Change);
  // A problem found while planning (a file that could not be read, a
  // conflict): the set is refused.
  void AddProblem(TPackProblem Problem) { FProblems.push_back(std::move(Problem)); }

  // Makes the changes in Rom all at once, or none: the layout is checked
  // even when the set is refused already, so that every problem is named at
  // once. The outcome starts from Outcome (its warnings). A greedy set
  // (Encoding) refused for size alone measures the smallest streams.
  TChangeOutcome Apply(TRomImage& Rom, TEncoding Encoding, TChangeOutcome Outcome = {}) &&;
  // The same without making the changes: the plan that Apply makes.
  TChangePlan Plan(const TRomImage& Rom, TEncoding Encoding, TChangeOutcome Outcome = {}) &&;

 private:
  friend TChangeOutcome ApplySmallest(TRomImage& Rom, const TChangeOutcome& Refused);
  static TChangePlan PlanChanges(const TRomImage& Rom, std::vector<TPlannedChange> Changes, TChangeOutcome Outcome);
  static TChangeOutcome MakePlan(TRomImage& Rom, TChangePlan Plan);
  // Greedy: the set's changes, those with a stream too long last.
  static void MeasureSmallest(const TRomImage& Rom, std::vector<TPlannedChange> Greedy, TChangeOutcome& Outcome);

  std::vector<TPlannedChange> FChanges;
  std::vector<TPlannedChange> FTooLong;  // changes refused for their stream's length, to measure
  std::vector<TPackProblem> FProblems;
};

// Told of the archives an accepted change set changes (ascending) just
// before it writes into the image, which is still as it was: a change made on
// the image itself keeps then what they may overwrite.
using TBeforeChanges = std::function<void(std::span<const uint16_t> Archives)>;

// Makes the smallest streams that Refused (an outcome of Apply for the same
// Rom, with SmallestFits) measured, all or nothing, without encoding them
// again; the warnings stay.
TChangeOutcome ApplySmallest(TRomImage& Rom, const TChangeOutcome& Refused);
