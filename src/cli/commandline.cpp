#include "cli/commandline.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QStringDecoder>
#include <cstdio>
#include <exception>
#include <new>

#include "cli/cliio.h"
#include "cli/commands.h"
#include "cli/commandtable.h"
#include "system/interruption.h"
#include "system/operationerror.h"
#include "system/platformfiles.h"

namespace {

// A usage error is two lines, what is wrong and where the help is, so that
// the mistake is not lost above a screenful of help. CommandName is empty
// when no command is known yet.
int UsageError(const QString& Message, const QString& CommandName) {
  PrintProblem(Message);
  StdErr() << "Try '" << ProgramName << ' ' << (CommandName.isEmpty() ? QString() : CommandName + u' ') << "--help'.\n";
  StdErr().flush();
  return ExitUsage;
}

// A word where a command's name belongs that names none: a mistake before
// any command is known.
int UnknownCommand(const QString& Word) {
  const QString problem = Word.startsWith(u'-') ? QStringLiteral("unknown option \"%1\"") : QStringLiteral("unknown command \"%1\"");
  return UsageError(problem.arg(Word), QString());
}

// Runs one command, turning what it throws into a message and an exit status.
int RunCommand(const TCommandEntry& Command, const QStringList& Arguments) {
  try {
    const int status = Command.Run(Arguments);
    StdOut().flush();
    return status;
  } catch (const TUsageError& error) {
    StdOut().flush();
    return UsageError(error.Message(), Command.Name);
  } catch (const TOperationError& error) {
    StdOut().flush();
    PrintProblem(error.WithReason(QStringLiteral(": ")));
  } catch (const std::bad_alloc&) {
    StdOut().flush();
    PrintProblem(QStringLiteral("out of memory"));
  } catch (const std::exception& error) {
    StdOut().flush();
    PrintProblem(QString::fromLocal8Bit(error.what()));
  }
  return ExitFailed;
}

}  // namespace

int RunHelp(const QStringList& Arguments) {
  TCommandArguments arguments(Arguments);
  if (!arguments.Parse(0, 1)) return ExitDone;
  if (arguments.Operands().isEmpty()) {
    StdOut() << ProgramHelp();
    return ExitDone;
  }
  const QString& name = arguments.Operands()[0];
  const TCommandEntry* command = FindCommand(name);
  if (!command) return UnknownCommand(name);
  StdOut() << CommandHelp(*command);
  return ExitDone;
}

// A command whose output did not reach standard output (a full disk, a
// closed pipe) failed, whatever it did besides; one whose messages did not
// reach standard error failed too, though it can no longer say so.
int CheckedStatus(int Status) {
  StdOut().flush();
  const bool outFailed = StdOut().status() != QTextStream::Ok || std::fflush(stdout) != 0 || std::ferror(stdout);
  if (outFailed) {
    // A reader gone away: ended by SIGPIPE, as the shell expects.
    EndIfPipeBroken();
    const QString reason = StdOut().device() ? StdOut().device()->errorString() : QString();
    PrintProblem(QStringLiteral("write error on standard output") +
                 (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
  }
  StdErr().flush();
  const bool errFailed = StdErr().status() != QTextStream::Ok || std::fflush(stderr) != 0 || std::ferror(stderr);
  return outFailed || errFailed ? (Status == ExitDone ? ExitFailed : Status) : Status;
}

int RunCommandLineUnchecked(const QStringList& Arguments) {
  const QStringList rest = Arguments.mid(1);
  if (rest.isEmpty()) return UsageError(QStringLiteral("missing command"), QString());
  const QString& first = rest[0];
  if (first == u"--help" || first == u"-h") {
    StdOut() << ProgramHelp();
    StdOut().flush();
    return ExitDone;
  }
  if (first == u"--version" || first == u"-v") {
    StdOut() << ProgramName << ' ' << QCoreApplication::applicationVersion() << '\n';
    StdOut().flush();
    return ExitDone;
  }
  if (const TCommandEntry* command = FindCommand(first)) return RunCommand(*command, rest);
  return UnknownCommand(first);
}

int RunCommandLine(const QStringList& Arguments) { return CheckedStatus(RunCommandLineUnchecked(Arguments)); }

void PrepareCommandLine() {
  TakeClosedStandardDescriptors();
  HandleInterruptions();
}

std::optional<int> RefuseArgumentsNotUtf8(int Count, const char* const* Arguments) {
#ifdef Q_OS_WIN
  // Windows hands a program its arguments as UTF-16, which QCoreApplication
  // reads exactly; argv holds them in the ANSI code page, where any letter
  // beyond ASCII would look like a broken UTF-8 sequence.
  Q_UNUSED(Count);
  Q_UNUSED(Arguments);
#else
  for (int i = 1; i < Count; ++i) {
    const QByteArray bytes(Arguments[i]);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (!decoder.hasError()) continue;
    // Shown with each byte that is not plain ASCII as \xHH, so that the name can be found.
    QString shown;
    for (const char byte : bytes) {
      const auto value = static_cast<unsigned char>(byte);
      shown += value >= 0x20 && value < 0x7F ? QString(QLatin1Char(byte))
                                             : QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
    }
    return CheckedStatus(UsageError(
        QStringLiteral("argument \"%1\" is not valid UTF-8: such a name cannot be kept exactly").arg(shown), QString()));
  }
#endif
  return std::nullopt;
}
