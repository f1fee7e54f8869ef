#include "cli/cliio.h"

#include <QRegularExpression>
#include <cstdio>

#include "cli/commandline.h"

QTextStream& StdOut() {
  static QTextStream out(stdout);
  return out;
}

QTextStream& StdErr() {
  static QTextStream err(stderr);
  return err;
}

void PrintProblem(const QString& Text) {
  StdErr() << ProgramName << ": " << Text << Qt::endl;
}

void PrintWarning(const QString& Text) { PrintProblem(QStringLiteral("warning: ") + Text); }

TCommandArguments::TCommandArguments(QString Usage) : FUsage(std::move(Usage)) {
  FParser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
}

void TCommandArguments::AddFlag(const QStringList& Names) { FParser.addOption(QCommandLineOption(Names)); }

void TCommandArguments::AddValueOption(const QStringList& Names, const QString& ValueName) {
  FParser.addOption(QCommandLineOption(Names, QString(), ValueName));
}

bool TCommandArguments::Parse(const QStringList& Arguments, int MinOperands, int MaxOperands) {
  if (!FParser.parse(Arguments)) throw TUsageError(FParser.errorText());
  if (FParser.isSet(QStringLiteral("help"))) {
    StdOut() << FUsage;
    return false;
  }
  FOperands = FParser.positionalArguments();
  const auto count = FOperands.size();
  if (count < MinOperands) throw TUsageError(QStringLiteral("missing argument"));
  if (MaxOperands >= 0 && count > MaxOperands)
    throw TUsageError(QStringLiteral("unexpected argument \"%1\"").arg(FOperands[MaxOperands]));
  return true;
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
