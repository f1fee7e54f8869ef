// Create Patch: a BPS or IPS patch from the ROM file as it was opened to the
// image as it is now, for sharing a hack without the image.
#include <memory>
#include <optional>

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

}  // namespace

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
