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
