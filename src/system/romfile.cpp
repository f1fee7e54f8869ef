#include "system/romfile.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

#include "system/filestore.h"
#include "system/operationerror.h"

namespace {

TOperationError TooLongError(const QString& Path, int64_t Length) {
  return TOperationError(
      QStringLiteral("Unable to open file \"%1\": it is %2 bytes long, more than a ROM image can be (%3 bytes).")
          .arg(Path, QString::number(Length), QString::number(MaxRomFileLength)));
}

}  // namespace

std::vector<uint8_t> ReadRomFile(const QString& Path) {
  int64_t length = 0;
  std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(Path, MaxRomFileLength, length);
  if (!bytes) throw TooLongError(Path, length);
  return std::move(*bytes);
}

std::vector<uint8_t> ReadRomFileReach(const QString& Path, int64_t& FileLength) {
  std::optional<std::vector<uint8_t>> bytes = ReadFilePrefix(Path, MaxRomFileLength, RomReachLength, FileLength);
  if (!bytes) throw TooLongError(Path, FileLength);
  return std::move(*bytes);
}

void WriteRomFile(const QString& Path, const TRomImage& Rom, const TRomFileLock* Lock) {
  const std::span<const uint8_t> bytes(Rom.Data(), static_cast<std::size_t>(Rom.Size()));
  if (!Lock && OutputKindOf(Path) != TOutputKind::File) return WriteIntoStream(Path, bytes);
  TStagedFile staged(Path, bytes, TLinkAtTarget::Follow, true);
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
