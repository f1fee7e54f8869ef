#include "system/filestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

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

namespace {

std::optional<std::vector<uint8_t>> ReadRegularFile(const QString& Path, int64_t MaxLength, int64_t& FileLength,
                                                    bool FollowLink) {
  QString reason;
  TNativeFile native = OpenRegularFile(NativeName(Path), FileLength, reason, FollowLink);
  if (!native.IsOpen()) throw TOperationError(UnableToOpenFileMessage(Path), reason);
  QFile file;
  if (!std::move(native).HandToReader(file)) throw TOperationError(UnableToOpenFileMessage(Path));
  if (FileLength > MaxLength) return std::nullopt;
  return ReadExactLength(file, FileLength, Path);
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadWholeFile(const QString& Path, int64_t MaxLength, int64_t& FileLength) {
  return ReadRegularFile(Path, MaxLength, FileLength, true);
}

std::optional<std::vector<uint8_t>> ReadWholeFileNotLinked(const QString& Path, int64_t MaxLength,
                                                           int64_t& FileLength) {
  return ReadRegularFile(Path, MaxLength, FileLength, false);
}

QString FolderReadRefusal(const QString& Folder) {
  int error = 0;
  return CanReadFolder(NativeName(Folder.isEmpty() ? QStringLiteral(".") : Folder), error) ? QString()
                                                                                            : SystemErrorText(error);
}

namespace {

// Length bytes from Device: a short read is an error naming Path.
std::vector<uint8_t> ReadLength(QIODevice& Device, int64_t Length, const QString& Path) {
  std::vector<uint8_t> bytes;
  // Advised before the first byte is touched.
  bytes.reserve(static_cast<std::size_t>(Length));
  PreferLargePages({bytes.data(), bytes.capacity()});
  bytes.resize(static_cast<std::size_t>(Length));
  auto* const data = reinterpret_cast<char*>(bytes.data());
  int64_t total = 0;
  while (total < Length) {
    const qint64 delivered = Device.read(data + total, Length - total);
    if (delivered < 0) throw TOperationError(ReadErrorMessage(Path, total, Length, Device.errorString()));
    if (delivered == 0) throw TOperationError(LengthChangedMessage(Path, Length));  // it shrank
    total += delivered;
  }
  return bytes;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadFilePrefix(const QString& Path, int64_t MaxLength, int64_t PrefixLength,
                                                   int64_t& FileLength) {
  QString reason;
  TNativeFile native = OpenRegularFile(NativeName(Path), FileLength, reason);
  if (!native.IsOpen()) throw TOperationError(UnableToOpenFileMessage(Path), reason);
  QFile file;
  if (!std::move(native).HandToReader(file)) throw TOperationError(UnableToOpenFileMessage(Path));
  if (FileLength > MaxLength) return std::nullopt;
  if (FileLength <= PrefixLength) return ReadExactLength(file, FileLength, Path);
  return ReadLength(file, PrefixLength, Path);
}

std::vector<uint8_t> ReadExactLength(QIODevice& Device, int64_t Length, const QString& Path) {
  std::vector<uint8_t> bytes = ReadLength(Device, Length, Path);
  // One byte more must find the end, or the file grew.
  char beyond = 0;
  const qint64 extra = Device.read(&beyond, 1);
  if (extra < 0) throw TOperationError(ReadErrorMessage(Path, Length, Length, Device.errorString()));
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

QString StandardOutputErrorMessage() { return QStringLiteral("Unable to write to the standard output"); }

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
  // Kept as given, relative or not: the working folder's name is the
  // system's bytes, which a text form may not hold exactly. Windows' names
  // are text, and either delimiter may part them: '/' alone from here on.
  const QByteArray target =
      NativeName(HostPathSystem == TPathSystem::Windows ? QDir::fromNativeSeparators(Path) : Path);
  if (Links == TLinkAtTarget::Follow && NameKindOf(target) == TNameKind::SymbolicLink) {
    // Followed to its end: the link stays, and the file it names gets the bytes.
    if (const std::optional<QByteArray> canonical = CanonicalName(target)) return *canonical;
    // A link to nothing yet: the file it will name.
    const QFileInfo link(Path);
    return NativeName(link.symLinkTarget());
  }
  return target;
}

QByteArray NativeFolderOf(const QByteArray& Target) {
  const qsizetype slash = Target.lastIndexOf('/');
  if (slash < 0) return QByteArray(".");
  const bool root = slash == 0 || (slash == 2 && Target[1] == ':');
  return Target.left(root ? slash + 1 : slash);
}

namespace {

// Why an existing Target that is no regular file (a symbolic link at Target
// already followed or replaced as Links says) cannot be replaced, or empty.
QString RefusedTargetReason(const QByteArray& Target, TLinkAtTarget Links) {
  if (Links == TLinkAtTarget::Replace && NameKindOf(Target) == TNameKind::SymbolicLink) return {};
  switch (NodeKindOf(Target)) {
    case TNodeKind::Missing: return {};
    case TNodeKind::Regular: {
      // Refused as a shell's redirection refuses it, though the rename could
      // replace it: the user may not write this file.
      int error = 0;
      return MayWrite(Target, error) ? QString() : SystemErrorText(error);
    }
    case TNodeKind::Folder: return CRuntimeErrorText(EISDIR);
    case TNodeKind::Stream:
    case TNodeKind::Socket:
    case TNodeKind::BlockDevice:
    case TNodeKind::Other: break;
  }
  return NotRegularFileText();
}

}  // namespace

TStagedFile::TStagedFile(const QString& Path, QByteArray Target, std::span<const uint8_t> Bytes, TLinkAtTarget Links,
                         bool Flush, TTargetCheck Check, const TNativeFile* Folder)
    : FPath(Path), FTarget(std::move(Target)), FCheckAtRename(Check != TTargetCheck::First) {
  if (FTarget.isEmpty()) throw TOperationError(UnableToOpenFileMessage(Path), CRuntimeErrorText(ENOENT));
  // Checked as given too: the target's name may differ from it (a link
  // followed). Only Windows refuses names.
  QString refused;
  if (HostPathSystem == TPathSystem::Windows) {
    refused = NameRefusalReason(QFileInfo(Path).fileName());
    if (refused.isEmpty()) refused = NameRefusalReason(QFileInfo(NameFromNative(FTarget)).fileName());
  }
  // A folder, a device or a pipe of that name is never replaced by a file,
  // nor a file the user may not write. Nothing at the name, as in a fresh
  // folder: nothing to refuse, nothing to take permissions from, and no more
  // questions for the file system.
  const bool nameTaken = !FCheckAtRename && NameKindOf(FTarget) != TNameKind::Missing;
  if (refused.isEmpty() && nameTaken) refused = RefusedTargetReason(FTarget, Links);
  if (!refused.isEmpty()) throw TOperationError(UnableToOpenFileMessage(Path), refused);
  // A link that is replaced is no file to take permissions from.
  const std::optional<TFileIdentity> existing = nameTaken ? IdentityOf(FTarget) : std::nullopt;
  const bool replaces = existing && (Links == TLinkAtTarget::Follow || IdentityOfName(FTarget) == existing);

  if (Check == TTargetCheck::AheadIfFree && Folder && WriteUnnamedAhead(*Folder, Bytes, Flush)) return;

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
  if (Check == TTargetCheck::AheadIfFree) RenameAheadIfFree();
}

TStagedFile::TStagedFile(TStagedFile&& Other) noexcept
    : FPath(std::move(Other.FPath)),
      FTarget(std::move(Other.FTarget)),
      FTemporary(std::move(Other.FTemporary)),
      FCheckAtRename(Other.FCheckAtRename),
      FRenamedAhead(std::exchange(Other.FRenamedAhead, false)),
      FStampInPlace(std::move(Other.FStampInPlace)) {
  Other.FTemporary.clear();
}

TStagedFile::~TStagedFile() { TakeBack(); }

void TStagedFile::TakeBack() {
  RemoveTemporary(FTemporary);
  // A file renamed ahead is removed too: the name is free again, as it was.
  if (std::exchange(FRenamedAhead, false)) WithTemporaryForgotten(FTarget, [this] { RemoveFile(FTarget); });
}

// The file is written without a name in the target's folder, then given
// the target's name by a step that refuses a name in use, or, when the name
// is taken, a temporary name for PutInPlace to rename from in its turn. Each
// name is noted for the clean-up in the step that gives it. Where the system
// makes no such file, or cannot name it, nothing is left and the caller
// writes a temporary file instead.
bool TStagedFile::WriteUnnamedAhead(const TNativeFile& Folder, std::span<const uint8_t> Bytes, bool Flush) {
  int error = 0;
  TNativeFile file = CreateUnnamedFile(Folder, error);
  if (!file.IsOpen()) return false;
  if (!WriteAll(file, Bytes, error) || (Flush && !FlushToDisk(file, error)))
    throw TOperationError(WriteErrorMessage(FPath), SystemErrorText(error));
  // Named in the folder, as its name part; noted for the clean-up by its
  // whole name, as every other file is.
  const auto nameIt = [&file, &Folder, &error](const QByteArray& Name) {
    TRenameIfFree named = TRenameIfFree::Failed;
    WithTemporaryNoted(Name, [&] {
      // The name part shares Name's bytes, which end where it ends.
      const qsizetype start = Name.lastIndexOf('/') + 1;
      named = NameUnnamedFile(file, Folder, QByteArray::fromRawData(Name.constData() + start, Name.size() - start), error);
      if (named != TRenameIfFree::Renamed) WithTemporaryForgotten(Name, [] {});
    });
    return named;
  };
  TRenameIfFree named = nameIt(FTarget);
  if (named == TRenameIfFree::Failed) return false;
  if (named == TRenameIfFree::Renamed) {
    FRenamedAhead = true;
    FCheckAtRename = false;
    FStampInPlace = StampOfFile(file);
  }
  for (int attempt = 0; named == TRenameIfFree::NameTaken && attempt < TemporaryNameAttempts; ++attempt) {
    FTemporary = TemporaryNameBeside(FTarget);
    named = nameIt(FTemporary);
  }
  if (named != TRenameIfFree::Renamed) {
    FTemporary.clear();
    throw TOperationError(UnableToOpenFileMessage(FPath), SystemErrorText(error));
  }
  if (!file.Close(error)) {
    // Some file systems report a full disk only here: the file is not whole.
    TakeBack();
    throw TOperationError(WriteErrorMessage(FPath), SystemErrorText(error));
  }
  return true;
}

void TStagedFile::RenameAheadIfFree() {
  int error = 0;
  TRenameIfFree renamed = TRenameIfFree::Failed;
  // The file at the target's name is noted in the step that renames it, as
  // its temporary was, so that an interruption's clean-up removes it unless
  // it was put in place.
  WithTemporaryForgotten(FTemporary, [&] {
    renamed = RenameIfFree(FTemporary, FTarget, error);
    WithTemporaryNoted(renamed == TRenameIfFree::Renamed ? FTarget : FTemporary, [] {});
  });
  if (renamed == TRenameIfFree::Failed) {
    RemoveTemporary(FTemporary);
    throw TOperationError(WriteErrorMessage(FPath), SystemErrorText(error));
  }
  if (renamed == TRenameIfFree::NameTaken) return;  // for PutInPlace, in its turn
  FTemporary.clear();
  FRenamedAhead = true;
  FCheckAtRename = false;
  FStampInPlace = StampOf(FTarget);
}

bool TStagedFile::PutInPlaceIfFree() {
  int error = 0;
  TRenameIfFree renamed = TRenameIfFree::Failed;
  // As in PutInPlace, one step for the clean-up.
  WithTemporaryForgotten(FTemporary, [&] {
    renamed = RenameIfFree(FTemporary, FTarget, error);
    if (renamed != TRenameIfFree::Renamed) WithTemporaryNoted(FTemporary, [] {});
  });
  if (renamed == TRenameIfFree::Failed) throw TOperationError(WriteErrorMessage(FPath), SystemErrorText(error));
  if (renamed == TRenameIfFree::NameTaken) return false;
  FTemporary.clear();
  return true;
}

void TStagedFile::CheckTakenTarget() {
  // AtRename comes with links at the name replaced.
  const QString refused = RefusedTargetReason(FTarget, TLinkAtTarget::Replace);
  if (!refused.isEmpty()) {
    RemoveTemporary(FTemporary);
    throw TOperationError(UnableToOpenFileMessage(FPath), refused);
  }
  const std::optional<TFileIdentity> existing = IdentityOf(FTarget);
  if (!existing || IdentityOfName(FTarget) != existing) return;
  int error = 0;
  int64_t length = 0;
  QString reason;
  // Opened again without following a link: the name is the program's own.
  TNativeFile file = OpenRegularFile(FTemporary, length, reason, false);
  // OpenRegularFile gives its reason when it fails.
  if (file.IsOpen() && !KeepAttributesOf(file, FTarget, error)) reason = SystemErrorText(error);
  if (reason.isEmpty()) return;
  file = TNativeFile();
  RemoveTemporary(FTemporary);
  throw TOperationError(WriteErrorMessage(FPath), reason);
}

void TStagedFile::PutInPlace() {
  if (FRenamedAhead) {
    FRenamedAhead = false;
    WithTemporaryForgotten(FTarget, [] {});
    return;
  }
  if (FCheckAtRename) {
    FCheckAtRename = false;
    if (PutInPlaceIfFree()) return;
    CheckTakenTarget();
  }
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

TOutputKind OutputKindOf(const QString& Path) {
  if (Path == QLatin1String(StandardOutputName)) return TOutputKind::StandardOutput;
  // One of the program's descriptors: the file it holds is the shell's to
  // name, and never replaced (nor is the link that names it).
  if (DescriptorNamed(NativeName(Path))) return TOutputKind::Stream;
  switch (NodeKindOf(NativeName(Path))) {
    case TNodeKind::Stream: return TOutputKind::Stream;
    // What a shell's redirection would say of a socket.
    case TNodeKind::Socket: throw TOperationError(UnableToOpenFileMessage(Path), CRuntimeErrorText(ENXIO));
    // A disk is never written over as if it were a file.
    case TNodeKind::BlockDevice: throw TOperationError(UnableToOpenFileMessage(Path), NotRegularFileText());
    case TNodeKind::Missing:
    case TNodeKind::Regular:
    case TNodeKind::Folder:
    case TNodeKind::Other: break;
  }
  return TOutputKind::File;
}

void WriteIntoStream(const QString& Path, std::span<const uint8_t> Bytes) {
  int error = 0;
  const bool standardOutput = Path == QLatin1String(StandardOutputName);
  const std::optional<int> descriptor = DescriptorNamed(NativeName(Path));
  TNativeFile stream = standardOutput ? StandardOutputFile(error)
                       : descriptor   ? DescriptorFile(*descriptor, error)
                                      : OpenStreamForWriting(NativeName(Path), error);
  if (!stream.IsOpen()) {
    throw TOperationError(standardOutput ? StandardOutputErrorMessage() : UnableToOpenFileMessage(Path),
                          SystemErrorText(error));
  }
  if (!WriteAll(stream, Bytes, error) || !stream.Close(error)) {
    // A reader that went away ends the program as the signal it raised would.
    EndIfPipeBroken();
    throw TOperationError(standardOutput ? StandardOutputErrorMessage() : WriteErrorMessage(Path),
                          SystemErrorText(error));
  }
}

void MakeFolder(const QString& Path) {
  int error = 0;
  if (!MakeFolders(NativeName(Path), error))
    throw TOperationError(QStringLiteral("Unable to make folder \"%1\"").arg(Path), SystemErrorText(error));
}

void WriteWholeFile(const QString& Path, std::span<const uint8_t> Bytes, TLinkAtTarget Links) {
  if (OutputKindOf(Path) != TOutputKind::File) return WriteIntoStream(Path, Bytes);
  TStagedFile(Path, Bytes, Links, true).PutInPlace();
}

TStagedFile TWriteBatch::Stage(const QString& Path, std::span<const uint8_t> Bytes, TAhead Ahead) {
  const QByteArray target = NativeWriteTarget(Path, TLinkAtTarget::Replace);
  int error = 0;
  // The folder as the system's bytes: its name need not be text.
  const QByteArray folder = NativeFolderOf(target);
  const TNativeFile* folderToMakeFilesIn = nullptr;
  if (!target.isEmpty()) {
    const std::lock_guard<std::mutex> guard(FSyncLock);
    if (!TBatchSync::FlushEachFile && !FSync.Note(folder, error))
      throw TOperationError(UnableToOpenFileMessage(Path), SystemErrorText(error));
    if (Ahead == TAhead::IfFree) folderToMakeFilesIn = FolderToMakeFilesIn(folder);
  }
  // Unless each file must be flushed, Sync puts the data on the disk for the whole batch.
  // New names are the rule in a batch (a folder extracted into), and
  // several threads may stage into one folder at once.
  return TStagedFile(Path, target, Bytes, TLinkAtTarget::Replace, TBatchSync::FlushEachFile,
                     Ahead == TAhead::IfFree ? TTargetCheck::AheadIfFree : TTargetCheck::AtRename, folderToMakeFilesIn);
}

const TNativeFile* TWriteBatch::FolderToMakeFilesIn(const QByteArray& Native) {
  const auto found = std::find_if(FFoldersToMakeFilesIn.begin(), FFoldersToMakeFilesIn.end(),
                                  [&Native](const auto& Folder) { return Folder.first == Native; });
  int error = 0;
  // A folder that cannot be opened so is kept as such: its files are
  // written through temporaries, and it is not tried again.
  const TNativeFile& folder = found != FFoldersToMakeFilesIn.end()
                                  ? found->second
                                  : FFoldersToMakeFilesIn.emplace_back(Native, OpenFolderToMakeFilesIn(Native, error)).second;
  return folder.IsOpen() ? &folder : nullptr;
}

void TWriteBatch::Sync() {
  QByteArray folder;
  int error = 0;
  const std::lock_guard<std::mutex> guard(FSyncLock);
  if (!FSync.Sync(folder, error)) throw TOperationError(SyncErrorMessage(NameFromNative(folder)), SystemErrorText(error));
}
