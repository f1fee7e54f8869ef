// `apply ROM PATCH (-o OUT | --in-place)...`: Apply Patch followed by Close
// ROM, without the questions.
#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/imageoutputs.h"
#include "cli/romopening.h"
#include "document/patchapplication.h"
#include "document/romdocument.h"
#include "system/filenaming.h"

const QString ApplyUsage = QStringLiteral(
    "Usage: brimholt-archive apply ROM PATCH (-o OUT | --in-place)...\n"
    "Applies the BPS or IPS patch PATCH (told apart by its first bytes) to ROM\n"
    "and writes the image. A BPS patch must have been made for ROM (its source\n"
    "CRC-32 is checked, and so are those of the target and of the patch); a\n"
    "patch that changes the image's length is refused, and nothing is written.\n"
    "\n") +
    QLatin1String(ImageFileOutputsHelp) + QLatin1String(HeaderDetectionHelp);

namespace {

QString CrcText(uint32_t Crc) { return QStringLiteral("%1").arg(Crc, 8, 16, QLatin1Char('0')).toUpper(); }

QString ApplyRefusalText(const QString& RomPath, const QString& PatchPath, const TApplyOutcome& Outcome) {
  switch (Outcome.Refusal) {
    case TApplyRefusal::Damaged:
      return QStringLiteral("\"%1\" cannot be applied: %2").arg(PatchPath, DamageText(Outcome.Damage));
    case TApplyRefusal::WrongSource:
      return QStringLiteral("%1 was made for an image with CRC-32 %2; %3 has CRC-32 %4")
          .arg(PatchPath, CrcText(Outcome.PatchSourceCrc), RomPath, CrcText(Outcome.ImageCrc));
    case TApplyRefusal::TargetLengthDiffers:
      return QStringLiteral("\"%1\" makes an image of %2 bytes, and \"%3\" is %4 bytes long: the image keeps its length")
          .arg(PatchPath, QString::number(Outcome.TargetSize), RomPath, QString::number(Outcome.ImageSize));
    case TApplyRefusal::PastEnd:
      return QStringLiteral("\"%1\" writes past the end of \"%2\" (%3 bytes): the image keeps its length")
          .arg(PatchPath, RomPath, QString::number(Outcome.ImageSize));
    case TApplyRefusal::None: break;
  }
  return {};
}

}  // namespace

int RunApply(const QStringList& Arguments) {
  TCommandArguments arguments(ApplyUsage);
  arguments.AddHeaderDetectionFlag();
  TImageOutputs outputs;
  if (!ParseImageCommand(arguments, Arguments, 2, outputs, {.Patch = false, .OptionalWith = QString()})) return ExitDone;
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
