#include "cli/romopening.h"

#include "system/operationerror.h"

int32_t OpenRom(TRomDocument& Document, const QString& RomPath, const TCommandArguments& Arguments,
                TIfNotAnImage IfNotAnImage, bool Locked) {
  const THeaderDetection detection = Arguments.HeaderDetection();
  const int32_t total = Locked ? Document.OpenLocked(RomPath, detection) : Document.Open(RomPath, detection);
  if (IfNotAnImage == TIfNotAnImage::Accept) return total;
  if (const std::optional<QString> reason = Document.NotAnImageReason()) {
    const QString text = QStringLiteral("%1 does not look like a Brimholt image: %2").arg(RomPath, *reason);
    if (IfNotAnImage == TIfNotAnImage::Refuse) throw TOperationError(text);
    PrintWarning(text);
  }
  return total;
}
