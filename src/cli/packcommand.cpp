// `pack ROM DIR [--smallest] (-o OUT | --in-place | --patch PATCH)...`: every
// edited file of an extracted folder back into the image at once.
#include <QStringList>

#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/imageoutputs.h"
#include "cli/refusals.h"
#include "operations/folderpack.h"

const QString PackUsage = QStringLiteral(
    "Usage: brimholt-archive pack ROM DIR [--smallest] (-o OUT | --in-place | --patch PATCH)...\n"
    "Puts back every file of DIR that differs from its archive, as extract named\n"
    "it: an unpacked file compressed, an archive file as it is. All changes go in\n"
    "at once, or none. Prints each archive replaced with its old and new size.\n"
    "\n"
    "  --smallest        compress to the shortest streams there are, when space runs out\n") +
    QLatin1String(ImageOutputsHelp);

int RunPack(const QStringList& Arguments) {
  TCommandArguments arguments(PackUsage);
  arguments.AddFlag({QStringLiteral("smallest")});
  TImageOutputs outputs;
  if (!ParseImageCommand(arguments, Arguments, 2, outputs)) return ExitDone;
  const QString romPath = arguments.Operands()[0];
  const QString folder = arguments.Operands()[1];

  TRomImage rom;
  LoadRom(romPath, rom);
  const std::vector<uint8_t> original(rom.Data(), rom.Data() + rom.Size());
  const bool smallest = arguments.IsSet(QStringLiteral("smallest"));
  const TPackOutcome outcome = PackFolder(rom, romPath, folder, smallest ? TEncoding::Smallest : TEncoding::Greedy);
  if (outcome.Refused()) {
    for (const TPackProblem& problem : outcome.Problems) PrintProblem(PackProblemText(problem, outcome.Changes));
    if (outcome.SmallestFits()) PrintProblem(QStringLiteral("--smallest would fit every change"));
    PrintProblem(QStringLiteral("nothing was written"));
    return ExitFailed;
  }
  if (outcome.NothingChanged()) StdOut() << "No archive changed: every file matches its archive.\n";
  for (const TPackChange& change : outcome.Changes) {
    StdOut() << QStringLiteral("replaced %1: %2 -> %3 bytes\n")
                    .arg(ArchiveNumberText(change.Index), QString::number(change.OldSize),
                         QString::number(change.NewSize));
  }
  WriteImageOutputs(outputs, rom, original);
  return ExitDone;
}
