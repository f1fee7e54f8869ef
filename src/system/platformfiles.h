// The few calls on files and the system that differ between systems, one
// small function each, so that nothing else in the program (neither front
// end included) needs a system header. There are two forms: platformfiles_posix.cpp and
// platformfiles_win.cpp. Paths are in the system's own encoding (NativeName).
// Every function that can fail returns false or an empty result and leaves
// the system's error number (errno, or on Windows GetLastError's code) in
// Error, for SystemErrorText.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// Path in the encoding the calls below take, and back. POSIX: the bytes of
// the file system (QFile::encodeName). Windows: UTF-8, since the calls use the
// system's UTF-16 forms and every name must survive the round trip.
QByteArray NativeName(const QString& Path);
QString NameFromNative(const QByteArray& Native);

// What tells a file apart from one that took its name: the file itself
// (device and inode; on Windows the volume's serial number and the file
// index) and its state (length, time of the last change).
struct TFileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedNanoseconds = 0;

  // Inode 0: the system gave none, and no two files can be told to be one.
  bool SameFile(const TFileIdentity& Other) const {
    return Inode != 0 && Device == Other.Device && Inode == Other.Inode;
  }
  bool operator==(const TFileIdentity&) const = default;
};

// The file Native names, a symbolic link followed; nothing when there is none.
std::optional<TFileIdentity> IdentityOf(const QByteArray& Native);

// What the file system says of a file's state, for telling that it has not
// been written since it was last seen without reading it: its inode (on
// Windows the file index), length, and the times of the last write to its
// bytes and of the last change to the file itself, which no program can set
// back (Windows' change time of the file's information).
struct TFileStamp {
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedNanoseconds = 0;  // since 1970
  int64_t ChangedNanoseconds = 0;   // since 1970

  bool operator==(const TFileStamp&) const = default;
};

// The stamp of the file Native names, a symbolic link followed; nothing when
// there is none.
std::optional<TFileStamp> StampOf(const QByteArray& Native);
// The same for the name itself: a symbolic link is not followed.
std::optional<TFileIdentity> IdentityOfName(const QByteArray& Native);

// Makes standard output take bytes as they are: on Windows it is opened in
// text mode, which would turn each LF byte of a picture into CR LF.
void SetStandardOutputBinary();

// The system's own words for an error number ("No space left on device").
QString SystemErrorText(int Error);

// One open file of the system's (a descriptor; on Windows a handle), closed
// when the object goes.
class TNativeFile {
 public:
  TNativeFile() = default;
  TNativeFile(TNativeFile&& Other) noexcept : FHandle(std::exchange(Other.FHandle, Closed)) {}
  TNativeFile& operator=(TNativeFile&& Other) noexcept;
  TNativeFile(const TNativeFile&) = delete;
  TNativeFile& operator=(const TNativeFile&) = delete;
  ~TNativeFile();

  static constexpr intptr_t Closed = -1;  // also Windows' INVALID_HANDLE_VALUE
  // Owns Handle from now on (for the two forms of the calls below).
  explicit TNativeFile(intptr_t Handle) : FHandle(Handle) {}
  intptr_t Handle() const { return FHandle; }
  bool IsOpen() const { return FHandle != Closed; }
  // Closes now; false with Error when the close reported an error (some file
  // systems report a full disk only there).
  bool Close(int& Error);
  // Opens File on this file for unbuffered reading; File closes it from then
  // on (and it is closed at once when File cannot take it).
  bool HandToReader(QFile& File) &&;

 private:
  intptr_t FHandle = Closed;
};

// What a name holds, a symbolic link followed. A stream is a character
// device or a FIFO: an output there is written into, as a shell's
// redirection writes, instead of being replaced by a file.
enum class TNodeKind { Missing, Regular, Folder, Stream, Socket, BlockDevice, Other };
TNodeKind NodeKindOf(const QByteArray& Native);
// The same for the name itself: a symbolic link is not followed (SymbolicLink).
enum class TNameKind { Missing, Regular, SymbolicLink, Other };
TNameKind NameKindOf(const QByteArray& Native);

// What a name holds, a symbolic link not followed, with a regular file's
// stamp: one look at it.
struct TNameState {
  TNameKind Kind = TNameKind::Missing;
  std::optional<TFileStamp> Stamp;  // a regular file's
};
TNameState NameStateOf(const QByteArray& Native);

// The names of one folder looked at one by one, as NameStateOf looks, without
// the folder's path walked again for each: POSIX looks through the folder's
// descriptor (opened once, when it can be), Windows by the whole path.
class TFolderNames {
 public:
  // NativeFolder ends with a delimiter; empty for the working folder.
  explicit TFolderNames(QByteArray NativeFolder);
  // A name in the folder (no delimiter in it).
  TNameState StateOf(const QByteArray& NativeName) const;

 private:
  QByteArray FFolder;
  TNativeFile FHandle;
};

// Why a file that is not a regular one is not read or replaced.
QString NotRegularFileText();

// Whether the user may write the existing file Native, as the system
// decides it (POSIX: access(W_OK), so an administrator may; Windows: the
// file is not read-only). False with Error (a permission error) when not.
bool MayWrite(const QByteArray& Native, int& Error);

// Opens the existing stream Native for writing as a shell's redirection
// does: nothing is created or truncated, and a FIFO waits for its reader.
// Not open, with Error, when it cannot be opened or what was opened is no
// stream (it took the name meanwhile).
TNativeFile OpenStreamForWriting(const QByteArray& Native, int& Error);
// The program's standard output, as a file of its own (closing it leaves
// the standard output open).
TNativeFile StandardOutputFile(int& Error);
// Puts the null device, opened the wrong way round, on each of the standard
// descriptors (input, output, error) that the program was started without
// (a shell's >&-): every read or write there then fails as it should,
// instead of going to whatever file the program opens next and receives
// that descriptor. Called first in main.
void TakeClosedStandardDescriptors();
// Why a write to the standard output fails at once (a descriptor not open
// for writing), or 0 when it does not.
int StandardOutputRefusal();

// The open file a name of the program's own descriptors stands for, as a
// shell's redirection takes it: /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N (what >(command) gives) name descriptor N, whatever file it
// holds. Nothing for any other name (and on Windows).
std::optional<int> DescriptorNamed(const QByteArray& Native);
// A file of its own on descriptor Descriptor (see DescriptorNamed).
TNativeFile DescriptorFile(int Descriptor, int& Error);

// Makes the folder Native and every missing folder above it; false with
// Error when one cannot be made (or a file holds its name: ENOTDIR).
bool MakeFolders(const QByteArray& Native, int& Error);

// Native with every link and "." or ".." resolved, as the system's bytes;
// nothing when a part of it does not exist.
std::optional<QByteArray> CanonicalName(const QByteArray& Native);

// Opens Native for reading only when it is a regular file (a symbolic link
// followed unless FollowLink is false, when a link is refused): a folder, a
// pipe or a device is refused, and checking it never waits. Length receives
// the file's length. Not open, with the reason, on a failure.
TNativeFile OpenRegularFile(const QByteArray& Native, int64_t& Length, QString& Reason, bool FollowLink = true);

// Whether the files of the folder Native can be listed and reached; false
// with Error when not (no permission).
bool CanReadFolder(const QByteArray& Native, int& Error);

// Creates Native, which must not exist, for writing. NameTaken tells a
// failure because the name exists already.
TNativeFile CreateNewFile(const QByteArray& Native, int& Error, bool& NameTaken);
// Asks the system to back the memory of Buffer, not touched yet, with large
// pages where it can: a whole image read into memory then costs a few page
// faults instead of thousands. Only a hint; nothing where there is none.
void PreferLargePages(std::span<uint8_t> Buffer);
// Writes every byte of Bytes, or fails.
bool WriteAll(TNativeFile& File, std::span<const uint8_t> Bytes, int& Error);
// Waits until File's bytes are on the disk.
bool FlushToDisk(TNativeFile& File, int& Error);
// Gives the new File what the file Like names keeps across a replacement:
// POSIX the permission bits (false when they cannot be set) and, where the
// system allows, the owner and group. (Windows keeps read-only, hidden and system attributes in
// RenameOver instead, since a read-only file can be neither renamed over nor
// deleted.)
bool KeepAttributesOf(TNativeFile& File, const QByteArray& Like, int& Error);
// Renames From over To in one step: To names either its old file or From's.
// On Windows To's attributes (read-only, hidden, ...) stay with the name.
bool RenameOver(const QByteArray& From, const QByteArray& To, int& Error);
// Renames From to To in one step only when nothing is at To. NameTaken also
// when the file system cannot rename so: the caller then looks at To itself.
enum class TRenameIfFree { Renamed, NameTaken, Failed };
TRenameIfFree RenameIfFree(const QByteArray& From, const QByteArray& To, int& Error);
// The folder Native, opened to make and name files in it through the
// descriptor (so that the folder's path is not walked again for each); not
// open, with Error, where the system has no unnamed files (Windows: always).
TNativeFile OpenFolderToMakeFilesIn(const QByteArray& Native, int& Error);
// Creates, for writing, a file without a name in Folder (opened by
// OpenFolderToMakeFilesIn), which takes no room in the folder until
// NameUnnamedFile names it: a program killed before that leaves nothing
// behind, and a folder filling from several threads is changed once per file,
// not twice as by a temporary and its rename. Not open, with Error, where the
// file system has no such files.
TNativeFile CreateUnnamedFile(const TNativeFile& Folder, int& Error);
// Gives File, made by CreateUnnamedFile in Folder, the name Name (without a
// folder) there, only when nothing is at it (NameTaken); Failed also where no
// name can be given to it this way.
TRenameIfFree NameUnnamedFile(const TNativeFile& File, const TNativeFile& Folder, const QByteArray& Name, int& Error);
// The stamp of the open File; nothing when the system cannot tell it.
std::optional<TFileStamp> StampOfFile(const TNativeFile& File);
// Removes the file Native names; false when it could not be removed.
bool RemoveFile(const QByteArray& Native);

// The one sync of a write batch. Where the system can sync a whole file
// system (Linux's syncfs), each folder written into is opened before its
// first file is written, so that the sync reports every error since, and each
// file system is synced once. Windows has no such sync without an
// administrator's rights: each file of a batch is flushed before its rename
// instead (FlushEachFile), and Sync has nothing left to do.
class TBatchSync {
 public:
  static const bool FlushEachFile;
  // Notes the folder Native before a file is written into it.
  bool Note(const QByteArray& Native, int& Error);
  // Syncs what was written into the noted folders and forgets them; on a
  // failure FailedFolder names the folder.
  bool Sync(QByteArray& FailedFolder, int& Error);

 private:
  std::vector<std::pair<QByteArray, TNativeFile>> FFolders;
};

// An advisory lock that every writer of a file takes and readers ignore; held
// until the object goes. Taking it never waits.
class TExclusiveLock {
 public:
  enum class TResult { Taken, HeldElsewhere, Failed };
  // Opens the file Native names (a symbolic link followed) and locks it.
  // Identity receives the file locked, taken once the lock is held.
  TResult Take(const QByteArray& Native, TFileIdentity& Identity, int& Error);
  // Called just before the rename that replaces the locked file. Where an
  // open file cannot be renamed over (Windows), the lock ends here; elsewhere
  // it stays until the object goes.
  void EndWhereItBlocksTheReplace();

 private:
  TNativeFile FFile;
};

// Makes an interruption of the program run CleanUp, on a thread of its own,
// and then end the program as the interruption would have. POSIX: SIGINT,
// SIGTERM and SIGHUP, and SIGPIPE unless the program was started with it
// ignored, are blocked (every thread started later inherits that)
// and one thread waits for them; the program then ends by the same signal
// with its default action, so that a shell or make sees it killed by it.
// Windows: the console's handler for Ctrl-C, Ctrl-Break and a closed console
// window, on the thread the system starts for it; the program then ends with
// the status of a program stopped by Ctrl-C. Called once, before any other
// thread exists.
void HandleInterruptionsWith(void (*CleanUp)());

// Called after a write failed. POSIX: when the failure was a reader gone away
// (a closed pipe, whose SIGPIPE waits blocked for the thread that wrote) and
// HandleInterruptionsWith took SIGPIPE, runs CleanUp and ends the program by
// SIGPIPE, as the signal would have. Otherwise (SIGPIPE ignored from the
// start, or Windows) it returns, and the caller reports the write error.
void EndIfPipeBrokenWith(void (*CleanUp)());
