#include "ui/refusalwording.h"

QString LayoutRefusalText(const TRepackProblem& Problem) {
  switch (Problem.Refusal) {
    case TRepackRefusal::DataTooLong:
      return QStringLiteral("%1 bytes do not fit in an archive: it holds at most %2 bytes, %3 bytes fewer.")
          .arg(QString::number(MaxArchiveDataLength + Problem.Excess), QString::number(MaxArchiveDataLength), QString::number(Problem.Excess));
    case TRepackRefusal::NoSuchArchive:
    case TRepackRefusal::RepeatedArchive:
    case TRepackRefusal::NotContiguous:
      return QStringLiteral("The archives of this ROM image do not follow one another as its directory "
                            "says, so they cannot be moved.");
    case TRepackRefusal::PastImageEnd:
      return QStringLiteral("The archives would end %1 bytes beyond the end of the ROM image.")
          .arg(QString::number(Problem.Excess));
    case TRepackRefusal::PastOffsetRange:
      return QStringLiteral("The archives would end %1 bytes beyond the last offset the directory can hold.")
          .arg(QString::number(Problem.Excess));
  }
  return {};
}


QString SmallestQuestion(const TChangeOutcome& Outcome, bool OneFile) {
  const QString excess = QString::number(Outcome.Excess);
  const QString spare = QString::number(-Outcome.SmallestExcess.value_or(0));
  return OneFile ? QStringLiteral("The compressed file does not fit by %1 bytes. A tighter compression fits with %2 "
                                  "bytes to spare. Use it?")
                       .arg(excess, spare)
                 : QStringLiteral("The compressed files do not fit by %1 bytes. Tighter compression fits them with %2 "
                                  "bytes to spare. Use it?")
                       .arg(excess, spare);
}
