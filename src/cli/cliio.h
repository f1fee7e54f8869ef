// What every command shares: its exit statuses, its messages on stderr and
// its arguments' parsing.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <cstdint>
#include <stdexcept>

#include "rom/romimage.h"
#include "system/romfile.h"

enum TExitStatus : int { ExitDone = 0, ExitFailed = 1, ExitUsage = 2 };

QTextStream& StdOut();
QTextStream& StdErr();

// The name that stands for standard output where a command takes a file to write.
inline const QString StandardStreamName = QStringLiteral("-");
// Bytes written to standard output as they are, after any text printed
// before them; a failure shows in the command's status (CheckedStatus).
void WriteStandardOutput(const QByteArray& Bytes);

// One line on stderr: the program's name, then Text, its control characters
// (from names: a file name may hold a line break) as C escapes, so that no
// name can forge a line.
void PrintProblem(const QString& Text);
// The same with "warning: " in front.
void PrintWarning(const QString& Text);
// The same with "note: " in front: something worth knowing that is no fault.
void PrintNote(const QString& Text);

// A misused command: ends it with ExitUsage, the message and where its help is.
class TUsageError : public std::runtime_error {
 public:
  explicit TUsageError(const QString& Message) : std::runtime_error(Message.toStdString()), FMessage(Message) {}
  const QString& Message() const { return FMessage; }

 private:
  QString FMessage;
};

// A command's options and operands, parsed in the conventions of
// QCommandLineParser: options before or after operands, `--` ends options.
// The options are those of the command's entry in the command table.
class TCommandArguments {
 public:
  // Given: the command's arguments, its own name (a name of the table) first.
  explicit TCommandArguments(const QStringList& Given);

  // Parses the arguments. Returns false when --help was asked for: the
  // command's help is then printed and the command is done. Throws
  // TUsageError for an unknown option or an operand count outside
  // [MinOperands, MaxOperands] (MaxOperands < 0: no upper bound).
  bool Parse(int MinOperands, int MaxOperands);

  const QStringList& Operands() const { return FOperands; }
  bool IsSet(const QString& Name) const { return FParser.isSet(Name); }
  QStringList Values(const QString& Name) const { return FParser.values(Name); }
  // -q, --quiet: the command prints nothing but warnings and errors.
  bool Quiet() const;
  THeaderDetection HeaderDetection() const;

 private:
  // The parser's complaint in the words of the command line's other usage errors.
  QString ParseErrorText() const;

  QCommandLineParser FParser;
  QStringList FGiven;
  QString FHelp;
  QStringList FValueOptions;  // the names of every option that takes a value
  QStringList FOperands;
};

// Path as printed in a list for a terminal: as it is, unless it holds a
// control character (a byte below 0x20, or 0x7F), which could move the cursor
// or split the line. Then it is put in double quotes with C escapes: \n, \t,
// \\, \" and \ooo (three octal digits) for the other control characters.
QString QuotedPath(const QString& Path);

// Text with every control character (below 0x20, or 0x7F) as a C escape:
// \n, \t, \ooo. For names inside a message's own double quotes.
QString EscapedControls(const QString& Text);

// Flushes the standard output and checks that it took every byte. When it
// did not: a reader gone away ends the program (EndIfPipeBroken), any other
// failure throws TOperationError naming it, once (the stream's error is
// cleared, so that the end of the run does not tell it again).
void CheckStandardOutput();

// Prints a command's report once its outputs (Written, the files as the
// user named them) are in place. Returns ExitDone, or ExitFailed with a
// message naming the outputs when the report could not be printed.
int PrintReport(const QString& Report, const QStringList& Written);

// The archive number Text names ("7" or "007"). Throws TUsageError when it is
// not a decimal number or names no archive of Rom.
uint16_t ParseArchiveNumber(const QString& Text, const TRomImage& Rom, const QString& RomPath);
