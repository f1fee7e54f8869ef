// Whole-file reads and writes for the commands. Every failure throws
// TOperationError with a message naming the file and the system's reason; a write goes to a temporary
// file beside the target that replaces it only once every byte was written, so
// a failure never leaves a truncated file where a good one stood.
#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "system/platformfiles.h"

class QIODevice;

// Reads the whole file. Only a regular file is read (a
// symbolic link is followed): a folder, pipe, socket or device cannot be
// opened, and checking it never waits. When the file is longer than
// MaxLength nothing is read and the result is empty; FileLength receives the
// file's length either way. A file whose length changes during the read is
// an error, never a short or padded result.
std::optional<std::vector<uint8_t>> ReadWholeFile(const QString& Path, int64_t MaxLength,
                                                  int64_t& FileLength);
// The same for a file of a folder read as the program's own input: a
// symbolic link is refused, never followed (TOperationError).
std::optional<std::vector<uint8_t>> ReadWholeFileNotLinked(const QString& Path, int64_t MaxLength,
                                                           int64_t& FileLength);

// Why the files of Folder cannot be listed or reached (the system's reason),
// or empty when they can.
QString FolderReadRefusal(const QString& Folder);

// The first PrefixLength bytes of the regular file Path (all of it when it
// is shorter), for a reader that needs no more; FileLength receives the
// file's length. Nothing when the file is longer than MaxLength. Throws
// TOperationError as ReadWholeFile.
std::optional<std::vector<uint8_t>> ReadFilePrefix(const QString& Path, int64_t MaxLength, int64_t PrefixLength,
                                                   int64_t& FileLength);

// Reads exactly Length bytes from Device, which holds the file Path, and
// checks that the file ends there: a short read or a byte beyond Length is an
// error naming Path. The last step of ReadWholeFile.
std::vector<uint8_t> ReadExactLength(QIODevice& Device, int64_t Length, const QString& Path);

// What a write does with a symbolic link found at its target's name. The
// file the user opened (the ROM saved over itself) follows it: the user chose
// that file. Files made from the image (extracted files, patches) replace the
// link, as an archiver does, so that a link planted in a shared folder cannot
// make the program write over a file it points at.
enum class TLinkAtTarget { Follow, Replace };

// Where a write of Path with Links puts its bytes, in the system's encoding:
// Path as given (relative or not), a link at it followed to its end with Follow.
QByteArray NativeWriteTarget(const QString& Path, TLinkAtTarget Links);

// The temporary files of the file store are hidden and named after their
// target: ".NAME.tmp-" and six letters or digits. A run that is killed
// outright may leave one; nothing reads such a file, and it may be deleted.
inline constexpr char TemporaryNameInfix[] = ".tmp-";
// Whether NamePart (a file name without its folder) is such a temporary file.
bool IsTemporaryFileName(const QString& NamePart);

// A file written whole beside its target under a temporary name, put in
// place by one rename when PutInPlace is called; until then the target is as
// it was, and a staged file that is never put in place is removed. A file
// that replaces another keeps its permissions and, where the system allows,
// its owner and group; as with any atomic replace, a hard link to the old
// file keeps the old bytes. Only a regular file is replaced, and only one
// the user may write (as the system says: an administrator may write a
// read-only file); anything else at the name is refused and left in place.
//
// What is at the target's name is looked at First, before a byte is written,
// so that a refusal comes before any file of a set is put in place; or
// AtRename, only when a rename that replaces nothing finds the name taken:
// a folder filling with new files then spares a look-up of every new name,
// which is what several threads writing into one folder wait on. Or
// AheadIfFree: as AtRename, but the file is renamed into place at once when
// nothing is at its name. Such a rename replaces nothing, so it can be taken
// back: until PutInPlace is called the file counts as staged, and one never
// put in place is removed again (by an interruption's clean-up too), which
// leaves the name free as it was. A writer that puts its files in place in
// an order of its own can so rename ahead of it on several threads; it must
// not stage two files of one name ahead, since the second would take the
// first one's place.
enum class TTargetCheck { First, AtRename, AheadIfFree };
class TStagedFile {
 public:
  // Flush: the bytes reach the disk before the file can be put in place.
  // Folder, with AheadIfFree: the target's folder, opened by
  // OpenFolderToMakeFilesIn, for a file written without a name there and
  // named once whole (without it, or where that cannot be done, a temporary
  // is renamed). Throws TOperationError, with the system's reason, when the
  // file cannot be created or written, or (First) its target cannot be
  // replaced.
  TStagedFile(const QString& Path, std::span<const uint8_t> Bytes, TLinkAtTarget Links, bool Flush,
              TTargetCheck Check = TTargetCheck::First, const TNativeFile* Folder = nullptr)
      : TStagedFile(Path, NativeWriteTarget(Path, Links), Bytes, Links, Flush, Check, Folder) {}
  TStagedFile(TStagedFile&& Other) noexcept;
  TStagedFile& operator=(TStagedFile&&) = delete;
  TStagedFile(const TStagedFile&) = delete;
  TStagedFile& operator=(const TStagedFile&) = delete;
  ~TStagedFile();

  const QString& Path() const { return FPath; }
  // Throws TOperationError with the system's reason when the rename fails
  // or (AtRename) the target cannot be replaced; the file is then removed.
  // A file renamed ahead (AheadIfFree) is only kept where it is.
  void PutInPlace();
  // AheadIfFree: the stamp of the file renamed into place, read once it was
  // there (the rename changes its change time); nothing when the name was
  // taken, or the system could not tell it.
  const std::optional<TFileStamp>& StampInPlace() const { return FStampInPlace; }

 private:
  friend class TWriteBatch;  // which has the target at hand
  // Target: NativeWriteTarget(Path, Links).
  TStagedFile(const QString& Path, QByteArray Target, std::span<const uint8_t> Bytes, TLinkAtTarget Links, bool Flush,
              TTargetCheck Check, const TNativeFile* Folder);

  // AtRename: puts the file in place when nothing is at its name; false
  // when something is.
  bool PutInPlaceIfFree();
  // AtRename, with something at the name: refuses it, or gives the file
  // its attributes, as the constructor does with First.
  void CheckTakenTarget();

  QString FPath;
  QByteArray FTarget;
  // AheadIfFree: renames the file into place when nothing is at its name.
  void RenameAheadIfFree();
  // AheadIfFree where the system makes files without a name: the file is
  // written unnamed in Folder and named once, false when that cannot be done.
  bool WriteUnnamedAhead(const TNativeFile& Folder, std::span<const uint8_t> Bytes, bool Flush);
  // Removes what was staged and not put in place: the temporary, or the file
  // renamed ahead to the target's name.
  void TakeBack();

  QByteArray FTemporary;  // empty once put in place or removed
  bool FCheckAtRename = false;
  bool FRenamedAhead = false;  // at the target's name, not put in place yet
  std::optional<TFileStamp> FStampInPlace;
};

// The folder of such a target, as the system's bytes: "." for a bare name,
// the root or a drive's root kept whole ("/", "C:/").
QByteArray NativeFolderOf(const QByteArray& Target);

// An output's name "-" stands for the standard output.
inline constexpr char StandardOutputName[] = "-";

// Where an output's bytes go. A character device or a FIFO at its name (a
// link followed: /dev/stdout, a shell's >(command)) is a stream, written into
// as a shell's redirection writes; so is the standard output ("-"). A stream
// cannot be taken back, so it is written after every file of the command is
// in place. Anything else is a file, written beside its target and renamed
// over it.
enum class TOutputKind { File, Stream, StandardOutput };
// Throws TOperationError (UnableToOpenFileMessage with the reason) for a
// socket or a block device at Path, which are left as they are.
TOutputKind OutputKindOf(const QString& Path);
// Writes Bytes into the stream Path (or the standard output for "-"): no
// file is created, nothing renamed; a FIFO waits for its reader. Throws
// TOperationError; a reader gone away ends the program (EndIfPipeBroken).
void WriteIntoStream(const QString& Path, std::span<const uint8_t> Bytes);

// Makes the folder Path and every missing folder above it. Throws
// TOperationError ("Unable to make folder", with the system's reason).
void MakeFolder(const QString& Path);

// Creates or replaces Path with exactly Bytes, flushed to the disk before it
// replaces the old file: for a single file that matters, such as the image.
// A stream at Path is written into instead (OutputKindOf).
void WriteWholeFile(const QString& Path, std::span<const uint8_t> Bytes,
                    TLinkAtTarget Links = TLinkAtTarget::Replace);

// The files one command writes, put on the disk together: each is still
// written beside its target and renamed over it only when all its bytes were
// written, so a full disk damages none of them, but nothing waits for the
// disk until Sync, which the command calls once before it reports success.
// Until then a power cut may lose what the batch wrote (on some file systems
// the old bytes of a replaced file with it), as with any program that does not
// flush each file. Where no single sync exists, each file is flushed instead.
class TWriteBatch {
 public:
  TWriteBatch() = default;
  TWriteBatch(const TWriteBatch&) = delete;
  TWriteBatch& operator=(const TWriteBatch&) = delete;

  // Creates or replaces Path with exactly Bytes; a link at Path is replaced.
  void WriteWholeFile(const QString& Path, std::span<const uint8_t> Bytes) { Stage(Path, Bytes).PutInPlace(); }
  // The first half of WriteWholeFile: the file written whole beside its
  // target (or, with AheadIfFree, renamed ahead to a name nothing was at),
  // for the caller to put in place. Several threads may stage files of one
  // batch at once, and Sync may run meanwhile.
  enum class TAhead { No, IfFree };
  TStagedFile Stage(const QString& Path, std::span<const uint8_t> Bytes, TAhead Ahead = TAhead::No);
  // Waits until every file written so far is on the disk; a failure throws.
  void Sync();

 private:
  // The folder Native, opened once to make files in it for the batch's whole
  // life (Sync forgets the folders it synced; a file being staged meanwhile
  // still uses this one); nothing when the system makes no unnamed files.
  // Called with FSyncLock held.
  const TNativeFile* FolderToMakeFilesIn(const QByteArray& Native);

  std::mutex FSyncLock;  // guards what follows
  TBatchSync FSync;
  // By name; a deque, so that a folder stays where it is as more are added.
  std::deque<std::pair<QByteArray, TNativeFile>> FFoldersToMakeFilesIn;
};
