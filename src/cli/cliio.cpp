#include "cli/cliio.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

#include "cli/commandline.h"
#include "cli/commandtable.h"
#include "system/platformfiles.h"

QTextStream& StdOut() {
  static QTextStream out(stdout);
  return out;
}

QTextStream& StdErr() {
  static QTextStream err(stderr);
  return err;
}

void WriteStandardOutput(const QByteArray& Bytes) {
  StdOut().flush();
  SetStandardOutputBinary();
  std::fwrite(Bytes.constData(), 1, static_cast<std::size_t>(Bytes.size()), stdout);
}

void PrintProblem(const QString& Text) {
  StdErr() << ProgramName << ": " << Text << Qt::endl;
}

void PrintWarning(const QString& Text) { PrintProblem(QStringLiteral("warning: ") + Text); }

void PrintNote(const QString& Text) { PrintProblem(QStringLiteral("note: ") + Text); }

TCommandArguments::TCommandArguments(const QStringList& Given) : FGiven(Given) {
  FParser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
  const TCommandEntry* command = FindCommand(Given.value(0));
  if (!command) throw std::logic_error("a command missing from the command table");
  FHelp = CommandHelp(*command);
  for (const TOption& option : command->Options) {
    if (option.Value.isEmpty()) {
      FParser.addOption(QCommandLineOption(option.Names));
    } else {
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
    if (argument == u"--") break;
    if (!argument.startsWith(u"--") || !argument.contains(u'=')) continue;
    const QString name = argument.mid(2).section(u'=', 0, 0);
    if (!FValueOptions.contains(name)) return QStringLiteral("option \"%1\" takes no value").arg(Dashed(name));
  }
  const QString last = Arguments.size() > 1 ? Arguments.last() : QString();
  const QString name = last.startsWith(u"--") ? last.mid(2) : last.mid(1);
  if (last.startsWith(u'-') && FValueOptions.contains(name)) return QStringLiteral("option \"%1\" needs a value").arg(last);
  return FParser.errorText();
}

bool TCommandArguments::Parse(int MinOperands, int MaxOperands) {
  if (!FParser.parse(FGiven)) throw TUsageError(ParseErrorText());
  if (FParser.isSet(QStringLiteral("help"))) {
    StdOut() << FHelp;
    return false;
  }
  FOperands = FParser.positionalArguments();
  const auto count = FOperands.size();
  if (count < MinOperands) throw TUsageError(QStringLiteral("missing argument"));
  if (MaxOperands >= 0 && count > MaxOperands)
    throw TUsageError(QStringLiteral("unexpected argument \"%1\"").arg(FOperands[MaxOperands]));
  return true;
}

QString QuotedPath(const QString& Path) {
  const auto isControl = [](QChar Char) { return Char.unicode() < 0x20 || Char.unicode() == 0x7F; };
  if (std::none_of(Path.begin(), Path.end(), isControl)) return Path;
  QString quoted(QLatin1Char('"'));
  for (const QChar c : Path) {
    if (c == u'\n') quoted += QStringLiteral("\\n");
    else if (c == u'\t') quoted += QStringLiteral("\\t");
    else if (c == u'\\' || c == u'"') quoted += QLatin1Char('\\') + c;
    else if (isControl(c)) quoted += QStringLiteral("\\%1").arg(c.unicode(), 3, 8, QLatin1Char('0'));
    else quoted += c;
  }
  return quoted + QLatin1Char('"');
}

uint16_t ParseArchiveNumber(const QString& Text, const TRomImage& Rom, const QString& RomPath) {
  static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
  const std::size_t count = Rom.Archives().size();
  bool ok = decimal.match(Text).hasMatch();
  const qulonglong number = ok ? Text.toULongLong(&ok) : 0;
  if (!ok || number >= count) {
    throw TUsageError(QStringLiteral("no archive %1 in \"%2\": it has %3 archives, numbered from 000")
                          .arg(Text, RomPath, QString::number(count)));
  }
  return static_cast<uint16_t>(number);
}
