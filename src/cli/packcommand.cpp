// `pack ROM DIR [--smallest] (-o OUT | --in-place | --patch PATCH)...`: every
// edited file of an extracted folder back into the image at once.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/imageoutputs.h"
#include "cli/refusals.h"
#include "cli/romopening.h"
#include "document/folderpack.h"
#include "document/romdocument.h"


int RunPack(const QStringList& Arguments) {
  TCommandArguments arguments(Arguments);
  TImageOutputs outputs;
  if (!ParseImageCommand(arguments, 2, outputs, {.Patch = true, .OptionalWith = QStringLiteral("dry-run")})) return ExitDone;
  const bool dryRun = arguments.IsSet(QStringLiteral("dry-run"));
  const QString romPath = arguments.Operands()[0];
  const QString folder = arguments.Operands()[1];
  // The report and an image on the standard output would be one stream.
  if ((!arguments.Quiet() || arguments.IsSet(QStringLiteral("json"))) && !dryRun && WritesToStandardOutput(outputs))
    throw TUsageError(QStringLiteral("\"-\" writes to the standard output, where the report goes: add -q"));

  // A writer in place locks ROM before it reads it, until the new file is in
  // place. Only a patch needs the image as opened once it changed.
  TRomDocument document(TUndoHistory::None,
                        outputs.Patch.isEmpty() ? TOpenedImage::GivenUpOnChange : TOpenedImage::Kept);
  OpenRom(document, romPath, arguments, TIfNotAnImage::Refuse, outputs.InPlace);
  const bool smallest = arguments.IsSet(QStringLiteral("smallest"));
  const TChangeOutcome outcome = document.PackFolder(folder, smallest ? TEncoding::Smallest : TEncoding::Greedy);
  for (const TPackWarning& warning : outcome.Warnings) PrintWarning(PackWarningText(warning));
  if (outcome.Refused()) {
    for (const TPackProblem& problem : outcome.Problems) PrintProblem(PackProblemText(problem, outcome.Changes));
    if (outcome.SmallestFits()) PrintProblem(QStringLiteral("--smallest would fit every change"));
    PrintProblem(QStringLiteral("nothing was written"));
    return ExitFailed;
  }
  // The report is made now and printed only once every output is in place.
  QString report;
  if (arguments.IsSet(QStringLiteral("json"))) {
    QJsonArray list;
    for (const TPackChange& change : outcome.Changes) {
      list.append(QJsonObject{{QStringLiteral("index"), change.Index},
                              {QStringLiteral("oldSize"), change.OldSize},
                              {QStringLiteral("newSize"), change.NewSize}});
    }
    report = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)) + u'\n';
  } else if (!arguments.Quiet()) {
    if (outcome.NothingChanged()) report += QStringLiteral("No archive changed: every file matches its archive.\n");
    const QString line = dryRun ? QStringLiteral("would replace %1: %2 -> %3 bytes\n")
                                : QStringLiteral("replaced %1: %2 -> %3 bytes\n");
    for (const TPackChange& change : outcome.Changes) {
      report += line.arg(ArchiveNumberText(change.Index), QString::number(change.OldSize),
                         QString::number(change.NewSize));
    }
  }
  // A dry run ends here, having written nothing: every write comes below.
  if (dryRun) {
    StdOut() << report;
    return ExitDone;
  }
  // Over ROM, the files put back are recorded in the manifest too.
  WriteImageOutputs(document, outputs);
  // Only now is it true: every output is in place.
  return PrintReport(report, WrittenOutputs(outputs, romPath));
}
