#include "document/archivelisting.h"

QString ArchiveNumberText(int Index) { return QString::asprintf("%.3d", Index); }

QStringList ArchiveRowTexts(int Index, const TArchiveRecord& Record) {
  return {ArchiveNumberText(Index), QString::asprintf("0x%.6X", static_cast<unsigned>(Record.Offset)),
          QString::asprintf("0x%.4X", static_cast<unsigned>(Record.Size)),
          QString::asprintf("0x%.4X", static_cast<unsigned>(Record.FirstWord))};
}

QString TotalSizeText(int32_t Total) { return QString::asprintf("Total archives size: %d bytes", Total); }
