// `pack ROM DIR (-o OUT | --in-place)...`: every edited file of an extracted
// folder back into the image at once.
#include <optional>

#include <QStringList>

#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/imageoutputs.h"
#include "cli/refusals.h"
#include "operations/folderpack.h"
#include "operations/romdocument.h"
#include "operations/romfile.h"

const QString PackUsage = QStringLiteral(
    "Usage: brimholt-archive pack ROM DIR [--smallest] [-n] [-q] (-o OUT | --in-place | --patch PATCH)...\n"
    "Puts back every file of DIR that differs from its archive, as extract named\n"
    "it: an unpacked file compressed, an archive file as it is. All changes go in\n"
    "at once, or none. Prints each archive replaced with its old and new size.\n"
    "\n"
    "  --smallest        compress to the shortest streams there are, when space runs out\n"
    "  -n, --dry-run     print what would be replaced, and write nothing\n"
    "  -q, --quiet       print nothing but warnings and errors\n"
    "  -o, --output OUT  write the image to OUT (may be given more than once)\n"
    "  --in-place        write the image over ROM\n"
    "  --patch PATCH     write a patch from ROM to the new image (.bps or .ips)\n");

int RunPack(const QStringList& Arguments) {
  TCommandArguments arguments(PackUsage);
  arguments.AddFlag({QStringLiteral("smallest")});
  arguments.AddFlag({QStringLiteral("n"), QStringLiteral("dry-run")});
  arguments.AddQuietFlag();
  AddImageOutputOptions(arguments);
  if (!arguments.Parse(Arguments, 2, 2)) return ExitDone;
  const QString romPath = arguments.Operands()[0];
  const QString folder = arguments.Operands()[1];
  const TImageOutputs outputs = ImageOutputs(arguments, romPath);

  // A writer in place locks ROM before it reads it, until the new file is in place.
  std::optional<TRomFileLock> lock;
  if (outputs.InPlace) lock.emplace(romPath);
  TRomDocument document;
  document.Open(romPath);
  const bool smallest = arguments.IsSet(QStringLiteral("smallest"));
  const TPackOutcome outcome = document.PackFolder(folder, smallest ? TEncoding::Smallest : TEncoding::Greedy);
  if (outcome.Refused()) {
    for (const TPackProblem& problem : outcome.Problems) PrintProblem(PackProblemText(problem, outcome.Changes));
    if (!smallest) {
      // A refused pack changed nothing, so the same image can be tried again.
      TRomImage trial = document.Image();
      if (!PackFolder(trial, romPath, folder, TEncoding::Smallest).Refused())
        PrintProblem(QStringLiteral("--smallest would fit every change"));
    }
    PrintProblem(QStringLiteral("nothing was written"));
    return ExitFailed;
  }
  if (!arguments.Quiet()) {
    if (outcome.NothingChanged()) StdOut() << "No archive changed: every file matches its archive.\n";
    for (const TPackChange& change : outcome.Changes) {
      StdOut() << QStringLiteral("replaced %1: %2 -> %3 bytes\n")
                      .arg(ArchiveNumberText(change.Index), QString::number(change.OldSize),
                           QString::number(change.NewSize));
    }
  }
  // A dry run ends here, having written nothing: every write comes below.
  if (arguments.IsSet(QStringLiteral("dry-run"))) return ExitDone;
  WriteImageOutputs(outputs, document.Image(), document.OpenedBytes(), lock ? &*lock : nullptr);
  return ExitDone;
}
