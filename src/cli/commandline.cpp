#include "cli/commandline.h"

#include <QCoreApplication>
#include <exception>
#include <new>

#include "cli/cliio.h"
#include "cli/commands.h"
#include "operations/operationerror.h"

namespace {

const QString Usage = QStringLiteral(
    "Usage: brimholt-archive COMMAND [OPTION...] ARGUMENT...\n"
    "Lists, extracts and replaces the archives of a Brimholt ROM image.\n"
    "\n"
    "Commands:\n"
    "  list ROM [--json]                      list the archives\n"
    "  extract ROM [ARCHIVE...] [-o DIR]      write archives (and their unpacked bytes) to files\n"
    "  replace ROM ARCHIVE FILE [--raw | --smallest] (-o OUT | --in-place | --patch PATCH)...\n"
    "                                         put FILE in place of an archive\n"
    "  pack ROM DIR [--smallest] (-o OUT | --in-place | --patch PATCH)...\n"
    "                                         put back every edited file of DIR at once\n"
    "  info ROM [--json]                      tell the image's size, its archives and the room left\n"
    "  diff ROM OTHER [--json]                list the archives two images differ in\n"
    "  dump ROM ARCHIVE [--stored]            print an archive's bytes in hexadecimal and ASCII\n"
    "  render ROM ARCHIVE -o OUT.png [--bpp 1|2|4|8|8l] [--palette ARCHIVE[:OFFSET]] ...\n"
    "                                         draw an archive's bytes as 8x8 tiles\n"
    "\n"
    "ARCHIVE is an archive number as the list shows it (7 or 007).\n"
    "'brimholt-archive COMMAND --help' tells a command's options.\n"
    "Exit status: 0 done, 1 refused or failed, 2 usage error.\n");

struct TCommand {
  const char* Name;
  int (*Run)(const QStringList& Arguments);
  const QString* Usage;
};

const TCommand Commands[] = {
    {"list", RunList, &ListUsage},
    {"extract", RunExtract, &ExtractUsage},
    {"replace", RunReplace, &ReplaceUsage},
    {"pack", RunPack, &PackUsage},
    {"info", RunInfo, &InfoUsage},
    {"diff", RunDiff, &DiffUsage},
    {"dump", RunDump, &DumpUsage},
    {"render", RunRender, &RenderUsage},
};

int UsageError(const QString& Message, const QString& CommandUsage) {
  PrintProblem(Message);
  StdErr() << CommandUsage;
  StdErr().flush();
  return ExitUsage;
}

// Runs one command, turning what it throws into a message and an exit status.
int RunCommand(const TCommand& Command, const QStringList& Arguments) {
  try {
    const int status = Command.Run(Arguments);
    StdOut().flush();
    return status;
  } catch (const TUsageError& error) {
    StdOut().flush();
    return UsageError(error.Message(), *Command.Usage);
  } catch (const TOperationError& error) {
    StdOut().flush();
    PrintProblem(error.Message());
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

int RunCommandLine(const QStringList& Arguments) {
  const QStringList rest = Arguments.mid(1);
  if (rest.isEmpty()) return UsageError(QStringLiteral("missing command"), Usage);
  const QString& first = rest[0];
  if (first == u"--help" || first == u"-h") {
    StdOut() << Usage;
    StdOut().flush();
    return ExitDone;
  }
  if (first == u"--version" || first == u"-v") {
    StdOut() << ProgramName << ' ' << QCoreApplication::applicationVersion() << '\n';
    StdOut().flush();
    return ExitDone;
  }
  for (const TCommand& command : Commands) {
    if (first == QLatin1String(command.Name)) return RunCommand(command, rest);
  }
  return UsageError(QStringLiteral("unknown command \"%1\"").arg(first), Usage);
}
