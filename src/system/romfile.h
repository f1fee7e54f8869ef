// Reading a ROM image from disk and writing it back, whole.
#pragma once

#include <QString>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "system/filestore.h"
#include "system/operationerror.h"
#include "system/platformfiles.h"
#include "rom/romimage.h"

// A ROM is addressed with signed 32-bit offsets, so it can be at most this long.
inline constexpr int64_t MaxRomFileLength = std::numeric_limits<int32_t>::max();

// Many dumps of a cartridge carry 512 bytes from the copier that made them in
// front of the image. The header tells nothing this program needs, and every
// address in the game's documents and debuggers is one of the image behind
// it: the program works on that image and puts the header back, byte for
// byte, in front of every file it writes from it.
inline constexpr std::size_t CopierHeaderLength = 512;
// Cartridge images are whole banks of this many bytes, so a headered file is
// CopierHeaderLength longer than a multiple of it.
inline constexpr std::size_t RomBankLength = 0x8000;

// Whether the header is looked for; Off reads the file as it is, for the rare
// image that the rule below takes for a headered one.
enum class THeaderDetection { Detect, Off };

// CopierHeaderLength when File carries a copier's header, else 0: its length
// is a header longer than whole banks, and its directory is plausible behind
// the header but not where the file has it.
std::size_t CopierHeaderLengthOf(std::span<const uint8_t> File);

// A ROM file as read: the copier's header (empty without one) and the image
// behind it.
struct TRomFileContents {
  std::vector<uint8_t> Header;
  std::vector<uint8_t> Image;
};

// The file's bytes, split into header and image as Detection asks. Throws
// TOperationError when it cannot be opened or read, or is longer than
// MaxRomFileLength.
TRomFileContents ReadRomFile(const QString& Path, THeaderDetection Detection = THeaderDetection::Detect);

// The bytes of the ROM file for an image: Header in front of Image. Without
// a header they are Image itself, not a copy. Both must outlive the object.
class TRomFileBytes {
 public:
  TRomFileBytes(std::span<const uint8_t> Header, std::span<const uint8_t> Image);
  TRomFileBytes(const TRomFileBytes&) = delete;
  TRomFileBytes& operator=(const TRomFileBytes&) = delete;
  std::span<const uint8_t> Bytes() const { return FBytes; }

 private:
  std::vector<uint8_t> FJoined;  // header and image, when there is a header
  std::span<const uint8_t> FBytes;
};

// Every byte the directory can reach in an image: its archives end below the
// last offset it can name plus the longest archive.
inline constexpr int64_t RomReachLength =
    int64_t{DirectoryBase} + int64_t{DirectoryOffsetLimit} + int64_t{UINT16_MAX} + 1;

// The same for a reader of the directory and the archives that never writes
// the image back: the image is its first RomReachLength bytes (all of it when
// shorter), and FileLength receives the file's length. Throws as ReadRomFile.
TRomFileContents ReadRomFileReach(const QString& Path, int64_t& FileLength,
                                  THeaderDetection Detection = THeaderDetection::Detect);

// Creates or replaces Path with Header and the whole image behind it; a link
// at Path is followed (the file it names gets the image), and a stream there
// is written into (OutputKindOf) unless Lock is given. Throws
// TOperationError.
class TRomFileLock;
// Lock: the lock of Path, when one is held.
void WriteRomFile(const QString& Path, std::span<const uint8_t> Header, const TRomImage& Rom,
                  const TRomFileLock* Lock = nullptr);

// The lock every program of this kind takes on a ROM file while it writes it
// over itself, until the new file is in place: the command line from before
// it reads the file, the window only while it saves (one that held it from
// opening on would keep the command line from the file for as long as it is
// open). Readers do not take it. Two writers at once would each write the
// image as it was before the other's change, so the second is refused
// instead.
// The refusal of a second writer, apart from other failures so that a front
// end can word it; its message is BeingChangedMessage.
class TFileBeingChanged : public TOperationError {
 public:
  explicit TFileBeingChanged(const QString& Path) : TOperationError(BeingChangedMessage(Path)) {}
};

class TRomFileLock {
 public:
  // Throws TFileBeingChanged when another program holds the lock, and
  // TOperationError (UnableToOpenFileMessage) when the file cannot be opened.
  explicit TRomFileLock(const QString& Path);

  // The file locked, as it was when the lock was taken. A lock stays with
  // the file and not with its name, so a writer compares this with what the
  // name holds just before it replaces the file (StillNamesLockedFile).
  const TFileIdentity& Identity() const { return FIdentity; }
  const QString& Path() const { return FPath; }
  bool StillNamesLockedFile() const;
  // Puts Replacement, the locked file's new bytes, in place. On Windows an
  // open file cannot be renamed over, so the lock ends just before.
  void PutInPlace(TStagedFile& Replacement) const;

 private:
  QString FPath;
  mutable TExclusiveLock FLock;
  TFileIdentity FIdentity;
};
