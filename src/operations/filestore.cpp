#include "operations/filestore.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>

#include "operations/interruption.h"
#include "operations/operationerror.h"
#include "operations/platformfiles.h"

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

// Why a file that is not a regular one is not read.
QString NotRegularReason(const struct stat& Status) {
  return S_ISDIR(Status.st_mode) ? SystemErrorText(EISDIR) : QStringLiteral("Not a regular file");
}

// Opens Path for reading only when it is a regular file. The first check
// keeps devices from being opened at all (opening some has effects of its
// own); the open does not wait (a pipe that took the file's place since would
// wait for a writer) and the check is repeated on what was opened.
TDescriptor OpenRegularFile(const QString& Path, struct stat& Status) {
  const QByteArray native = QFile::encodeName(Path);
  if (native.isEmpty()) throw TOperationError(UnableToOpenFileMessage(Path), SystemErrorText(ENOENT));
  if (::stat(native.constData(), &Status) != 0)
    throw TOperationError(UnableToOpenFileMessage(Path), SystemErrorText(errno));
  if (!S_ISREG(Status.st_mode)) throw TOperationError(UnableToOpenFileMessage(Path), NotRegularReason(Status));
  TDescriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.IsOpen()) throw TOperationError(UnableToOpenFileMessage(Path), SystemErrorText(errno));
  if (::fstat(fd.Get(), &Status) != 0 || !S_ISREG(Status.st_mode))
    throw TOperationError(UnableToOpenFileMessage(Path), NotRegularReason(Status));
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    throw TOperationError(UnableToOpenFileMessage(Path), SystemErrorText(errno));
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

bool IsTemporaryFileName(const QString& NamePart) {
  static const QRegularExpression pattern(QStringLiteral("^\\..+\\.tmp-[0-9a-z]{6}$"));
  return pattern.match(NamePart).hasMatch();
}

#ifdef Q_OS_UNIX

namespace {

QString SyncErrorMessage(const QString& Folder) {
  return QStringLiteral("Unable to write the files in folder \"%1\" to the disk").arg(Folder);
}

constexpr int TemporaryNameAttempts = 64;
constexpr int TemporarySuffixLength = 6;
constexpr mode_t NewFileMode = 0666;  // narrowed by the umask, as for any new file
constexpr mode_t PermissionBits = 07777;

// ".NAME.tmp-" and six random letters or digits, beside Target.
QByteArray TemporaryNameBeside(const QByteArray& Target) {
  static constexpr char Letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  const qsizetype slash = Target.lastIndexOf('/');
  QByteArray name = Target.left(slash + 1) + '.' + Target.mid(slash + 1) + TemporaryNameInfix;
  for (int i = 0; i < TemporarySuffixLength; ++i)
    name += Letters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof Letters - 1))];
  return name;
}

// Creates a new file named after Target beside it, noted for the clean-up of
// an interrupted run from the moment it exists; TemporaryName receives its name.
TDescriptor CreateTemporaryBeside(const QByteArray& Target, QByteArray& TemporaryName, int& Error) {
  for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
    TemporaryName = TemporaryNameBeside(Target);
    TDescriptor fd;
    WithTemporaryNoted(TemporaryName, [&] {
      fd = TDescriptor(::open(TemporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode));
      Error = errno;
    });
    if (fd.IsOpen()) return fd;
    WithTemporaryForgotten(TemporaryName, [] {});
    if (Error != EEXIST) break;
  }
  TemporaryName.clear();
  return TDescriptor();
}

void RemoveTemporary(QByteArray& TemporaryName) {
  if (TemporaryName.isEmpty()) return;
  WithTemporaryForgotten(TemporaryName, [&] { ::unlink(TemporaryName.constData()); });
  TemporaryName.clear();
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

QByteArray NativeWriteTarget(const QString& Path, TLinkAtTarget Links) {
  if (Path.isEmpty()) return {};
  QString target = QFileInfo(Path).absoluteFilePath();
  if (Links == TLinkAtTarget::Follow) {
    // Followed to its end: the link stays, and the file it names gets the bytes.
    const QFileInfo link(target);
    if (link.isSymLink()) {
      const QString canonical = link.canonicalFilePath();
      target = canonical.isEmpty() ? link.symLinkTarget() : canonical;
    }
  }
  return QFile::encodeName(target);
}

TStagedFile::TStagedFile(const QString& Path, std::span<const uint8_t> Bytes, TLinkAtTarget Links, bool Flush)
    : FPath(Path), FTarget(NativeWriteTarget(Path, Links)) {
  if (FTarget.isEmpty()) throw TOperationError(UnableToOpenFileMessage(Path), SystemErrorText(ENOENT));
  // A folder of that name could never be replaced by the file, and a link
  // that is replaced is no file to take permissions from.
  struct stat existing {};
  const bool replaces = ::stat(FTarget.constData(), &existing) == 0 &&
                        (Links == TLinkAtTarget::Follow || IdentityOfName(FTarget) == IdentityOf(FTarget));
  if (replaces && S_ISDIR(existing.st_mode))
    throw TOperationError(UnableToOpenFileMessage(Path), SystemErrorText(EISDIR));

  int error = 0;
  TDescriptor fd = CreateTemporaryBeside(FTarget, FTemporary, error);
  if (!fd.IsOpen()) throw TOperationError(UnableToOpenFileMessage(Path), SystemErrorText(error));
  if (replaces) CopyOwnerIfAllowed(fd.Get(), FTarget);  // before the mode: a new owner clears set-id bits

  // The close is checked, since some file systems report a full disk only there.
  const bool written = (!replaces || ::fchmod(fd.Get(), existing.st_mode & PermissionBits) == 0) &&
                       WriteAll(fd.Get(), Bytes) && (!Flush || ::fsync(fd.Get()) == 0) && fd.Close();
  if (!written) {
    error = errno;
    fd.Close();
    RemoveTemporary(FTemporary);
    throw TOperationError(QStringLiteral("Unable to write file \"%1\"").arg(Path), SystemErrorText(error));
  }
}

TStagedFile::TStagedFile(TStagedFile&& Other) noexcept
    : FPath(std::move(Other.FPath)),
      FTarget(std::move(Other.FTarget)),
      FTemporary(std::move(Other.FTemporary)),
      FPending(std::move(Other.FPending)),
      FFlush(Other.FFlush) {
  Other.FTemporary.clear();
}

TStagedFile::~TStagedFile() { RemoveTemporary(FTemporary); }

void TStagedFile::PutInPlace() {
  int error = 0;
  bool renamed = false;
  // The rename and forgetting the temporary are one step for the clean-up; a
  // temporary that was not renamed is noted once more in the same step, so
  // that it stays noted.
  WithTemporaryForgotten(FTemporary, [&] {
    renamed = RenameOver(FTemporary, FTarget, error);
    if (!renamed) WithTemporaryNoted(FTemporary, [] {});
  });
  if (!renamed) {
    throw TOperationError(QStringLiteral("Unable to write file \"%1\"").arg(FPath), SystemErrorText(error));
  }
  FTemporary.clear();
}

void WriteWholeFile(const QString& Path, std::span<const uint8_t> Bytes, TLinkAtTarget Links) {
  TStagedFile(Path, Bytes, Links, true).PutInPlace();
}

void TWriteBatch::WriteWholeFile(const QString& Path, std::span<const uint8_t> Bytes) {
  const QByteArray target = NativeWriteTarget(Path, TLinkAtTarget::Replace);
  const QString folder = QFileInfo(QFile::decodeName(target)).absolutePath();
  if (!target.isEmpty() &&
      std::none_of(FFolders.begin(), FFolders.end(), [&](const TFolder& F) { return F.Path == folder; })) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw TOperationError(UnableToOpenFileMessage(Path), SystemErrorText(errno));
    FFolders.push_back({folder, fd});
  }
  // No flush here: Sync puts the data on the disk for the whole batch.
  TStagedFile(Path, Bytes, TLinkAtTarget::Replace, false).PutInPlace();
}

#ifdef Q_OS_LINUX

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
      throw TOperationError(SyncErrorMessage(folder.Path), SystemErrorText(errno));
    if (std::find(synced.begin(), synced.end(), status.st_dev) != synced.end()) continue;
    if (::syncfs(folder.Descriptor) != 0) throw TOperationError(SyncErrorMessage(folder.Path), SystemErrorText(errno));
    synced.push_back(status.st_dev);
  }
  CloseFolders();
}

#else

// Without syncfs, each folder's files are flushed with one sync of all.
void TWriteBatch::Sync() {
  ::sync();
  CloseFolders();
}

#endif

#else

// Elsewhere, until the port stages files itself: each file is written
// through QSaveFile when it is put in place.
QByteArray NativeWriteTarget(const QString& Path, TLinkAtTarget Links) {
  if (Path.isEmpty()) return {};
  const QFileInfo info(QFileInfo(Path).absoluteFilePath());
  if (Links == TLinkAtTarget::Follow && info.isSymLink() && !info.canonicalFilePath().isEmpty())
    return QFile::encodeName(info.canonicalFilePath());
  return QFile::encodeName(info.absoluteFilePath());
}

TStagedFile::TStagedFile(const QString& Path, std::span<const uint8_t> Bytes, TLinkAtTarget Links, bool Flush)
    : FPath(Path), FTarget(NativeWriteTarget(Path, Links)), FPending(Bytes.begin(), Bytes.end()), FFlush(Flush) {
  if (FTarget.isEmpty() || QFileInfo(QFile::decodeName(FTarget)).isDir())
    throw TOperationError(UnableToOpenFileMessage(Path));
}

TStagedFile::TStagedFile(TStagedFile&& Other) noexcept
    : FPath(std::move(Other.FPath)),
      FTarget(std::move(Other.FTarget)),
      FTemporary(std::move(Other.FTemporary)),
      FPending(std::move(Other.FPending)),
      FFlush(Other.FFlush) {}

TStagedFile::~TStagedFile() = default;

void TStagedFile::PutInPlace() {
  QSaveFile file(QFile::decodeName(FTarget));
  if (!file.open(QIODevice::WriteOnly)) throw TOperationError(UnableToOpenFileMessage(FPath), file.errorString());
  const auto wanted = static_cast<qint64>(FPending.size());
  const qint64 delivered = wanted == 0 ? 0 : file.write(reinterpret_cast<const char*>(FPending.data()), wanted);
  if (delivered != wanted || !file.commit()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    throw TOperationError(QStringLiteral("Unable to write file \"%1\"").arg(FPath), reason);
  }
}

void WriteWholeFile(const QString& Path, std::span<const uint8_t> Bytes, TLinkAtTarget Links) {
  TStagedFile(Path, Bytes, Links, true).PutInPlace();
}

void TWriteBatch::WriteWholeFile(const QString& Path, std::span<const uint8_t> Bytes) {
  TStagedFile(Path, Bytes, TLinkAtTarget::Replace, false).PutInPlace();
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
