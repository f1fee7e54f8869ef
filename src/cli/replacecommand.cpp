// `replace ROM ARCHIVE FILE [--raw | --smallest] (-o OUT | --in-place |
// --patch PATCH)...`: Compress & Replace followed by Close ROM, without the
// questions.

#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/imageoutputs.h"
#include "cli/refusals.h"
#include "document/replacement.h"
#include "document/romdocument.h"

const QString ReplaceUsage = QStringLiteral(
    "Usage: brimholt-archive replace ROM ARCHIVE FILE [--raw | --smallest] (-o OUT | --in-place | --patch PATCH)...\n"
    "Puts FILE in place of archive ARCHIVE of ROM, compressed unless --raw is\n"
    "given, moves the archives behind it and writes the image.\n"
    "\n"
    "  --raw             store FILE as it is, without compression\n"
    "  --smallest        compress to the shortest stream there is, when space runs out\n") +
    QLatin1String(ImageOutputsHelp);

int RunReplace(const QStringList& Arguments) {
  TCommandArguments arguments(ReplaceUsage);
  arguments.AddFlag({QStringLiteral("raw")});
  arguments.AddFlag({QStringLiteral("smallest")});
  TImageOutputs outputs;
  if (!ParseImageCommand(arguments, Arguments, 3, outputs)) return ExitDone;
  const QString romPath = arguments.Operands()[0];
  const QString fileName = arguments.Operands()[2];
  // Every option is checked before a file is read: a misuse is a misuse
  // whatever the files hold.
  if (arguments.IsSet(QStringLiteral("raw")) && arguments.IsSet(QStringLiteral("smallest")))
    throw TUsageError(QStringLiteral("--raw and --smallest exclude each other"));

  // A writer in place locks ROM before it reads it, until the new file is in place.
  TRomDocument document(TUndoHistory::None);
  if (outputs.InPlace) document.OpenLocked(romPath);
  else document.Open(romPath);
  const uint16_t index = ParseArchiveNumber(arguments.Operands()[1], document.Image(), romPath);

  const TReplacementFile file = ReadReplacementFile(fileName);
  if (file.TooLong()) {
    PrintProblem(FileTooLongText(index, fileName, file) + QStringLiteral("; nothing was written"));
    return ExitFailed;
  }
  const TEncoding encoding = arguments.IsSet(QStringLiteral("raw"))        ? TEncoding::Raw
                             : arguments.IsSet(QStringLiteral("smallest")) ? TEncoding::Smallest
                                                                           : TEncoding::Greedy;
  const TChangeOutcome outcome = document.ReplaceArchive(index, file.Bytes, encoding);
  if (!outcome.Done()) {
    PrintProblem(ReplacementRefusalText(index, fileName, outcome) + QStringLiteral("; nothing was written"));
    return ExitFailed;
  }
  WriteImageOutputs(document, outputs);
  return ExitDone;
}
