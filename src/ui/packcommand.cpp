// Replace All from Folder: the reverse of Extract & Decompress All. Every file
// of the chosen folder that differs from its archive goes back at once, or
// none does.
#include <QStringList>

#include "codec/ucompressor.h"
#include "operations/archivelisting.h"
#include "operations/filenaming.h"
#include "operations/folderpack.h"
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
    case TRepackRefusal::NotContiguous: return RefusalText(Problem, 0);
    case TRepackRefusal::PastImageEnd:
    case TRepackRefusal::PastOffsetRange: return RefusalText(Problem, 0) + GrowingText(Changes);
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
    case TPackProblemKind::Layout: return LayoutProblemText(Problem.Refusal, Changes);
  }
  return {};
}

}  // namespace

void TfrmMain::miReplaceAllFromFolderClick() {
  FSaveDirName = FolderPart(FRomFileName);
  if (!FDialogs.ExecuteSelectDir(FSaveDirName)) return;

  TPackOutcome outcome = [&] {
    TBusyCursor busy;
    return PackFolder(FRom, FRomFileName, FSaveDirName);
  }();
  if (outcome.SmallestFits()) {
    // The greedy streams are refused for their size, but the smallest ones fit.
    const QString question =
        QStringLiteral("The compressed files do not fit by %1 bytes. Tighter compression fits them with %2 bytes to "
                       "spare. Use it?")
            .arg(QString::number(outcome.Excess), QString::number(-*outcome.SmallestExcess));
    if (!Confirm(FDialogs, question)) return;
    TBusyCursor busy;
    outcome = PackSmallest(FRom, outcome);
  }
  if (outcome.Refused()) {
    QStringList lines{QStringLiteral("The files of this folder cannot be put back:")};
    for (const TPackProblem& problem : outcome.Problems) lines << ProblemText(problem, outcome.Changes);
    FDialogs.ShowMessage(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + NothingChanged.trimmed(),
                         RefusalCaption, TMessageIcon::Warning, TMessageButtons::Ok);
    return;
  }
  if (outcome.NothingChanged()) {
    Report(FDialogs, QStringLiteral("No archive was replaced: every file in the folder matches its archive."));
    return;
  }
  QStringList numbers;
  for (const TPackChange& change : outcome.Changes) numbers << ArchiveNumberText(change.Index);
  FRomModified = true;
  FArchiveList.Repaint();
  Report(FDialogs, numbers.size() == 1
             ? QStringLiteral("1 archive was replaced: %1.").arg(numbers.constFirst())
             : QStringLiteral("%1 archives were replaced: %2.")
                   .arg(QString::number(numbers.size()), numbers.join(QStringLiteral(", "))));
}
