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

// The report's or the refusal's lines, with the warnings after them.
QString WithWarnings(QStringList Lines, const std::vector<TPackWarning>& Warnings) {
  for (const TPackWarning& warning : Warnings) Lines << PackWarningText(warning);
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
    for (const TPackProblem& problem : outcome.Problems) lines << PackProblemText(problem, outcome.Changes);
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
