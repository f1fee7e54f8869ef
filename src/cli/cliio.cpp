/*
 * Carries a command's text to standard output and standard error, and turns its argument list into
 * options, operands and archive numbers. Output passes through a Qt text stream and then stdio's
 * own buffer, so a failed write may show only when both are flushed, which the checks here do. Bad
 * arguments are thrown as usage errors. A failed write is thrown too, except after a report, where
 * it becomes a message and an exit status.
 */
#include "cli/cliio.h"

#include <QIODevice>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

#include "cli/commandline.h"
#include "cli/commandtable.h"
#include "system/interruption.h"
#include "system/operationerror.h"
#include "system/platformfiles.h"

QTextStream& StdOut() {
  static QTextStream out(stdout);
  return out;
}

QTextStream& StdErr() {
  static QTextStream err(stderr);
  return err;
}

namespace {

bool IsControl(QChar Char) { return Char.unicode() < 0x20 || Char.unicode() == 0x7F; }

// Other controls become three octal digits, padded with zeros: 0x1B gives \033 and 0x7F gives
// \177.
QString ControlEscape(QChar Char) {
  if (Char == u'\n') return QStringLiteral("\\n");
  if (Char == u'\t') return QStringLiteral("\\t");
  return QStringLiteral("\\%1").arg(Char.unicode(), 3, 8, QLatin1Char('0'));
}

// Why the standard output failed, as the device tells it.
QString StandardOutputReason() {
  if (const int error = StandardOutputRefusal()) return SystemErrorText(error);  // closed when the run began
  const QString reason = StdOut().device() ? StdOut().device()->errorString() : QString();
  return reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
}

// Whether everything written to the standard output reached it.
bool StandardOutputFailed() {
  // True means failure. The text stream is flushed first, as that hands its text to stdio, which
  // fflush then pushes out.
  StdOut().flush();
  return StdOut().status() != QTextStream::Ok || std::fflush(stdout) != 0 || std::ferror(stdout);
}

// Both layers keep an error until it is reset, so without this a later check would report the same
// failure again.
void ClearStandardOutputError() {
  StdOut().resetStatus();
  std::clearerr(stdout);
}

}  // namespace

QString EscapedControls(const QString& Text) {
  if (std::none_of(Text.begin(), Text.end(), IsControl)) return Text;
  QString escaped;
  for (const QChar c : Text) escaped += IsControl(c) ? ControlEscape(c) : QString(c);
  return escaped;
}

void WriteStandardOutput(const QByteArray& Bytes) {
  // Text still waiting in the stream must go out first, or it would land behind these bytes.
  StdOut().flush();
  SetStandardOutputBinary();
  // A short write is not reported here; it leaves stdio's error flag set, which
  // CheckStandardOutput reads.
  std::fwrite(Bytes.constData(), 1, static_cast<std::size_t>(Bytes.size()), stdout);
}

void PrintProblem(const QString& Text) {
  StdErr() << ProgramName << ": " << EscapedControls(Text) << Qt::endl;
}

void CheckStandardOutput() {
  if (!StandardOutputFailed()) return;
  EndIfPipeBroken();
  const QString reason = StandardOutputReason();
  ClearStandardOutputError();
  throw TOperationError(QStringLiteral("write error on standard output"), reason);
}

int PrintReport(const QString& Report, const QStringList& Written) {
  StdOut() << Report;
  // The files in Written already exist by now, so a failure names them instead of throwing.
  if (!StandardOutputFailed()) return ExitDone;
  EndIfPipeBroken();
  const QString reason = StandardOutputReason();
  ClearStandardOutputError();
  QString names = Written.join(QStringLiteral(", "));
  // Three names read "a, b and c"; a single name keeps the plain join above.
  if (Written.size() > 1) names = Written.mid(0, Written.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + Written.last();
  PrintProblem(QStringLiteral("%1 %2 written, but the report could not be printed: %3")
                   .arg(names, Written.size() > 1 ? QStringLiteral("were") : QStringLiteral("was"), reason));
  return ExitFailed;
}

void PrintWarning(const QString& Text) { PrintProblem(QStringLiteral("warning: ") + Text); }

void PrintNote(const QString& Text) { PrintProblem(QStringLiteral("note: ") + Text); }

TCommandArguments::TCommandArguments(const QStringList& Given) : FGiven(Given) {
  FParser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
  // The first element is the command's name. The parser takes that place for a program name and
  // does not count it as an operand.
  const TCommandEntry* command = FindCommand(Given.value(0));
  if (!command) throw std::logic_error("a command missing from the command table");
  FHelp = CommandHelp(*command);
  for (const TOption& option : command->Options) {
    if (option.Value.isEmpty()) {
      FParser.addOption(QCommandLineOption(option.Names));
    } else {
      // A value name is what makes the parser expect a value; ParseErrorText looks the names up
      // again to explain a failure.
      FParser.addOption(QCommandLineOption(option.Names, QString(), option.Value));
      FValueOptions << option.Names;
    }
  }
}

bool TCommandArguments::Quiet() const { return FParser.isSet(QStringLiteral("quiet")); }

THeaderDetection TCommandArguments::HeaderDetection() const {
  return FParser.isSet(QStringLiteral("no-header-detection")) ? THeaderDetection::Off : THeaderDetection::Detect;
}

namespace {

// An option's name as typed: -o, --output.
QString Dashed(const QString& Name) { return (Name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + Name; }

}  // namespace

QString TCommandArguments::ParseErrorText() const {
  const QStringList& Arguments = FGiven;
  const QStringList unknown = FParser.unknownOptionNames();
  if (!unknown.isEmpty()) return QStringLiteral("unknown option \"%1\"").arg(Dashed(unknown[0]));
  // Every option is known, so the parser found a value missing (an option
  // that takes one came last) or one given to a flag (--json=yes).
  for (const QString& argument : Arguments.mid(1)) {
    // Whatever follows a bare -- is an operand, even if it looks like --json=yes.
    if (argument == u"--") break;
    if (!argument.startsWith(u"--") || !argument.contains(u'=')) continue;
    const QString name = argument.mid(2).section(u'=', 0, 0);
    if (!FValueOptions.contains(name)) return QStringLiteral("option \"%1\" takes no value").arg(Dashed(name));
  }
  // With only the command's name given, there is no last argument to blame.
  const QString last = Arguments.size() > 1 ? Arguments.last() : QString();
  const QString name = last.startsWith(u"--") ? last.mid(2) : last.mid(1);
  if (last.startsWith(u'-') && FValueOptions.contains(name)) return QStringLiteral("option \"%1\" needs a value").arg(last);
  return FParser.errorText();
}

bool TCommandArguments::Parse(int MinOperands, int MaxOperands) {
  if (!FParser.parse(FGiven)) throw TUsageError(ParseErrorText());
  // Help is answered before operands are counted, so it works without them, but an unknown option
  // still fails first. False tells the caller to stop there.
  if (FParser.isSet(QStringLiteral("help"))) {
    StdOut() << FHelp;
    return false;
  }
  FOperands = FParser.positionalArguments();
  const auto count = FOperands.size();
  if (count < MinOperands) throw TUsageError(QStringLiteral("missing argument"));
  // A negative MaxOperands sets no upper limit. Otherwise the index picks the first surplus
  // operand: with a limit of 2, the third.
  if (MaxOperands >= 0 && count > MaxOperands)
    throw TUsageError(QStringLiteral("unexpected argument \"%1\"").arg(FOperands[MaxOperands]));
  return true;
}

QString QuotedPath(const QString& Path) {
  if (std::none_of(Path.begin(), Path.end(), IsControl)) return Path;
  QString quoted(QLatin1Char('"'));
  for (const QChar c : Path) {
    // Backslashes are doubled so that a real backslash followed by n cannot be mistaken for an
    // escaped newline.
    if (c == u'\\' || c == u'"') quoted += QLatin1Char('\\') + c;
    else if (IsControl(c)) quoted += ControlEscape(c);
    else quoted += c;
  }
  return quoted + QLatin1Char('"');
}

uint16_t ParseArchiveNumber(const QString& Text, const TRomImage& Rom, const QString& RomPath) {
  static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
  const std::size_t count = Rom.Archives().size();
  // The pattern refuses a sign, as in +5, which toULongLong would accept. Leading zeros are fine:
  // 007 is archive 7. A number too large for the conversion clears ok and is refused like one past
  // the table.
  bool ok = decimal.match(Text).hasMatch();
  const qulonglong number = ok ? Text.toULongLong(&ok) : 0;
  if (!ok || number >= count) {
    throw TUsageError(QStringLiteral("no archive %1 in \"%2\": it has %3 archives, numbered from 000")
                          .arg(Text, RomPath, QString::number(count)));
  }
  return static_cast<uint16_t>(number);
}
