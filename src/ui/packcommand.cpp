// Replace All from Folder: the reverse of Extract & Decompress All. Every file
// of the chosen folder that was edited since it was extracted (by the
// folder's manifest; without one, every file that differs from its archive)
// goes back at once, or none does.
#include <QStringList>
#include <memory>

#include "codec/ucompressor.h"
#include "document/archivelisting.h"
#include "system/filenaming.h"
#include "document/folderpack.h"
#include "ui/busycursor.h"
#include "ui/messages.h"
#include "ui/refusalwording.h"
#include "ui/umain.h"

namespace {

// The archives that grow: what an end past a limit is owed to.
QString GrowingText(const std::vector<TPackChange>& Changes) {
  QStringList grown;
  for (const uint16_t index : GrowingArchives(Changes)) grown << ArchiveNumberText(index);
  return grown.isEmpty() ? QString() : QStringLiteral(" Growing: %1.").arg(grown.join(QStringLiteral(", ")));
}

QString LayoutProblemText(const TRepackProblem& Problem, const std::vector<TPackChange>& Changes) {
  switch (Problem.Refusal) {
    case TRepackRefusal::DataTooLong:
      return QStringLiteral("Archive %1: %2 bytes more than an archive holds (%3 bytes).")
          .arg(ArchiveNumberText(Problem.Index), QString::number(Problem.Excess), QString::number(MaxArchiveDataLength));
    case TRepackRefusal::NoSuchArchive:
      return QStringLiteral("Archive %1 is not in the table.").arg(ArchiveNumberText(Problem.Index));
    case TRepackRefusal::RepeatedArchive:
      return QStringLiteral("Archive %1 is changed twice.").arg(ArchiveNumberText(Problem.Index));
    case TRepackRefusal::NotContiguous: return LayoutRefusalText(Problem);
    case TRepackRefusal::PastImageEnd:
    case TRepackRefusal::PastOffsetRange: return LayoutRefusalText(Problem) + GrowingText(Changes);
  }
  return {};
}

QString ProblemText(const TPackProblem& Problem, const std::vector<TPackChange>& Changes) {
  const QString number = ArchiveNumberText(Problem.Index);
  switch (Problem.Kind) {
    case TPackProblemKind::NoFolder: return QStringLiteral("\"%1\" is not a folder.").arg(Problem.Path);
    case TPackProblemKind::Conflict:
      return QStringLiteral("Archive %1: \"%2\" and \"%3\" both differ from the archive; put back only one of them.")
          .arg(number, NamePart(Problem.Path), NamePart(Problem.OtherPath));
    case TPackProblemKind::FileTooLong:
      return QStringLiteral("Archive %1: the file \"%2\" is %3 bytes long; at most %4 bytes can be inserted, %5 bytes fewer.")
          .arg(number, NamePart(Problem.Path), QString::number(Problem.Length), QString::number(MaxPackFileLength),
               QString::number(Problem.Excess()));
    case TPackProblemKind::Unreadable:
      return QStringLiteral("Archive %1: Unable to open file \"%2\".").arg(number, NamePart(Problem.Path));
    case TPackProblemKind::StreamTooLong:
      return QStringLiteral("Archive %1: the compressed stream of \"%2\" would be longer than %3 bytes.")
          .arg(number, NamePart(Problem.Path), QString::number(MaxStreamLength));
    case TPackProblemKind::Layout: return LayoutProblemText(Problem.Repack, Changes);
    case TPackProblemKind::RawUnpackedCopy:
      return QStringLiteral("Archive %1 is stored as it is: put back its archive file, not its unpacked copy.").arg(number);
    case TPackProblemKind::NoFileOfRom:
      return QStringLiteral("No file in %1 belongs to %2.").arg(Problem.Path, NamePart(Problem.OtherPath));
    case TPackProblemKind::DamagedManifest:
      return QStringLiteral("\"%1\" cannot be read as the manifest of %2: delete it, or extract the ROM again.")
          .arg(NamePart(Problem.Path), NamePart(Problem.OtherPath));
    case TPackProblemKind::SymbolicLink:
      return QStringLiteral("Archive %1: \"%2\" is a symbolic link: put the file itself there.")
          .arg(number, NamePart(Problem.Path));
    case TPackProblemKind::NotRegular:
      return QStringLiteral("Archive %1: \"%2\" is not a regular file.").arg(number, NamePart(Problem.Path));
    case TPackProblemKind::UnreadableFolder:
      return QStringLiteral("Unable to read folder \"%1\": %2.").arg(Problem.Path, Problem.OtherPath);
  }
  return {};
}

QString WarningText(const TPackWarning& Warning) {
  switch (Warning.Kind) {
    case TPackWarningKind::NoManifest:
      return QStringLiteral("%1 has no manifest: every file was compared with %2.")
          .arg(Warning.Path, NamePart(Warning.OtherPath));
    case TPackWarningKind::RomChanged:
      return QStringLiteral("%1 changed since %2 was extracted: every file was compared with %1.")
          .arg(NamePart(Warning.OtherPath), Warning.Path);
    case TPackWarningKind::RawUnpackedCopyIgnored:
      return QStringLiteral("Archive %1 is stored as it is: its unpacked copy was ignored.")
          .arg(ArchiveNumberText(Warning.Index));
  }
  return {};
}

// The report's or the refusal's lines, with the warnings after them.
QString WithWarnings(QStringList Lines, const std::vector<TPackWarning>& Warnings) {
  for (const TPackWarning& warning : Warnings) Lines << WarningText(warning);
  return Lines.join(QStringLiteral("\r\n"));
}

}  // namespace

void TfrmMain::miReplaceAllFromFolderClick() {
  if (RefuseNotAnImage()) return;
  FSaveDirName = FolderPart(FDocument.Path());
  if (!FDialogs.ExecuteSelectDir(FSaveDirName)) return;

  TChangeOutcome outcome = [&] {
    TBusyCursor busy;
    const std::unique_ptr<IProgress> progress = FDialogs.StartProgress(QStringLiteral("Reading the folder's files..."));
    return FDocument.PackFolder(FSaveDirName, TEncoding::Greedy, *progress);
  }();
  if (outcome.Cancelled) return;  // the user stopped it: nothing changed, nothing to tell
  if (!UseSmallestIfAsked(outcome, false)) return;
  if (outcome.Refused()) {
    QStringList lines{QStringLiteral("The files of this folder cannot be put back:")};
    for (const TPackProblem& problem : outcome.Problems) lines << ProblemText(problem, outcome.Changes);
    FDialogs.ShowMessage(WithWarnings(lines, outcome.Warnings) + QStringLiteral("\r\n") + NothingChanged.trimmed(),
                         RefusalCaption, TMessageIcon::Warning, TMessageButtons::Ok);
    return;
  }
  const TMessageIcon icon = outcome.Warnings.empty() ? TMessageIcon::Information : TMessageIcon::Warning;
  if (outcome.NothingChanged()) {
    Report(FDialogs, WithWarnings({QStringLiteral("No archive was replaced: every file in the folder matches its archive.")},
                        outcome.Warnings),
           icon);
    return;
  }
  QStringList numbers;
  for (const TPackChange& change : outcome.Changes) numbers << ArchiveNumberText(change.Index);
  ShowImageChanged();
  const QString replaced = numbers.size() == 1
                               ? QStringLiteral("1 archive was replaced: %1.").arg(numbers.constFirst())
                               : QStringLiteral("%1 archives were replaced: %2.")
                                     .arg(QString::number(numbers.size()), numbers.join(QStringLiteral(", ")));
  Report(FDialogs, WithWarnings({replaced}, outcome.Warnings), icon);
}
