/*
 * Reads a ROM file into memory as copier header and image, and writes the two back as one file.
 * Both readers fetch bytes through the file store under the same length limit and hand them to
 * SplitHeader, which finds the start of the image from the file's full length and the directory
 * check. Writing joins the parts again and goes through a staged file, put in place by the lock
 * when the caller holds one.
 */
#include "system/romfile.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

#include "rom/directorycheck.h"
#include "system/filestore.h"
#include "system/operationerror.h"

namespace {

TOperationError TooLongError(const QString& Path, int64_t Length) {
  return TOperationError(
      QStringLiteral("Unable to open file \"%1\": it is %2 bytes long, more than a ROM image can be (%3 bytes).")
          .arg(Path, QString::number(Length), QString::number(MaxRomFileLength)));
}

// The header's length for the first bytes Start of a file FileLength bytes
// long. The directory's checks give the same answer for the whole file and
// for its first RomReachLength bytes (behind the header), since no word can
// name an offset past them.
std::size_t HeaderLengthOf(std::span<const uint8_t> Start, int64_t FileLength) {
  // A file of 1049088 bytes (32 banks and 512) leaves 512 and goes on to the directory checks; one
  // of 1048576 leaves 0 and has no header. FileLength is used and not Start.size(), since Start
  // may be only the beginning of the file.
  if (FileLength % static_cast<int64_t>(RomBankLength) != static_cast<int64_t>(CopierHeaderLength)) return 0;
  if (DirectoryIsPlausible(Start) || !DirectoryIsPlausible(Start.subspan(CopierHeaderLength))) return 0;
  return CopierHeaderLength;
}

TRomFileContents SplitHeader(std::vector<uint8_t> Bytes, int64_t FileLength, THeaderDetection Detection) {
  TRomFileContents contents;
  const std::size_t header = Detection == THeaderDetection::Detect ? HeaderLengthOf(Bytes, FileLength) : 0;
  contents.Header.assign(Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(header));
  // The header was copied out above; the image then moves down in the same buffer, which becomes
  // contents.Image without a second allocation.
  Bytes.erase(Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(header));
  contents.Image = std::move(Bytes);
  return contents;
}

}  // namespace

std::size_t CopierHeaderLengthOf(std::span<const uint8_t> File) {
  return HeaderLengthOf(File, static_cast<int64_t>(File.size()));
}

TRomFileContents ReadRomFile(const QString& Path, THeaderDetection Detection) {
  int64_t length = 0;
  std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(Path, MaxRomFileLength, length);
  if (!bytes) throw TooLongError(Path, length);
  return SplitHeader(std::move(*bytes), length, Detection);
}

TRomFileContents ReadRomFileReach(const QString& Path, int64_t& FileLength, THeaderDetection Detection) {
  // The header's length is read on top of the reach, so that the image still has its full reach
  // once a header is taken off.
  std::optional<std::vector<uint8_t>> bytes =
      ReadFilePrefix(Path, MaxRomFileLength, RomReachLength + static_cast<int64_t>(CopierHeaderLength), FileLength);
  if (!bytes) throw TooLongError(Path, FileLength);
  TRomFileContents contents = SplitHeader(std::move(*bytes), FileLength, Detection);
  // Without a header the extra 512 bytes belong to the image; cutting them gives both cases the
  // same limit.
  if (contents.Image.size() > static_cast<std::size_t>(RomReachLength)) contents.Image.resize(RomReachLength);
  return contents;
}

TRomFileBytes::TRomFileBytes(std::span<const uint8_t> Header, std::span<const uint8_t> Image) : FBytes(Image) {
  if (Header.empty()) return;
  FJoined.reserve(Header.size() + Image.size());
  FJoined.insert(FJoined.end(), Header.begin(), Header.end());
  FJoined.insert(FJoined.end(), Image.begin(), Image.end());
  // The span now points into this object's own vector, which is why the class cannot be copied.
  FBytes = FJoined;
}

void WriteRomFile(const QString& Path, std::span<const uint8_t> Header, const TRomImage& Rom,
                  const TRomFileLock* Lock) {
  const TRomFileBytes file(Header, {Rom.Data(), static_cast<std::size_t>(Rom.Size())});
  if (!Lock && OutputKindOf(Path) != TOutputKind::File) return WriteIntoStream(Path, file.Bytes());
  TStagedFile staged(Path, file.Bytes(), TLinkAtTarget::Follow, true);
  if (Lock) Lock->PutInPlace(staged);
  else staged.PutInPlace();
}

TRomFileLock::TRomFileLock(const QString& Path) : FPath(Path) {
  int error = 0;
  // Take also fills FIdentity, which StillNamesLockedFile later compares with the file found under
  // the name.
  switch (FLock.Take(NativeName(Path), FIdentity, error)) {
    case TExclusiveLock::TResult::Taken: return;
    case TExclusiveLock::TResult::HeldElsewhere: throw TFileBeingChanged(Path);
    case TExclusiveLock::TResult::Failed: break;
  }
  throw TOperationError(UnableToOpenFileMessage(Path), SystemErrorText(error));
}

void TRomFileLock::PutInPlace(TStagedFile& Replacement) const {
  FLock.EndWhereItBlocksTheReplace();
  Replacement.PutInPlace();
}

bool TRomFileLock::StillNamesLockedFile() const { return IdentityOf(NativeName(FPath)) == FIdentity; }
