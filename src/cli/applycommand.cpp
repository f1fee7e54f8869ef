// `apply ROM PATCH (-o OUT | --in-place)...`: Apply Patch followed by Close
// ROM, without the questions.
#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/imageoutputs.h"
#include "cli/refusals.h"
#include "cli/romopening.h"
#include "document/patchapplication.h"
#include "document/romdocument.h"
#include "system/filenaming.h"


int RunApply(const QStringList& Arguments) {
  TCommandArguments arguments(Arguments);
  TImageOutputs outputs;
  if (!ParseImageCommand(arguments, 2, outputs, {.Patch = false, .OptionalWith = QString()})) return ExitDone;
  const QString romPath = arguments.Operands()[0];
  const QString patchPath = arguments.Operands()[1];

  // A writer in place locks ROM before it reads it, until the new file is in
  // place. A file that is no image of the game yet is not refused: a patch
  // may be what makes it one. Behind a copier's header the patch applies to
  // the image, and the header is written back in front of it.
  TRomDocument document(TUndoHistory::None);
  OpenRom(document, romPath, arguments, TIfNotAnImage::Accept, outputs.InPlace);
  const TApplyOutcome outcome = document.ApplyPatch(ReadPatchFile(patchPath), NamePart(patchPath));
  if (!outcome.Applied()) {
    PrintProblem(ApplyRefusalText(romPath, patchPath, outcome));
    return ExitFailed;
  }
  WriteImageOutputs(document, outputs);
  return ExitDone;
}
