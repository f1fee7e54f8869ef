#include "system/filestore.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "system/filenaming.h"
#include "system/interruption.h"
#include "system/operationerror.h"
#include "system/platformfiles.h"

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

}  // namespace

std::optional<std::vector<uint8_t>> ReadWholeFile(const QString& Path, int64_t MaxLength,
                                                  int64_t& FileLength) {
  QString reason;
  TNativeFile native = OpenRegularFile(NativeName(Path), FileLength, reason);
  if (!native.IsOpen()) throw TOperationError(UnableToOpenFileMessage(Path), reason);
  QFile file;
  if (!std::move(native).HandToReader(file)) throw TOperationError(UnableToOpenFileMessage(Path));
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

namespace {

QString SyncErrorMessage(const QString& Folder) {
  return QStringLiteral("Unable to write the files in folder \"%1\" to the disk").arg(Folder);
}

QString WriteErrorMessage(const QString& Path) { return QStringLiteral("Unable to write file \"%1\"").arg(Path); }

QString CRuntimeErrorText(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

constexpr int TemporaryNameAttempts = 64;
constexpr int TemporarySuffixLength = 6;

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
TNativeFile CreateTemporaryBeside(const QByteArray& Target, QByteArray& TemporaryName, int& Error) {
  for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
    TemporaryName = TemporaryNameBeside(Target);
    TNativeFile file;
    bool nameTaken = false;
    WithTemporaryNoted(TemporaryName, [&] { file = CreateNewFile(TemporaryName, Error, nameTaken); });
    if (file.IsOpen()) return file;
    WithTemporaryForgotten(TemporaryName, [] {});
    if (!nameTaken) break;
  }
  TemporaryName.clear();
  return {};
}

void RemoveTemporary(QByteArray& TemporaryName) {
  if (TemporaryName.isEmpty()) return;
  WithTemporaryForgotten(TemporaryName, [&] { RemoveFile(TemporaryName); });
  TemporaryName.clear();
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
  return NativeName(target);
}

TStagedFile::TStagedFile(const QString& Path, std::span<const uint8_t> Bytes, TLinkAtTarget Links, bool Flush)
    : FPath(Path), FTarget(NativeWriteTarget(Path, Links)) {
  if (FTarget.isEmpty()) throw TOperationError(UnableToOpenFileMessage(Path), CRuntimeErrorText(ENOENT));
  // Checked as given too: making the path absolute may already drop a trailing dot.
  QString refused = NameRefusalReason(QFileInfo(Path).fileName());
  if (refused.isEmpty()) refused = NameRefusalReason(QFileInfo(NameFromNative(FTarget)).fileName());
  if (!refused.isEmpty()) throw TOperationError(UnableToOpenFileMessage(Path), refused);
  // A folder of that name could never be replaced by the file, and a link
  // that is replaced is no file to take permissions from.
  const std::optional<TFileIdentity> existing = IdentityOf(FTarget);
  const bool replaces = existing && (Links == TLinkAtTarget::Follow || IdentityOfName(FTarget) == existing);
  if (replaces && QFileInfo(NameFromNative(FTarget)).isDir())
    throw TOperationError(UnableToOpenFileMessage(Path), CRuntimeErrorText(EISDIR));

  int error = 0;
  TNativeFile file = CreateTemporaryBeside(FTarget, FTemporary, error);
  if (!file.IsOpen()) throw TOperationError(UnableToOpenFileMessage(Path), SystemErrorText(error));
  const bool written = (!replaces || KeepAttributesOf(file, FTarget, error)) && WriteAll(file, Bytes, error) &&
                       (!Flush || FlushToDisk(file, error)) && file.Close(error);
  if (!written) {
    file = TNativeFile();
    RemoveTemporary(FTemporary);
    throw TOperationError(WriteErrorMessage(Path), SystemErrorText(error));
  }
}

TStagedFile::TStagedFile(TStagedFile&& Other) noexcept
    : FPath(std::move(Other.FPath)), FTarget(std::move(Other.FTarget)), FTemporary(std::move(Other.FTemporary)) {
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
  if (!renamed) throw TOperationError(WriteErrorMessage(FPath), SystemErrorText(error));
  FTemporary.clear();
}

void WriteWholeFile(const QString& Path, std::span<const uint8_t> Bytes, TLinkAtTarget Links) {
  TStagedFile(Path, Bytes, Links, true).PutInPlace();
}

void TWriteBatch::WriteWholeFile(const QString& Path, std::span<const uint8_t> Bytes) {
  const QByteArray target = NativeWriteTarget(Path, TLinkAtTarget::Replace);
  int error = 0;
  if (!TBatchSync::FlushEachFile && !target.isEmpty() &&
      !FSync.Note(NativeName(QFileInfo(NameFromNative(target)).absolutePath()), error))
    throw TOperationError(UnableToOpenFileMessage(Path), SystemErrorText(error));
  // Unless each file must be flushed, Sync puts the data on the disk for the whole batch.
  TStagedFile(Path, Bytes, TLinkAtTarget::Replace, TBatchSync::FlushEachFile).PutInPlace();
}

void TWriteBatch::Sync() {
  QByteArray folder;
  int error = 0;
  if (!FSync.Sync(folder, error)) throw TOperationError(SyncErrorMessage(NameFromNative(folder)), SystemErrorText(error));
}
