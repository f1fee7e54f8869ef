// The few calls on files that differ between systems, one small function
// each, so that the rest of the operations layer (and neither front end)
// needs no system header. Paths are in the system's own encoding
// (QFile::encodeName). Every function that can fail returns false or an
// empty result and leaves the system's error number in Error.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// What tells a file apart from one that took its name: the file itself
// (device and inode) and its state (length, time of the last change).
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
// The same for the name itself: a symbolic link is not followed.
std::optional<TFileIdentity> IdentityOfName(const QByteArray& Native);

// The system's own words for an error number ("No space left on device").
QString SystemErrorText(int Error);

// An advisory lock that every writer of a file takes and readers ignore; held
// until the object goes. Taking it never waits. (Where the system has no such
// lock yet, taking it always succeeds and only the identity is taken.)
class TExclusiveLock {
 public:
  TExclusiveLock() = default;
  TExclusiveLock(TExclusiveLock&& Other) noexcept;
  TExclusiveLock& operator=(TExclusiveLock&& Other) noexcept;
  TExclusiveLock(const TExclusiveLock&) = delete;
  TExclusiveLock& operator=(const TExclusiveLock&) = delete;
  ~TExclusiveLock();

  enum class TResult { Taken, HeldElsewhere, Failed };
  // Opens the file Native names (a symbolic link followed) and locks it.
  // Identity receives the file locked, taken once the lock is held.
  TResult Take(const QByteArray& Native, TFileIdentity& Identity, int& Error);

 private:
  int FDescriptor = -1;
};

// The two calls below exist where the file store stages files itself (POSIX).

// Renames From over To in one step: To names either its old file or From's.
bool RenameOver(const QByteArray& From, const QByteArray& To, int& Error);

// Gives the open file Descriptor the owner and group of the file Like names.
// Only an administrator may give a file away, and a user may pass a file
// only to a group of their own: what is not allowed is left as it is.
void CopyOwnerIfAllowed(int Descriptor, const QByteArray& Like);
