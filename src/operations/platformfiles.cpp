#include "operations/platformfiles.h"

#include <QtGlobal>
#include <cerrno>
#include <cstring>

QString SystemErrorText(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

#ifdef Q_OS_UNIX

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TFileIdentity IdentityFromStatus(const struct stat& Status) {
  return {static_cast<uint64_t>(Status.st_dev), static_cast<uint64_t>(Status.st_ino),
          static_cast<int64_t>(Status.st_size),
          static_cast<int64_t>(Status.st_mtim.tv_sec) * 1000000000 + static_cast<int64_t>(Status.st_mtim.tv_nsec)};
}

}  // namespace

std::optional<TFileIdentity> IdentityOf(const QByteArray& Native) {
  struct stat status {};
  if (Native.isEmpty() || ::stat(Native.constData(), &status) != 0) return std::nullopt;
  return IdentityFromStatus(status);
}

std::optional<TFileIdentity> IdentityOfName(const QByteArray& Native) {
  struct stat status {};
  if (Native.isEmpty() || ::lstat(Native.constData(), &status) != 0) return std::nullopt;
  return IdentityFromStatus(status);
}

TExclusiveLock::TExclusiveLock(TExclusiveLock&& Other) noexcept : FDescriptor(Other.FDescriptor) {
  Other.FDescriptor = -1;
}

TExclusiveLock& TExclusiveLock::operator=(TExclusiveLock&& Other) noexcept {
  if (this != &Other) {
    if (FDescriptor >= 0) ::close(FDescriptor);
    FDescriptor = Other.FDescriptor;
    Other.FDescriptor = -1;
  }
  return *this;
}

TExclusiveLock::~TExclusiveLock() {
  if (FDescriptor >= 0) ::close(FDescriptor);  // closing the last descriptor releases the lock
}

TExclusiveLock::TResult TExclusiveLock::Take(const QByteArray& Native, TFileIdentity& Identity, int& Error) {
  // Opened for reading only: a lock needs no write access, and a read-only
  // file is then refused where it is written, with that reason. No wait on a
  // pipe or a device that took the file's name.
  const int fd = ::open(Native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    Error = errno;
    return TResult::Failed;
  }
  struct stat status {};
  int result = 0;
  do result = ::flock(fd, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result != 0 || ::fstat(fd, &status) != 0) {
    Error = errno;
    ::close(fd);
    return Error == EWOULDBLOCK ? TResult::HeldElsewhere : TResult::Failed;
  }
  if (FDescriptor >= 0) ::close(FDescriptor);
  FDescriptor = fd;
  Identity = IdentityFromStatus(status);
  return TResult::Taken;
}

bool RenameOver(const QByteArray& From, const QByteArray& To, int& Error) {
  if (::rename(From.constData(), To.constData()) == 0) return true;
  Error = errno;
  return false;
}

void CopyOwnerIfAllowed(int Descriptor, const QByteArray& Like) {
  struct stat like {}, now {};
  if (::stat(Like.constData(), &like) != 0 || ::fstat(Descriptor, &now) != 0) return;
  if (like.st_uid == now.st_uid && like.st_gid == now.st_gid) return;
  if (::fchown(Descriptor, like.st_uid, like.st_gid) == 0) return;
  // Not an administrator: the group alone may still be kept.
  [[maybe_unused]] const int ignored = ::fchown(Descriptor, static_cast<uid_t>(-1), like.st_gid);
}

#else

// Elsewhere, until the port has its own calls: Qt tells length and time, and
// there is neither a file number nor a lock.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

std::optional<TFileIdentity> IdentityFromInfo(const QFileInfo& Info) {
  if (!Info.exists()) return std::nullopt;
  return TFileIdentity{0, 0, Info.size(), Info.lastModified().toMSecsSinceEpoch() * 1000000};
}

}  // namespace

std::optional<TFileIdentity> IdentityOf(const QByteArray& Native) {
  return IdentityFromInfo(QFileInfo(QFile::decodeName(Native)));
}

std::optional<TFileIdentity> IdentityOfName(const QByteArray& Native) { return IdentityOf(Native); }

TExclusiveLock::TExclusiveLock(TExclusiveLock&& Other) noexcept : FDescriptor(Other.FDescriptor) {}
TExclusiveLock& TExclusiveLock::operator=(TExclusiveLock&&) noexcept { return *this; }
TExclusiveLock::~TExclusiveLock() = default;

TExclusiveLock::TResult TExclusiveLock::Take(const QByteArray& Native, TFileIdentity& Identity, int& Error) {
  const std::optional<TFileIdentity> identity = IdentityOf(Native);
  if (!identity) {
    Error = ENOENT;
    return TResult::Failed;
  }
  Identity = *identity;
  return TResult::Taken;
}

#endif
