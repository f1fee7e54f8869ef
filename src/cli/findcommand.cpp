// `find ROM PATTERN [--hex | --relative | --table T.tbl] [--stored] [--json]
// [-q]`: which archives hold a text or bytes, in the bytes extraction
// writes. Exit statuses as grep's: 0 hits, 1 none, 2 a misuse or a failure.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <exception>
#include <new>

#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/romopening.h"
#include "document/archivelisting.h"
#include "document/archivesearch.h"
#include "document/romdocument.h"
#include "document/tablefile.h"
#include "drawing/hexdump.h"
#include "system/operationerror.h"


namespace {

QString HitLine(const TArchiveHit& Hit, const TBytePattern& Pattern) {
  QString line = ArchiveNumberText(Hit.Archive) + QStringLiteral(" +") + ArchiveOffsetText(Hit.Offset) + QStringLiteral(": ");
  if (Pattern.Relative()) line += BaseCodeText(Pattern.BaseLetter(), Hit.Base) + u' ';
  return line + HexBytesText(Hit.Context);
}

QJsonObject HitObject(const TArchiveHit& Hit, const TBytePattern& Pattern) {
  QJsonObject object{{QStringLiteral("archive"), Hit.Archive},
                     {QStringLiteral("offset"), static_cast<qint64>(Hit.Offset)},
                     {QStringLiteral("stored"), Hit.Stored}};
  if (Pattern.Relative()) object.insert(QStringLiteral("base"), Hit.Base);
  return object;
}

TBytePattern PatternOf(const TCommandArguments& Arguments, const QString& Text) {
  const bool hex = Arguments.IsSet(QStringLiteral("hex"));
  const bool relative = Arguments.IsSet(QStringLiteral("relative"));
  const QStringList tables = Arguments.Values(QStringLiteral("table"));
  if (int(hex) + int(relative) + int(!tables.isEmpty()) > 1)
    throw TUsageError(QStringLiteral("--hex, --relative and --table exclude each other"));
  if (tables.size() > 1) throw TUsageError(QStringLiteral("--table given more than once"));
  const std::string text = Text.toStdString();
  if (!hex && !relative && tables.isEmpty()) {
    if (text.empty()) throw TUsageError(QStringLiteral("no text to look for"));
    return TBytePattern::OfBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  TBytePattern::TMade made = hex        ? TBytePattern::OfHex(text)
                             : relative ? TBytePattern::OfRelative(text)
                                        : TBytePattern::OfTable(ReadTableFile(tables[0]), text);
  if (!made.Pattern) throw TUsageError(QString::fromStdString(made.Problem));
  return std::move(*made.Pattern);
}

int Find(const TCommandArguments& Arguments) {
  const QString romPath = Arguments.Operands()[0];
  const TBytePattern pattern = PatternOf(Arguments, Arguments.Operands()[1]);
  TRomDocument document;
  OpenRom(document, romPath, Arguments, TIfNotAnImage::Warn);
  const TSearchOutcome outcome = FindInArchives(document.Image(), pattern, Arguments.IsSet(QStringLiteral("stored")));
  if (Arguments.Quiet()) return outcome.Hits.empty() ? ExitFailed : ExitDone;
  if (Arguments.IsSet(QStringLiteral("json"))) {
    QJsonArray hits;
    for (const TArchiveHit& hit : outcome.Hits) hits.append(HitObject(hit, pattern));
    StdOut() << QJsonDocument(hits).toJson(QJsonDocument::Compact) << '\n';
  } else {
    for (const TArchiveHit& hit : outcome.Hits) StdOut() << HitLine(hit, pattern) << '\n';
  }
  // Hits that did not reach standard output are a failure, not "none found";
  // the dispatcher tells why.
  StdOut().flush();
  if (StdOut().status() != QTextStream::Ok || std::fflush(stdout) != 0 || std::ferror(stdout)) return ExitUsage;
  return outcome.Hits.empty() ? ExitFailed : ExitDone;
}

}  // namespace

int RunFind(const QStringList& Arguments) {
  TCommandArguments arguments(Arguments);
  if (!arguments.Parse(2, 2)) return ExitDone;
  // A failure is status 2 here, as grep's: 1 means only that nothing was found.
  try {
    return Find(arguments);
  } catch (const TOperationError& error) {
    PrintProblem(error.WithReason(QStringLiteral(": ")));
  } catch (const TUsageError& error) {
    // Its text as written, not its what(): that is UTF-8, not the system's encoding.
    PrintProblem(error.Message());
  } catch (const std::bad_alloc&) {
    PrintProblem(QStringLiteral("out of memory"));
  } catch (const std::exception& error) {
    PrintProblem(QString::fromLocal8Bit(error.what()));
  }
  return ExitUsage;
}
