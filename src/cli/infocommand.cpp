// `info ROM [--json]`: the image's size, its archives, where they end and the
// room they have left to grow into.
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/romopening.h"
#include "document/archivelisting.h"
#include "document/romdocument.h"


int RunInfo(const QStringList& Arguments) {
  TCommandArguments arguments(Arguments);
  if (!arguments.Parse(1, 1)) return ExitDone;
  const QString romPath = arguments.Operands()[0];

  TRomDocument document(TUndoHistory::None);
  // The total comes back from opening the ROM; everything else is read from the document here,
  // ahead of the branch, so that the JSON and the text report the same values.
  const int32_t total = OpenRomForReading(document, romPath, arguments);
  const TArchiveArea area = document.Area();
  // size() is unsigned, and QJsonValue has no constructor for unsigned 64-bit numbers: without the
  // cast the JSON below would be an ambiguous call.
  const auto count = static_cast<qint64>(document.Image().Archives().size());
  const auto header = static_cast<qint64>(document.Header().size());
  // Empty means the image looks plausible; a value is the reason it does not.
  const std::optional<QString> notAnImage = document.NotAnImageReason();

  if (arguments.IsSet(QStringLiteral("json"))) {
    // The path goes in unquoted, since JSON escapes it by itself. QJsonObject keeps its keys
    // sorted, so the order here is not the order printed.
    QJsonObject root{{QStringLiteral("file"), romPath},
                     {QStringLiteral("size"), static_cast<qint64>(document.FileSize())},
                     {QStringLiteral("header"), header},
                     {QStringLiteral("plausible"), !notAnImage},
                     {QStringLiteral("archives"), count},
                     {QStringLiteral("total"), total},
                     {QStringLiteral("end"), static_cast<qint64>(area.End)},
                     {QStringLiteral("free"), static_cast<qint64>(area.Free)},
                     {QStringLiteral("contiguous"), area.Contiguous}};
    // The key is there only when "plausible" is false, so a script must test for it before reading
    // it.
    if (notAnImage) root.insert(QStringLiteral("reason"), *notAnImage);
    StdOut() << QJsonDocument(root).toJson(QJsonDocument::Compact) << '\n';
    return ExitDone;
  }
  // The name as extract prints it: a line break in it forges no line.
  StdOut() << QStringLiteral("File: %1\n").arg(QuotedPath(romPath))
           << QStringLiteral("Size: %1 bytes\n").arg(QString::number(document.FileSize()));
  if (header > 0) StdOut() << QStringLiteral("Header: %1 bytes\n").arg(QString::number(header));
  if (notAnImage) StdOut() << QStringLiteral("Directory: not plausible (%1)\n").arg(*notAnImage);
  // End is padded to six upper-case hex digits: 0x1F40 prints as 0x001F40. A longer number is not
  // cut.
  StdOut() << QStringLiteral("Archives: %1\n").arg(QString::number(count))
           << TotalSizeText(total) << '\n'
           << QStringLiteral("End: 0x%1\n").arg(QString::number(area.End, 16).toUpper().rightJustified(6, u'0'))
           << QStringLiteral("Free: %1 bytes\n").arg(QString::number(area.Free))
           << QStringLiteral("Contiguous: %1\n").arg(area.Contiguous ? QStringLiteral("yes") : QStringLiteral("no"));
  return ExitDone;
}
