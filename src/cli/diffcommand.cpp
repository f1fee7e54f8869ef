// `diff ROM OTHER [--json] [--exit-code | -q]`: the archives two images
// differ in, by what they hold. As with diff(1), finding differences is no
// failure: the exit status is 0 either way, and 1 only when the images cannot
// be compared, unless a script asks for the answer in the status, as with
// `git diff --exit-code` and `cmp -s`.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/romopening.h"
#include "document/archivediff.h"
#include "document/archivelisting.h"
#include "document/romdocument.h"


namespace {

QString StorageText(bool IsRaw) { return IsRaw ? QStringLiteral("raw") : QStringLiteral("compressed"); }

// "007: 402 -> 420 bytes", "007: stored bytes differ", "007: flags differ (raw -> compressed)".
QString DifferenceText(const TArchiveDifference& Difference) {
  const QString number = ArchiveNumberText(Difference.Index);
  if (Difference.SizeDiffers()) {
    return QStringLiteral("%1: %2 -> %3 bytes")
        .arg(number, QString::number(Difference.OldSize), QString::number(Difference.NewSize));
  }
  if (Difference.BytesDiffer) return QStringLiteral("%1: stored bytes differ").arg(number);
  return QStringLiteral("%1: flags differ (%2 -> %3)")
      .arg(number, StorageText(Difference.OldRaw), StorageText(Difference.NewRaw));
}

QJsonObject DifferenceObject(const TArchiveDifference& Difference) {
  return {{QStringLiteral("index"), Difference.Index},
          {QStringLiteral("oldSize"), Difference.OldSize},
          {QStringLiteral("newSize"), Difference.NewSize},
          {QStringLiteral("bytesDiffer"), Difference.BytesDiffer},
          {QStringLiteral("flagsDiffer"), Difference.FlagsDiffer}};
}

}  // namespace

int RunDiff(const QStringList& Arguments) {
  TCommandArguments arguments(Arguments);
  if (!arguments.Parse(2, 2)) return ExitDone;
  const bool quiet = arguments.Quiet();
  // The status that tells the images differ: 1 when asked for, else 0.
  const int differStatus = quiet || arguments.IsSet(QStringLiteral("exit-code")) ? ExitFailed : ExitDone;
  const QString romPath = arguments.Operands()[0];
  const QString otherPath = arguments.Operands()[1];

  TRomDocument rom(TUndoHistory::None);
  OpenRomForReading(rom, romPath, arguments);
  TRomDocument other(TUndoHistory::None);
  OpenRomForReading(other, otherPath, arguments);
  const std::size_t count = rom.Image().Archives().size();
  const std::size_t otherCount = other.Image().Archives().size();
  if (count != otherCount) {
    // Images that cannot be compared archive by archive do differ: -q tells
    // it by the status alone.
    if (quiet) return ExitFailed;
    PrintProblem(QStringLiteral("\"%1\" has %2 archives and \"%3\" has %4: only images with the same number of "
                                "archives can be compared")
                     .arg(romPath, QString::number(count), otherPath, QString::number(otherCount)));
    return ExitFailed;
  }

  const std::vector<TArchiveDifference> differences = CompareArchives(rom.Image(), other.Image());
  const int status = differences.empty() ? ExitDone : differStatus;
  if (quiet) return status;
  if (arguments.IsSet(QStringLiteral("json"))) {
    QJsonArray list;
    for (const TArchiveDifference& difference : differences) list.append(DifferenceObject(difference));
    StdOut() << QJsonDocument(QJsonObject{{QStringLiteral("archives"), list}}).toJson(QJsonDocument::Compact)
             << '\n';
    return status;
  }
  for (const TArchiveDifference& difference : differences) StdOut() << DifferenceText(difference) << '\n';
  return status;
}
