#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "system/platformfiles.h"

QByteArray NativeName(const QString& Path) { return QFile::encodeName(Path); }
QString NameFromNative(const QByteArray& Native) { return QFile::decodeName(Native); }

QString SystemErrorText(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

void SetStandardOutputBinary() {}  // no text mode here

namespace {

constexpr mode_t NewFileMode = 0666;  // narrowed by the umask, as for any new file
constexpr mode_t PermissionBits = 07777;

int Fd(const TNativeFile& File) { return static_cast<int>(File.Handle()); }

int64_t Nanoseconds(const struct timespec& Time) {
  return static_cast<int64_t>(Time.tv_sec) * 1000000000 + static_cast<int64_t>(Time.tv_nsec);
}

TFileIdentity IdentityFromStatus(const struct stat& Status) {
  return {static_cast<uint64_t>(Status.st_dev), static_cast<uint64_t>(Status.st_ino),
          static_cast<int64_t>(Status.st_size), Nanoseconds(Status.st_mtim)};
}

// Why a file that is not a regular one is not read.
QString NotRegularReason(const struct stat& Status) {
  return S_ISDIR(Status.st_mode) ? SystemErrorText(EISDIR) : NotRegularFileText();
}

constexpr mode_t NewFolderMode = 0777;  // narrowed by the umask

}  // namespace

QString NotRegularFileText() { return QStringLiteral("Not a regular file"); }

TNodeKind NodeKindOf(const QByteArray& Native) {
  struct stat status {};
  if (Native.isEmpty() || ::stat(Native.constData(), &status) != 0) return TNodeKind::Missing;
  if (S_ISREG(status.st_mode)) return TNodeKind::Regular;
  if (S_ISDIR(status.st_mode)) return TNodeKind::Folder;
  if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) return TNodeKind::Stream;
  if (S_ISSOCK(status.st_mode)) return TNodeKind::Socket;
  if (S_ISBLK(status.st_mode)) return TNodeKind::BlockDevice;
  return TNodeKind::Other;
}

TNameKind NameKindOf(const QByteArray& Native) {
  struct stat status {};
  if (Native.isEmpty() || ::lstat(Native.constData(), &status) != 0) return TNameKind::Missing;
  if (S_ISREG(status.st_mode)) return TNameKind::Regular;
  if (S_ISLNK(status.st_mode)) return TNameKind::SymbolicLink;
  return TNameKind::Other;
}

namespace {

TNameState NameStateFromStatus(const struct stat& Status) {
  if (S_ISLNK(Status.st_mode)) return {TNameKind::SymbolicLink, std::nullopt};
  if (!S_ISREG(Status.st_mode)) return {TNameKind::Other, std::nullopt};
  return {TNameKind::Regular, TFileStamp{static_cast<uint64_t>(Status.st_ino), static_cast<int64_t>(Status.st_size),
                                         Nanoseconds(Status.st_mtim), Nanoseconds(Status.st_ctim)}};
}

}  // namespace

TNameState NameStateOf(const QByteArray& Native) {
  struct stat status {};
  if (Native.isEmpty() || ::lstat(Native.constData(), &status) != 0) return {};
  return NameStateFromStatus(status);
}

#ifdef O_PATH
constexpr int FolderLookFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // needs no permission to list it
#else
constexpr int FolderLookFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

TFolderNames::TFolderNames(QByteArray NativeFolder)
    : FFolder(std::move(NativeFolder)), FHandle(::open(FFolder.isEmpty() ? "." : FFolder.constData(), FolderLookFlags)) {}

TNameState TFolderNames::StateOf(const QByteArray& NativeName) const {
  if (!FHandle.IsOpen()) return NameStateOf(FFolder + NativeName);
  struct stat status {};
  if (NativeName.isEmpty() || ::fstatat(Fd(FHandle), NativeName.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return {};
  return NameStateFromStatus(status);
}

bool MayWrite(const QByteArray& Native, int& Error) {
  if (::access(Native.constData(), W_OK) == 0) return true;
  Error = errno;
  return false;
}

TNativeFile OpenStreamForWriting(const QByteArray& Native, int& Error) {
  int fd = -1;
  do fd = ::open(Native.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  TNativeFile file(fd);
  if (!file.IsOpen()) {
    Error = errno;
    return {};
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !(S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))) {
    Error = ENXIO;  // something else took the name: nothing was written into it
    return {};
  }
  return file;
}

TNativeFile StandardOutputFile(int& Error) { return DescriptorFile(STDOUT_FILENO, Error); }

void TakeClosedStandardDescriptors() {
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this one.
    [[maybe_unused]] const int taken = ::open("/dev/null", descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY);
  }
}

int StandardOutputRefusal() { return ::write(STDOUT_FILENO, "", 0) < 0 ? errno : 0; }

std::optional<int> DescriptorNamed(const QByteArray& Native) {
  if (Native == "/dev/stdout") return STDOUT_FILENO;
  if (Native == "/dev/stderr") return STDERR_FILENO;
  for (const QByteArray& folder : {QByteArray("/dev/fd/"), QByteArray("/proc/self/fd/")}) {
    if (!Native.startsWith(folder)) continue;
    bool number = false;
    const int descriptor = Native.mid(folder.size()).toInt(&number);
    if (number && descriptor >= 0 && !Native.mid(folder.size()).startsWith('+')) return descriptor;
  }
  return std::nullopt;
}

TNativeFile DescriptorFile(int Descriptor, int& Error) {
  TNativeFile file(::fcntl(Descriptor, F_DUPFD_CLOEXEC, 0));
  if (!file.IsOpen()) Error = errno;
  return file;
}

bool MakeFolders(const QByteArray& Native, int& Error) {
  // Each folder from the top down; one that exists is passed.
  for (qsizetype end = Native.indexOf('/', 1);; end = Native.indexOf('/', end + 1)) {
    const QByteArray folder = end < 0 ? Native : Native.left(end);
    if (!folder.isEmpty() && ::mkdir(folder.constData(), NewFolderMode) != 0) {
      const int error = errno;
      struct stat status {};
      if (::stat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        Error = error == EEXIST ? ENOTDIR : error;
        return false;
      }
    }
    if (end < 0) return true;
  }
}

std::optional<QByteArray> CanonicalName(const QByteArray& Native) {
  if (Native.isEmpty()) return std::nullopt;
  char* resolved = ::realpath(Native.constData(), nullptr);
  if (!resolved) return std::nullopt;
  QByteArray name(resolved);
  std::free(resolved);
  return name;
}

TNativeFile& TNativeFile::operator=(TNativeFile&& Other) noexcept {
  if (this != &Other) {
    if (IsOpen()) ::close(Fd(*this));
    FHandle = std::exchange(Other.FHandle, Closed);
  }
  return *this;
}

TNativeFile::~TNativeFile() {
  if (IsOpen()) ::close(Fd(*this));
}

bool TNativeFile::Close(int& Error) {
  if (!IsOpen()) return true;
  const int fd = Fd(*this);
  FHandle = Closed;
  if (::close(fd) == 0) return true;
  Error = errno;
  return false;
}

bool TNativeFile::HandToReader(QFile& File) && {
  if (!File.open(Fd(*this), QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) return false;
  FHandle = Closed;
  return true;
}

std::optional<TFileIdentity> IdentityOf(const QByteArray& Native) {
  struct stat status {};
  if (Native.isEmpty() || ::stat(Native.constData(), &status) != 0) return std::nullopt;
  return IdentityFromStatus(status);
}

std::optional<TFileStamp> StampOf(const QByteArray& Native) {
  struct stat status {};
  if (Native.isEmpty() || ::stat(Native.constData(), &status) != 0) return std::nullopt;
  return TFileStamp{static_cast<uint64_t>(status.st_ino), static_cast<int64_t>(status.st_size),
                    Nanoseconds(status.st_mtim), Nanoseconds(status.st_ctim)};
}

std::optional<TFileIdentity> IdentityOfName(const QByteArray& Native) {
  struct stat status {};
  if (Native.isEmpty() || ::lstat(Native.constData(), &status) != 0) return std::nullopt;
  return IdentityFromStatus(status);
}

// The first check keeps devices from being opened at all (opening some has
// effects of its own); the open does not wait (a pipe that took the file's
// place since would wait for a writer) and the check is repeated on what was
// opened.
TNativeFile OpenRegularFile(const QByteArray& Native, int64_t& Length, QString& Reason, bool FollowLink) {
  struct stat status {};
  if (Native.isEmpty()) {
    Reason = SystemErrorText(ENOENT);
    return {};
  }
  if ((FollowLink ? ::stat(Native.constData(), &status) : ::lstat(Native.constData(), &status)) != 0) {
    Reason = SystemErrorText(errno);
    return {};
  }
  if (!S_ISREG(status.st_mode)) {
    Reason = NotRegularReason(status);
    return {};
  }
  TNativeFile file(
      ::open(Native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (FollowLink ? 0 : O_NOFOLLOW)));
  if (!file.IsOpen()) {
    Reason = SystemErrorText(errno);
    return {};
  }
  if (::fstat(Fd(file), &status) != 0 || !S_ISREG(status.st_mode)) {
    Reason = NotRegularReason(status);
    return {};
  }
  const int flags = ::fcntl(Fd(file), F_GETFL);
  if (flags < 0 || ::fcntl(Fd(file), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    Reason = SystemErrorText(errno);
    return {};
  }
  Length = static_cast<int64_t>(status.st_size);
  return file;
}

bool CanReadFolder(const QByteArray& Native, int& Error) {
  TNativeFile folder(::open(Native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.IsOpen() && ::access(Native.constData(), X_OK) == 0) return true;
  Error = errno;
  return false;
}

TNativeFile CreateNewFile(const QByteArray& Native, int& Error, bool& NameTaken) {
  TNativeFile file(::open(Native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode));
  Error = errno;
  NameTaken = !file.IsOpen() && Error == EEXIST;
  return file;
}

void PreferLargePages(std::span<uint8_t> Buffer) {
#ifdef MADV_HUGEPAGE
  // madvise takes whole pages: the pages that lie wholly inside Buffer.
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<uintptr_t>(Buffer.data()) + page - 1) / page * page;
  const auto end = (reinterpret_cast<uintptr_t>(Buffer.data() + Buffer.size())) / page * page;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)Buffer;
#endif
}

bool WriteAll(TNativeFile& File, std::span<const uint8_t> Bytes, int& Error) {
  std::size_t done = 0;
  while (done < Bytes.size()) {
    const ssize_t written = ::write(Fd(File), Bytes.data() + done, Bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      Error = written == 0 ? EIO : errno;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool FlushToDisk(TNativeFile& File, int& Error) {
  if (::fsync(Fd(File)) == 0) return true;
  Error = errno;
  return false;
}

// Only an administrator may give a file away, and a user may pass a file
// only to a group of their own: what is not allowed is left as it is. The
// owner goes first: a new owner clears set-id bits.
bool KeepAttributesOf(TNativeFile& File, const QByteArray& Like, int& Error) {
  struct stat like {}, now {};
  if (::stat(Like.constData(), &like) != 0 || ::fstat(Fd(File), &now) != 0) {
    Error = errno;
    return false;
  }
  if (like.st_uid != now.st_uid || like.st_gid != now.st_gid) {
    if (::fchown(Fd(File), like.st_uid, like.st_gid) != 0) {
      // Not an administrator: the group alone may still be kept.
      [[maybe_unused]] const int ignored = ::fchown(Fd(File), static_cast<uid_t>(-1), like.st_gid);
    }
  }
  if (::fchmod(Fd(File), like.st_mode & PermissionBits) == 0) return true;
  Error = errno;
  return false;
}

bool RenameOver(const QByteArray& From, const QByteArray& To, int& Error) {
  if (::rename(From.constData(), To.constData()) == 0) return true;
  Error = errno;
  return false;
}

TRenameIfFree RenameIfFree(const QByteArray& From, const QByteArray& To, int& Error) {
#ifdef Q_OS_LINUX
  if (::renameat2(AT_FDCWD, From.constData(), AT_FDCWD, To.constData(), RENAME_NOREPLACE) == 0)
    return TRenameIfFree::Renamed;
  Error = errno;
  // EINVAL: a file system that cannot refuse to replace.
  return Error == EEXIST || Error == EINVAL || Error == ENOSYS ? TRenameIfFree::NameTaken : TRenameIfFree::Failed;
#else
  (void)From;
  (void)To;
  (void)Error;
  return TRenameIfFree::NameTaken;
#endif
}

TNativeFile OpenFolderToMakeFilesIn(const QByteArray& Native, int& Error) {
#ifdef O_TMPFILE
  TNativeFile folder(::open(Native.constData(), FolderLookFlags));
  if (!folder.IsOpen()) Error = errno;
  return folder;
#else
  (void)Native;
  Error = EOPNOTSUPP;
  return {};
#endif
}

TNativeFile CreateUnnamedFile(const TNativeFile& Folder, int& Error) {
#ifdef O_TMPFILE
  TNativeFile file(::openat(Fd(Folder), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, NewFileMode));
  if (!file.IsOpen()) Error = errno;
  return file;
#else
  (void)Folder;
  Error = EOPNOTSUPP;
  return {};
#endif
}

TRenameIfFree NameUnnamedFile(const TNativeFile& File, const TNativeFile& Folder, const QByteArray& Name, int& Error) {
  // A link refuses a name in use, as a create would. Made from the
  // descriptor itself where the kernel lets the file's own opener do that
  // (Linux 6.10; before, it takes a privilege and fails with ENOENT), else
  // from the descriptor's entry under /proc, which costs a walk through it.
  if (::linkat(Fd(File), "", Fd(Folder), Name.constData(), AT_EMPTY_PATH) == 0) return TRenameIfFree::Renamed;
  if (errno == ENOENT || errno == EPERM) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(Fd(File));
    if (::linkat(AT_FDCWD, self.constData(), Fd(Folder), Name.constData(), AT_SYMLINK_FOLLOW) == 0)
      return TRenameIfFree::Renamed;
  }
  Error = errno;
  return Error == EEXIST ? TRenameIfFree::NameTaken : TRenameIfFree::Failed;
}

std::optional<TFileStamp> StampOfFile(const TNativeFile& File) {
  struct stat status {};
  if (::fstat(Fd(File), &status) != 0) return std::nullopt;
  return TFileStamp{static_cast<uint64_t>(status.st_ino), static_cast<int64_t>(status.st_size),
                    Nanoseconds(status.st_mtim), Nanoseconds(status.st_ctim)};
}

bool RemoveFile(const QByteArray& Native) { return ::unlink(Native.constData()) == 0; }

const bool TBatchSync::FlushEachFile = false;

bool TBatchSync::Note(const QByteArray& Native, int& Error) {
  if (std::any_of(FFolders.begin(), FFolders.end(), [&](const auto& Folder) { return Folder.first == Native; }))
    return true;
  TNativeFile folder(::open(Native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsOpen()) {
    Error = errno;
    return false;
  }
  FFolders.emplace_back(Native, std::move(folder));
  return true;
}

#ifdef Q_OS_LINUX

// One syncfs per file system writes back every file and folder entry of the
// batch in a single pass and, since Linux 5.8, reports a writeback error of
// any of them that happened after the descriptor was opened: the folder was
// opened before its first file was written. An fsync of each file and its
// folder would be as safe, but each waits for a journal commit of its own,
// which is what made writing thousands of files slow.
bool TBatchSync::Sync(QByteArray& FailedFolder, int& Error) {
  std::vector<dev_t> synced;
  for (const auto& [name, folder] : FFolders) {
    struct stat status {};
    if (::fstat(Fd(folder), &status) != 0 ||
        (std::find(synced.begin(), synced.end(), status.st_dev) == synced.end() && ::syncfs(Fd(folder)) != 0)) {
      Error = errno;
      FailedFolder = name;
      FFolders.clear();
      return false;
    }
    synced.push_back(status.st_dev);
  }
  FFolders.clear();
  return true;
}

#else

// Without syncfs, each folder's files are flushed with one sync of all.
bool TBatchSync::Sync(QByteArray&, int&) {
  ::sync();
  FFolders.clear();
  return true;
}

#endif

void TExclusiveLock::EndWhereItBlocksTheReplace() {}

TExclusiveLock::TResult TExclusiveLock::Take(const QByteArray& Native, TFileIdentity& Identity, int& Error) {
  // Opened for reading only: a lock needs no write access, and a read-only
  // file is then refused where it is written, with that reason. No wait on a
  // pipe or a device that took the file's name.
  TNativeFile file(::open(Native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.IsOpen()) {
    Error = errno;
    return TResult::Failed;
  }
  struct stat status {};
  int result = 0;
  do result = ::flock(Fd(file), LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result != 0 || ::fstat(Fd(file), &status) != 0) {
    Error = errno;
    return Error == EWOULDBLOCK ? TResult::HeldElsewhere : TResult::Failed;
  }
  FFile = std::move(file);  // closing the last descriptor releases the lock
  Identity = IdentityFromStatus(status);
  return TResult::Taken;
}

namespace {

// Whether SIGPIPE is among them: not when the program was started with it
// ignored, which it then stays (a write to a closed pipe only fails).
bool PipeSignalHandled = false;

sigset_t InterruptingSignals() {
  sigset_t interrupting;
  sigemptyset(&interrupting);
  sigaddset(&interrupting, SIGINT);
  sigaddset(&interrupting, SIGTERM);
  sigaddset(&interrupting, SIGHUP);
  if (PipeSignalHandled) sigaddset(&interrupting, SIGPIPE);
  return interrupting;
}

[[noreturn]] void CleanUpAndEndBy(void (*CleanUp)(), int Signal) {
  CleanUp();
  ::signal(Signal, SIG_DFL);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, Signal);
  ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(Signal);
  ::_exit(128 + Signal);  // only if the default action did not end the program
}

}  // namespace

void HandleInterruptionsWith(void (*CleanUp)()) {
  struct sigaction pipe {};
  PipeSignalHandled = ::sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler != SIG_IGN;
  const sigset_t interrupting = InterruptingSignals();
  ::pthread_sigmask(SIG_BLOCK, &interrupting, nullptr);
  std::thread([interrupting, CleanUp] {
    int received = 0;
    while (::sigwait(&interrupting, &received) != 0) {
    }
    CleanUpAndEndBy(CleanUp, received);
  }).detach();
}

void EndIfPipeBrokenWith(void (*CleanUp)()) {
  if (!PipeSignalHandled) return;
  // Blocked, the signal of a write to a closed pipe waits for the thread
  // that wrote; the write failed with EPIPE.
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) CleanUpAndEndBy(CleanUp, SIGPIPE);
}
