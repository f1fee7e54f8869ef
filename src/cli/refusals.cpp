#include "cli/refusals.h"

#include "codec/ucompressor.h"

QString ArchiveNumberText(uint16_t Index) { return QString::asprintf("%.3d", Index); }

QString FileTooLongText(uint16_t Index, const QString& FileName, const TReplacementFile& File) {
  return QStringLiteral("archive %1: \"%2\" is %3 bytes long, %4 bytes more than can be inserted (%5)")
      .arg(ArchiveNumberText(Index), FileName, QString::number(File.Length), QString::number(File.Excess()),
           QString::number(MaxUnpackedSize));
}

QString LayoutRefusalText(const TReplaceCheck& Check, std::size_t DataLength) {
  switch (Check.Refusal) {
    case TReplaceRefusal::DataTooLong:
      return QStringLiteral("%1 bytes do not fit in an archive, %2 bytes more than it holds (%3)")
          .arg(QString::number(DataLength), QString::number(Check.Excess), QString::number(MaxArchiveDataLength));
    case TReplaceRefusal::NotContiguous:
      return QStringLiteral("the archives do not follow one another as the directory says, so they cannot be moved");
    case TReplaceRefusal::PastImageEnd:
      return QStringLiteral("the archives would end %1 bytes beyond the end of the ROM image")
          .arg(QString::number(Check.Excess));
    case TReplaceRefusal::PastOffsetRange:
      return QStringLiteral("the archives would end %1 bytes beyond the last offset the directory can hold")
          .arg(QString::number(Check.Excess));
    case TReplaceRefusal::None: break;
  }
  return {};
}

QString RefusalText(uint16_t Index, const QString& FileName, const TReplacementOutcome& Outcome) {
  QString reason;
  switch (Outcome.Refusal) {
    case TReplacementRefusal::StreamTooLong:
      reason = QStringLiteral("the compressed stream of \"%1\" would be longer than %2 bytes")
                   .arg(FileName, QString::number(MaxStreamLength));
      break;
    case TReplacementRefusal::DoesNotFit: reason = LayoutRefusalText(Outcome.Check, Outcome.DataLength); break;
    case TReplacementRefusal::None: break;
  }
  return QStringLiteral("archive %1: %2").arg(ArchiveNumberText(Index), reason);
}
