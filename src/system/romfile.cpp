#include "system/romfile.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

#include "rom/directorycheck.h"
#include "system/filestore.h"
#include "system/operationerror.h"

std::size_t CopierHeaderLengthOf(std::span<const uint8_t> File) {
  if (File.size() % RomBankLength != CopierHeaderLength) return 0;
  if (DirectoryIsPlausible(File) || !DirectoryIsPlausible(File.subspan(CopierHeaderLength))) return 0;
  return CopierHeaderLength;
}

TRomFileContents ReadRomFile(const QString& Path, THeaderDetection Detection) {
  int64_t length = 0;
  std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(Path, MaxRomFileLength, length);
  if (!bytes) {
    throw TOperationError(
        QStringLiteral("Unable to open file \"%1\": it is %2 bytes long, more than a ROM image can be (%3 bytes).")
            .arg(Path, QString::number(length), QString::number(MaxRomFileLength)));
  }
  TRomFileContents contents;
  const std::size_t header = Detection == THeaderDetection::Detect ? CopierHeaderLengthOf(*bytes) : 0;
  contents.Header.assign(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(header));
  bytes->erase(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(header));
  contents.Image = std::move(*bytes);
  return contents;
}

TRomFileBytes::TRomFileBytes(std::span<const uint8_t> Header, std::span<const uint8_t> Image) : FBytes(Image) {
  if (Header.empty()) return;
  FJoined.reserve(Header.size() + Image.size());
  FJoined.insert(FJoined.end(), Header.begin(), Header.end());
  FJoined.insert(FJoined.end(), Image.begin(), Image.end());
  FBytes = FJoined;
}

void WriteRomFile(const QString& Path, std::span<const uint8_t> Header, const TRomImage& Rom,
                  const TRomFileLock* Lock) {
  const TRomFileBytes file(Header, {Rom.Data(), static_cast<std::size_t>(Rom.Size())});
  TStagedFile staged(Path, file.Bytes(), TLinkAtTarget::Follow, true);
  if (Lock) Lock->PutInPlace(staged);
  else staged.PutInPlace();
}

TRomFileLock::TRomFileLock(const QString& Path) : FPath(Path) {
  int error = 0;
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
