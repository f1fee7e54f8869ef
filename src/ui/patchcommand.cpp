// Create Patch: a BPS or IPS patch from the ROM file as it was opened to the
// image as it is now, for sharing a hack without the image. Apply Patch: such
// a patch applied to the image as it is now, as one step.
#include <memory>
#include <optional>

#include "document/patchapplication.h"
#include "system/filenaming.h"
#include "system/operationerror.h"
#include "patch/patchresult.h"
#include "ui/busycursor.h"
#include "ui/filefilters.h"
#include "ui/messages.h"
#include "ui/refusalwording.h"
#include "ui/umain.h"

namespace {

const QString PatchExtension = QStringLiteral(".bps");

QString PatchRefusalText(const QString& Name, const TPatchOutcome& Outcome) {
  switch (Outcome.Refusal) {
    case TPatchRefusal::UnknownExtension:
      return QStringLiteral("The patch file \"%1\" must end in .bps or .ips.").arg(Name);
    case TPatchRefusal::TooLargeForIps:
      return QStringLiteral("The ROM image is %1 bytes long; an IPS patch reaches only %2 bytes. Choose a .bps patch.")
          .arg(QString::number(Outcome.Size), QString::number(Outcome.Limit));
    case TPatchRefusal::ShrinksForIps:
      return QStringLiteral("The ROM image is %1 bytes long, shorter than the %2 bytes it was opened with; an IPS "
                            "patch cannot shorten it. Choose a .bps patch.")
          .arg(QString::number(Outcome.Size), QString::number(Outcome.Limit));
    case TPatchRefusal::VerificationFailed:
    case TPatchRefusal::None: break;
  }
  return {};
}

QString CrcText(uint32_t Crc) { return QStringLiteral("%1").arg(Crc, 8, 16, QLatin1Char('0')).toUpper(); }

QString ApplyRefusalText(const QString& Name, const TApplyOutcome& Outcome) {
  switch (Outcome.Refusal) {
    case TApplyRefusal::Damaged:
      return QStringLiteral("\"%1\" cannot be applied: %2.").arg(Name, DamageText(Outcome.Damage));
    case TApplyRefusal::WrongSource:
      return QStringLiteral("The patch \"%1\" was made for an image with CRC-32 %2; the ROM image has CRC-32 %3.")
          .arg(Name, CrcText(Outcome.PatchSourceCrc), CrcText(Outcome.ImageCrc));
    case TApplyRefusal::TargetLengthDiffers:
      return QStringLiteral("The patch \"%1\" makes an image of %2 bytes; the ROM image is %3 bytes long and keeps "
                            "its length.")
          .arg(Name, QString::number(Outcome.TargetSize), QString::number(Outcome.ImageSize));
    case TApplyRefusal::PastEnd:
      return QStringLiteral("The patch \"%1\" writes past the end of the ROM image (%2 bytes), which keeps its length.")
          .arg(Name, QString::number(Outcome.ImageSize));
    case TApplyRefusal::None: break;
  }
  return {};
}

}  // namespace

void TfrmMain::miApplyPatchClick() {
  if (!FDialogs.ExecuteOpen(FPatchFileName, PatchOpenFilters)) return;
  const QString path = FPatchFileName;
  const QString name = NamePart(path);
  const std::vector<uint8_t> patch = ReadPatchFile(path);
  TApplyOutcome outcome;
  {
    TBusyCursor busy;
    outcome = FDocument.ApplyPatch(patch, name);
  }
  if (!outcome.Applied()) {
    Refuse(FDialogs, ApplyRefusalText(name, outcome));
    return;
  }
  if (!outcome.Changed) {
    Report(FDialogs, QStringLiteral("The patch \"%1\" changes nothing in the ROM image.").arg(name));
    return;
  }
  ShowImageChanged();
  Report(FDialogs, QStringLiteral("The patch \"%1\" was applied.").arg(name));
}

void TfrmMain::miCreatePatchClick() {
  FSaveFileName = NamePart(ReplaceExtension(FDocument.Path(), PatchExtension));
  if (!FDialogs.ExecuteSave(FSaveFileName, PatchFileFilters)) return;
  const QString path = FSaveFileName;

  const std::optional<TPatchOutcome> made = [&] {
    TBusyCursor busy;
    const std::unique_ptr<IProgress> progress = FDialogs.StartProgress(QStringLiteral("Making the patch..."));
    return FDocument.WritePatch(path, *progress);
  }();
  if (!made) return;  // the user stopped it: nothing was written, nothing to tell
  const TPatchOutcome& outcome = *made;
  if (outcome.Refusal == TPatchRefusal::VerificationFailed) {
    throw TOperationError(QStringLiteral("The patch for \"%1\" did not give the ROM image back when it was "
                                         "applied, so it was not written.")
                              .arg(path));
  }
  if (!outcome.Made()) {
    FDialogs.ShowMessage(PatchRefusalText(NamePart(path), outcome) + QStringLiteral(" No patch was written."),
                         RefusalCaption, TMessageIcon::Warning, TMessageButtons::Ok);
    return;
  }
  Report(FDialogs, QStringLiteral("Patch was saved as: \"%1\" (%2 bytes).")
             .arg(NamePart(path), QString::number(outcome.Bytes.size())));
}
