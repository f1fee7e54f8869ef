/*
 * Opens a ROM into the caller's document with the header detection the arguments ask for, then
 * acts on the document's own verdict about the file as the caller chose: silence, a warning or an
 * exception.
 */
#include "cli/romopening.h"

#include "system/operationerror.h"

namespace {

void CheckLooksLikeAnImage(const TRomDocument& Document, const QString& RomPath, TIfNotAnImage IfNotAnImage) {
  if (IfNotAnImage == TIfNotAnImage::Accept) return;
  if (const std::optional<QString> reason = Document.NotAnImageReason()) {
    const QString text = QStringLiteral("%1 does not look like a Brimholt image: %2").arg(RomPath, *reason);
    if (IfNotAnImage == TIfNotAnImage::Refuse) throw TOperationError(text);
    PrintWarning(text);
  }
}

}  // namespace

int32_t OpenRom(TRomDocument& Document, const QString& RomPath, const TCommandArguments& Arguments,
                TIfNotAnImage IfNotAnImage, bool Locked) {
  const THeaderDetection detection = Arguments.HeaderDetection();
  const int32_t total = Locked ? Document.OpenLocked(RomPath, detection) : Document.Open(RomPath, detection);
  // The verdict comes from the opened document, so this must follow the open; when it throws, the
  // caller gets no total although Document was already opened.
  CheckLooksLikeAnImage(Document, RomPath, IfNotAnImage);
  return total;
}

int32_t OpenRomForReading(TRomDocument& Document, const QString& RomPath, const TCommandArguments& Arguments) {
  const int32_t total = Document.OpenForReading(RomPath, Arguments.HeaderDetection());
  CheckLooksLikeAnImage(Document, RomPath, TIfNotAnImage::Warn);
  return total;
}
