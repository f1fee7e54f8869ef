/*
 * Formats the archive table's values with printf patterns, so that each kind of value has one
 * spelling wherever it is shown.
 */
#include "document/archivelisting.h"

QString ArchiveNumberText(int Index) { return QString::asprintf("%.3d", Index); }

QStringList ArchiveRowTexts(int Index, const TArchiveRecord& Record) {
  // Variadic arguments are not converted to what %X reads, hence the casts to unsigned.
  return {ArchiveNumberText(Index), QString::asprintf("0x%.6X", static_cast<unsigned>(Record.Offset)),
          QString::asprintf("0x%.4X", static_cast<unsigned>(Record.Size)),
          QString::asprintf("0x%.4X", static_cast<unsigned>(Record.FirstWord))};
}

QString TotalSizeText(int32_t Total) { return QString::asprintf("Total archives size: %d bytes", Total); }

QString ArchiveOffsetText(std::size_t Offset) {
  return QString::asprintf("0x%.4llX", static_cast<unsigned long long>(Offset));
}

QString BaseCodeText(char Letter, uint8_t Code) { return QString::asprintf("%c=0x%.2X", Letter, Code); }
