#include <windows.h>
// after windows.h
#include <fcntl.h>
#include <io.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/filenaming.h"
#include "system/platformfiles.h"

QByteArray NativeName(const QString& Path) { return Path.toUtf8(); }
QString NameFromNative(const QByteArray& Native) { return QString::fromUtf8(Native); }

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// WriteFile takes at most this much at a time.
constexpr std::size_t LargestWrite = 1 << 30;
// FILETIME counts 100 ns steps from 1601, POSIX seconds from 1970.
constexpr int64_t FileTimeOf1970 = 116444736000000000;
// What a replacement keeps of the file it replaces.
constexpr DWORD KeptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::wstring Wide(const QByteArray& Native) {
  return QDir::toNativeSeparators(NameFromNative(Native)).toStdWString();
}

HANDLE HandleOf(const TNativeFile& File) { return reinterpret_cast<HANDLE>(File.Handle()); }
TNativeFile Adopted(HANDLE Handle) { return TNativeFile(reinterpret_cast<intptr_t>(Handle)); }

TFileIdentity IdentityFromInformation(const BY_HANDLE_FILE_INFORMATION& Info) {
  const int64_t written = (static_cast<int64_t>(Info.ftLastWriteTime.dwHighDateTime) << 32) |
                          Info.ftLastWriteTime.dwLowDateTime;
  return {Info.dwVolumeSerialNumber,
          (static_cast<uint64_t>(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow,
          static_cast<int64_t>((static_cast<uint64_t>(Info.nFileSizeHigh) << 32) | Info.nFileSizeLow),
          (written - FileTimeOf1970) * 100};
}

std::optional<TFileIdentity> IdentityOfHandle(HANDLE Handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(Handle, &info)) return std::nullopt;
  return IdentityFromInformation(info);
}

std::optional<TFileIdentity> IdentityOpened(const QByteArray& Native, DWORD Flags) {
  if (Native.isEmpty()) return std::nullopt;
  const TNativeFile file = Adopted(::CreateFileW(Wide(Native).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | Flags, nullptr));
  if (!file.IsOpen()) return std::nullopt;
  return IdentityOfHandle(HandleOf(file));
}

QString NotRegularReason() { return NotRegularFileText(); }

}  // namespace

QString NotRegularFileText() { return QStringLiteral("Not a regular file"); }

// Windows has no FIFO or device that a path outside its device names (which
// are refused by name) reaches: a name holds a file, a folder or nothing.
TNodeKind NodeKindOf(const QByteArray& Native) {
  if (Native.isEmpty()) return TNodeKind::Missing;
  const DWORD attributes = ::GetFileAttributesW(Wide(Native).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return TNodeKind::Missing;
  return attributes & FILE_ATTRIBUTE_DIRECTORY ? TNodeKind::Folder : TNodeKind::Regular;
}

TNameKind NameKindOf(const QByteArray& Native) {
  if (Native.isEmpty()) return TNameKind::Missing;
  const DWORD attributes = ::GetFileAttributesW(Wide(Native).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return TNameKind::Missing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return TNameKind::SymbolicLink;
  return attributes & FILE_ATTRIBUTE_DIRECTORY ? TNameKind::Other : TNameKind::Regular;
}

bool MayWrite(const QByteArray& Native, int& Error) {
  const DWORD attributes = ::GetFileAttributesW(Wide(Native).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return true;
  Error = ERROR_ACCESS_DENIED;
  return false;
}

TNativeFile OpenStreamForWriting(const QByteArray&, int& Error) {
  Error = ERROR_NOT_SUPPORTED;
  return {};
}

TNativeFile StandardOutputFile(int& Error) {
  HANDLE duplicate = INVALID_HANDLE_VALUE;
  const HANDLE process = ::GetCurrentProcess();
  if (!::DuplicateHandle(process, ::GetStdHandle(STD_OUTPUT_HANDLE), process, &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    Error = static_cast<int>(::GetLastError());
    return {};
  }
  return Adopted(duplicate);
}

// A Windows program started without a standard handle has none to reuse.
void TakeClosedStandardDescriptors() {}
int StandardOutputRefusal() { return 0; }

std::optional<int> DescriptorNamed(const QByteArray&) { return std::nullopt; }

TNativeFile DescriptorFile(int, int& Error) {
  Error = ERROR_NOT_SUPPORTED;
  return {};
}

bool MakeFolders(const QByteArray& Native, int& Error) {
  const QString path = QDir::toNativeSeparators(NameFromNative(Native));
  // Each folder from the top down; one that exists is passed.
  for (qsizetype end = path.indexOf(u'\\', 1);; end = path.indexOf(u'\\', end + 1)) {
    const QString folder = end < 0 ? path : path.left(end);
    const bool drive = folder.size() == 2 && folder[1] == u':';
    if (!folder.isEmpty() && !drive && !::CreateDirectoryW(folder.toStdWString().c_str(), nullptr)) {
      const DWORD error = ::GetLastError();
      const DWORD attributes = ::GetFileAttributesW(folder.toStdWString().c_str());
      // A folder that is there already (a share's root refuses to be made) is passed.
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Error = error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : static_cast<int>(error);
        return false;
      }
    }
    if (end < 0) return true;
  }
}

std::optional<QByteArray> CanonicalName(const QByteArray& Native) {
  const QString canonical = QFileInfo(NameFromNative(Native)).canonicalFilePath();
  if (canonical.isEmpty()) return std::nullopt;
  return NativeName(canonical);
}

void SetStandardOutputBinary() { ::_setmode(::_fileno(stdout), _O_BINARY); }

QString SystemErrorText(int Error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(Error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  QString reason = length == 0 ? QStringLiteral("Error %1").arg(Error) : QString::fromWCharArray(text, length);
  ::LocalFree(text);
  // As a reason after a colon: without the line end and the full stop.
  reason = reason.trimmed();
  if (reason.endsWith(u'.')) reason.chop(1);
  return reason;
}

TNativeFile& TNativeFile::operator=(TNativeFile&& Other) noexcept {
  if (this != &Other) {
    if (IsOpen()) ::CloseHandle(HandleOf(*this));
    FHandle = std::exchange(Other.FHandle, Closed);
  }
  return *this;
}

TNativeFile::~TNativeFile() {
  if (IsOpen()) ::CloseHandle(HandleOf(*this));
}

bool TNativeFile::Close(int& Error) {
  if (!IsOpen()) return true;
  const HANDLE handle = HandleOf(*this);
  FHandle = Closed;
  if (::CloseHandle(handle)) return true;
  Error = static_cast<int>(::GetLastError());
  return false;
}

bool TNativeFile::HandToReader(QFile& File) && {
  const int fd = ::_open_osfhandle(FHandle, _O_RDONLY | _O_BINARY);
  if (fd < 0) return false;  // the handle is still this object's, closed when it goes
  FHandle = Closed;
  if (File.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) return true;
  ::_close(fd);
  return false;
}

std::optional<TFileIdentity> IdentityOf(const QByteArray& Native) { return IdentityOpened(Native, 0); }

std::optional<TFileStamp> StampOf(const QByteArray& Native) {
  if (Native.isEmpty()) return std::nullopt;
  const TNativeFile file = Adopted(::CreateFileW(Wide(Native).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.IsOpen()) return std::nullopt;
  return StampOfFile(file);
}

std::optional<TFileStamp> StampOfFile(const TNativeFile& File) {
  const std::optional<TFileIdentity> identity = IdentityOfHandle(HandleOf(File));
  FILE_BASIC_INFO basic{};
  if (!identity || !::GetFileInformationByHandleEx(HandleOf(File), FileBasicInfo, &basic, sizeof basic))
    return std::nullopt;
  return TFileStamp{identity->Inode, identity->Size, identity->ModifiedNanoseconds,
                    (static_cast<int64_t>(basic.ChangeTime.QuadPart) - FileTimeOf1970) * 100};
}

// A reparse point is told apart by its attributes; only then is a regular
// file opened for its stamp.
TNameState NameStateOf(const QByteArray& Native) {
  const TNameKind kind = NameKindOf(Native);
  if (kind != TNameKind::Regular) return {kind, std::nullopt};
  return {kind, StampOf(Native)};
}

TFolderNames::TFolderNames(QByteArray NativeFolder) : FFolder(std::move(NativeFolder)) {}

TNameState TFolderNames::StateOf(const QByteArray& NativeName) const { return NameStateOf(FFolder + NativeName); }

std::optional<TFileIdentity> IdentityOfName(const QByteArray& Native) {
  return IdentityOpened(Native, FILE_FLAG_OPEN_REPARSE_POINT);
}

// A device's name is refused before anything is opened (opening some has
// effects of their own); then what was opened must be a file on a disk
// (a console, NUL or a pipe is not) and not a folder.
// A link is told apart by NameKindOf before a file is read without following
// it; FollowLink changes nothing here.
TNativeFile OpenRegularFile(const QByteArray& Native, int64_t& Length, QString& Reason, bool) {
  const QString name = QFileInfo(NameFromNative(Native)).fileName();
  if (Native.isEmpty() || IsWindowsDeviceName(name)) {
    Reason = Native.isEmpty() ? SystemErrorText(ERROR_FILE_NOT_FOUND) : NotRegularReason();
    return {};
  }
  TNativeFile file = Adopted(::CreateFileW(Wide(Native).c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.IsOpen()) {
    Reason = SystemErrorText(static_cast<int>(::GetLastError()));
    return {};
  }
  FILE_STANDARD_INFO info{};
  if (::GetFileType(HandleOf(file)) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandleEx(HandleOf(file), FileStandardInfo, &info, sizeof info)) {
    Reason = NotRegularReason();
    return {};
  }
  if (info.Directory) {
    Reason = QString::fromLocal8Bit(std::strerror(EISDIR));
    return {};
  }
  Length = info.EndOfFile.QuadPart;
  return file;
}

bool CanReadFolder(const QByteArray& Native, int& Error) {
  const TNativeFile folder = Adopted(::CreateFileW(Wide(Native).c_str(), FILE_LIST_DIRECTORY, ShareAll, nullptr,
                                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (folder.IsOpen()) return true;
  Error = static_cast<int>(::GetLastError());
  return false;
}

// Shared for deleting only: the clean-up of an interrupted run may remove
// it while it is open.
TNativeFile CreateNewFile(const QByteArray& Native, int& Error, bool& NameTaken) {
  TNativeFile file = Adopted(::CreateFileW(Wide(Native).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) {
    Error = static_cast<int>(::GetLastError());
    NameTaken = Error == ERROR_FILE_EXISTS || Error == ERROR_ALREADY_EXISTS;
  }
  return file;
}

bool WriteAll(TNativeFile& File, std::span<const uint8_t> Bytes, int& Error) {
  std::size_t done = 0;
  while (done < Bytes.size()) {
    const auto wanted = static_cast<DWORD>(std::min(Bytes.size() - done, LargestWrite));
    DWORD written = 0;
    if (!::WriteFile(HandleOf(File), Bytes.data() + done, wanted, &written, nullptr) || written == 0) {
      Error = written == 0 && ::GetLastError() == ERROR_SUCCESS ? ERROR_WRITE_FAULT : static_cast<int>(::GetLastError());
      return false;
    }
    done += written;
  }
  return true;
}

void PreferLargePages(std::span<uint8_t>) {}

bool FlushToDisk(TNativeFile& File, int& Error) {
  if (::FlushFileBuffers(HandleOf(File))) return true;
  Error = static_cast<int>(::GetLastError());
  return false;
}

// The owner and the permissions (the folder's inherited ones) need nothing:
// the attributes are kept by RenameOver.
bool KeepAttributesOf(TNativeFile&, const QByteArray&, int&) { return true; }

// No file without a name here: a file is always created at a name.
TNativeFile OpenFolderToMakeFilesIn(const QByteArray&, int& Error) {
  Error = ERROR_NOT_SUPPORTED;
  return {};
}

TNativeFile CreateUnnamedFile(const TNativeFile&, int& Error) {
  Error = ERROR_NOT_SUPPORTED;
  return {};
}

TRenameIfFree NameUnnamedFile(const TNativeFile&, const TNativeFile&, const QByteArray&, int& Error) {
  Error = ERROR_NOT_SUPPORTED;
  return TRenameIfFree::Failed;
}

TRenameIfFree RenameIfFree(const QByteArray& From, const QByteArray& To, int& Error) {
  // Without MOVEFILE_REPLACE_EXISTING a name in use is refused.
  if (::MoveFileExW(Wide(From).c_str(), Wide(To).c_str(), MOVEFILE_WRITE_THROUGH)) return TRenameIfFree::Renamed;
  Error = static_cast<int>(::GetLastError());
  return Error == ERROR_ALREADY_EXISTS || Error == ERROR_FILE_EXISTS ? TRenameIfFree::NameTaken
                                                                       : TRenameIfFree::Failed;
}

// A read-only file can be neither replaced nor deleted: its attribute is
// cleared for the rename and, like the hidden and system ones, put on the
// file that takes its place (or back, when the rename fails).
bool RenameOver(const QByteArray& From, const QByteArray& To, int& Error) {
  const std::wstring to = Wide(To);
  const DWORD old = ::GetFileAttributesW(to.c_str());
  const bool hadOne = old != INVALID_FILE_ATTRIBUTES && !(old & FILE_ATTRIBUTE_DIRECTORY);
  if (hadOne && (old & FILE_ATTRIBUTE_READONLY)) ::SetFileAttributesW(to.c_str(), old & ~FILE_ATTRIBUTE_READONLY);
  if (!::MoveFileExW(Wide(From).c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Error = static_cast<int>(::GetLastError());
    if (hadOne && (old & FILE_ATTRIBUTE_READONLY)) ::SetFileAttributesW(to.c_str(), old);
    return false;
  }
  if (hadOne && (old & KeptAttributes)) {
    const DWORD now = ::GetFileAttributesW(to.c_str());
    if (now != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(to.c_str(), (now & ~KeptAttributes) | (old & KeptAttributes));
  }
  return true;
}

bool RemoveFile(const QByteArray& Native) { return ::DeleteFileW(Wide(Native).c_str()); }

const bool TBatchSync::FlushEachFile = true;

bool TBatchSync::Note(const QByteArray&, int&) { return true; }
bool TBatchSync::Sync(QByteArray&, int&) { return true; }

void TExclusiveLock::EndWhereItBlocksTheReplace() { FFile = TNativeFile(); }

// Opened to write but shared for reading and deleting: a second writer's
// open is refused (its wish to write is not shared), readers are not, and a
// rename over the file still works. A read-only file cannot be opened to
// write: it is opened to read, so that it is refused where it is written.
TExclusiveLock::TResult TExclusiveLock::Take(const QByteArray& Native, TFileIdentity& Identity, int& Error) {
  const std::wstring name = Wide(Native);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  const DWORD access =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) ? GENERIC_READ
                                                                                        : GENERIC_READ | GENERIC_WRITE;
  TNativeFile file = Adopted(::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) {
    Error = static_cast<int>(::GetLastError());
    return Error == ERROR_SHARING_VIOLATION ? TResult::HeldElsewhere : TResult::Failed;
  }
  const std::optional<TFileIdentity> identity = IdentityOfHandle(HandleOf(file));
  if (!identity) {
    Error = static_cast<int>(::GetLastError());
    return TResult::Failed;
  }
  FFile = std::move(file);
  Identity = *identity;
  return TResult::Taken;
}

namespace {

// What cmd reports for a program ended by Ctrl-C.
constexpr UINT EndedByControlC = 0xC000013A;

void (*InterruptionCleanUp)() = nullptr;

// The system calls it on a thread of its own, as the POSIX form's waiting
// thread, so the clean-up takes the same lock as any other thread.
BOOL WINAPI CleanUpAndEnd(DWORD Event) {
  if (Event != CTRL_C_EVENT && Event != CTRL_BREAK_EVENT && Event != CTRL_CLOSE_EVENT) return FALSE;
  InterruptionCleanUp();
  ::ExitProcess(EndedByControlC);
}

}  // namespace

void HandleInterruptionsWith(void (*CleanUp)()) {
  InterruptionCleanUp = CleanUp;
  ::SetConsoleCtrlHandler(CleanUpAndEnd, TRUE);
}

// A write to a closed pipe only fails here: the caller reports the error.
void EndIfPipeBrokenWith(void (*)()) {}
