#include "operations/filestore.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <algorithm>

#include "operations/operationerror.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

QString ReadErrorMessage(const QString& Path, int64_t Delivered, int64_t Wanted, const QString& Reason) {
  return QStringLiteral("Unable to read file \"%1\": %2 of %3 bytes were read (%4).")
      .arg(Path, QString::number(Delivered), QString::number(Wanted), Reason);
}

QString LengthChangedMessage(const QString& Path, int64_t Length) {
  return QStringLiteral("Unable to read file \"%1\": its length changed while it was read (it was %2 bytes long "
                        "when the read began).")
      .arg(Path, QString::number(Length));
}

QString WriteErrorMessage(const QString& Path, const QString& Reason) {
  return QStringLiteral("Unable to write file \"%1\": %2. The file was left as it was.").arg(Path, Reason);
}

#ifdef Q_OS_UNIX

// Owns one open file descriptor.
class TDescriptor {
 public:
  explicit TDescriptor(int Fd = -1) : FFd(Fd) {}
  TDescriptor(TDescriptor&& Other) noexcept : FFd(Other.Release()) {}
  TDescriptor& operator=(TDescriptor&& Other) noexcept {
    if (this != &Other) {
      Close();
      FFd = Other.Release();
    }
    return *this;
  }
  ~TDescriptor() { Close(); }

  int Get() const { return FFd; }
  bool IsOpen() const { return FFd >= 0; }
  int Release() {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }
  // Closes now; false (with errno set) when the close reported an error.
  bool Close() {
    if (FFd < 0) return true;
    return ::close(Release()) == 0;
  }

 private:
  int FFd;
};

// Opens Path for reading only when it is a regular file. The first check
// keeps devices from being opened at all (opening some has effects of its
// own); the open does not wait (a pipe that took the file's place since would
// wait for a writer) and the check is repeated on what was opened.
TDescriptor OpenRegularFile(const QString& Path, struct stat& Status) {
  const QByteArray native = QFile::encodeName(Path);
  if (native.isEmpty() || ::stat(native.constData(), &Status) != 0 || !S_ISREG(Status.st_mode))
    throw TOperationError(UnableToOpenFileMessage(Path));
  TDescriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.IsOpen() || ::fstat(fd.Get(), &Status) != 0 || !S_ISREG(Status.st_mode))
    throw TOperationError(UnableToOpenFileMessage(Path));
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    throw TOperationError(UnableToOpenFileMessage(Path));
  return fd;
}

#endif

}  // namespace

std::optional<std::vector<uint8_t>> ReadWholeFile(const QString& Path, int64_t MaxLength,
                                                  int64_t& FileLength) {
  QFile file;
#ifdef Q_OS_UNIX
  struct stat status {};
  TDescriptor fd = OpenRegularFile(Path, status);
  if (!file.open(fd.Get(), QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
    throw TOperationError(UnableToOpenFileMessage(Path));
  fd.Release();  // the file closes it now
  FileLength = static_cast<int64_t>(status.st_size);
#else
  // Elsewhere the check and the open are two steps.
  file.setFileName(Path);
  if (!QFileInfo(Path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    throw TOperationError(UnableToOpenFileMessage(Path));
  FileLength = file.size();
#endif
  if (FileLength > MaxLength) return std::nullopt;
  return ReadExactLength(file, FileLength, Path);
}

std::vector<uint8_t> ReadExactLength(QIODevice& Device, int64_t Length, const QString& Path) {
  std::vector<uint8_t> bytes(static_cast<std::size_t>(Length));
  auto* const data = reinterpret_cast<char*>(bytes.data());
  int64_t total = 0;
  while (total < Length) {
    const qint64 delivered = Device.read(data + total, Length - total);
    if (delivered < 0) throw TOperationError(ReadErrorMessage(Path, total, Length, Device.errorString()));
    if (delivered == 0) throw TOperationError(LengthChangedMessage(Path, Length));  // it shrank
    total += delivered;
  }
  // One byte more must find the end, or the file grew.
  char beyond = 0;
  const qint64 extra = Device.read(&beyond, 1);
  if (extra < 0) throw TOperationError(ReadErrorMessage(Path, total, Length, Device.errorString()));
  if (extra > 0) throw TOperationError(LengthChangedMessage(Path, Length));
  return bytes;
}

void WriteWholeFile(const QString& Path, std::span<const uint8_t> Bytes) {
  // The temporary file could be made beside a folder of that name, but it
  // could never replace it.
  QSaveFile file(Path);
  if (Path.isEmpty() || QFileInfo(Path).isDir() || !file.open(QIODevice::WriteOnly))
    throw TOperationError(UnableToOpenFileMessage(Path));
  const auto wanted = static_cast<qint64>(Bytes.size());
  const qint64 delivered =
      wanted == 0 ? 0 : file.write(reinterpret_cast<const char*>(Bytes.data()), wanted);
  if (delivered != wanted || !file.commit()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    throw TOperationError(WriteErrorMessage(Path, reason));
  }
}

#ifdef Q_OS_LINUX

namespace {

QString ErrnoText(int Error) { return qt_error_string(Error); }

QString SyncErrorMessage(const QString& Folder, const QString& Reason) {
  return QStringLiteral("Unable to write the files in folder \"%1\" to the disk: %2.").arg(Folder, Reason);
}

constexpr int TemporaryNameAttempts = 64;
constexpr mode_t NewFileMode = 0666;  // narrowed by the umask, as for any new file
constexpr mode_t PermissionBits = 07777;

// Creates a new file named after Target beside it; TemporaryName receives its name.
TDescriptor CreateTemporaryBeside(const QByteArray& Target, mode_t Mode, QByteArray& TemporaryName) {
  for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
    TemporaryName = Target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
    TDescriptor fd(::open(TemporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode));
    if (fd.IsOpen() || errno != EEXIST) return fd;
  }
  return TDescriptor();
}

// False, with errno set, unless every byte was written.
bool WriteAll(int Fd, std::span<const uint8_t> Bytes) {
  std::size_t done = 0;
  while (done < Bytes.size()) {
    const ssize_t written = ::write(Fd, Bytes.data() + done, Bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

void TWriteBatch::WriteWholeFile(const QString& Path, std::span<const uint8_t> Bytes) {
  if (Path.isEmpty()) throw TOperationError(UnableToOpenFileMessage(Path));
  // One look at the target tells whether it exists, is a folder (which the
  // file could never replace) or a link (followed to its end, so the link
  // stays and the file it names gets the bytes).
  QString target = QFileInfo(Path).absoluteFilePath();
  QByteArray nativeTarget = QFile::encodeName(target);
  struct stat existing {};
  bool replaces = ::lstat(nativeTarget.constData(), &existing) == 0;
  if (replaces && S_ISLNK(existing.st_mode)) {
    const QFileInfo link(target);
    const QString canonical = link.canonicalFilePath();
    target = canonical.isEmpty() ? link.symLinkTarget() : canonical;
    nativeTarget = QFile::encodeName(target);
    replaces = ::stat(nativeTarget.constData(), &existing) == 0;
  }
  if (replaces && S_ISDIR(existing.st_mode)) throw TOperationError(UnableToOpenFileMessage(Path));

  const QString folder = QFileInfo(target).absolutePath();
  if (std::none_of(FFolders.begin(), FFolders.end(), [&](const TFolder& F) { return F.Path == folder; })) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw TOperationError(UnableToOpenFileMessage(Path));
    FFolders.push_back({folder, fd});
  }

  // A file that replaces another keeps its permissions.
  const mode_t mode = replaces ? (existing.st_mode & PermissionBits) : NewFileMode;
  QByteArray temporary;
  TDescriptor fd = CreateTemporaryBeside(nativeTarget, mode, temporary);
  if (!fd.IsOpen()) throw TOperationError(UnableToOpenFileMessage(Path));

  // No flush here: Sync puts the data on the disk for the whole batch. The
  // close is checked, since some file systems report a full disk only there.
  const bool written = (!replaces || ::fchmod(fd.Get(), mode) == 0) && WriteAll(fd.Get(), Bytes) &&
                       fd.Close() && ::rename(temporary.constData(), nativeTarget.constData()) == 0;
  if (!written) {
    const int error = errno;
    fd.Close();
    ::unlink(temporary.constData());
    throw TOperationError(WriteErrorMessage(Path, ErrnoText(error)));
  }
}

// One syncfs per file system writes back every file and folder entry of the
// batch in a single pass and, since Linux 5.8, reports a writeback error of
// any of them that happened after the descriptor was opened: the folder was
// opened before its first file was written. An fsync of each file and its
// folder would be as safe, but each waits for a journal commit of its own,
// which is what made writing thousands of files slow.
void TWriteBatch::Sync() {
  std::vector<dev_t> synced;
  for (const TFolder& folder : FFolders) {
    struct stat status {};
    if (::fstat(folder.Descriptor, &status) != 0)
      throw TOperationError(SyncErrorMessage(folder.Path, ErrnoText(errno)));
    if (std::find(synced.begin(), synced.end(), status.st_dev) != synced.end()) continue;
    if (::syncfs(folder.Descriptor) != 0) throw TOperationError(SyncErrorMessage(folder.Path, ErrnoText(errno)));
    synced.push_back(status.st_dev);
  }
  CloseFolders();
}

#else

// Elsewhere every file is flushed on its own.
void TWriteBatch::WriteWholeFile(const QString& Path, std::span<const uint8_t> Bytes) {
  ::WriteWholeFile(Path, Bytes);
}

void TWriteBatch::Sync() {}

#endif

void TWriteBatch::CloseFolders() {
#ifdef Q_OS_UNIX
  for (const TFolder& folder : FFolders) ::close(folder.Descriptor);
#endif
  FFolders.clear();
}

TWriteBatch::~TWriteBatch() { CloseFolders(); }
