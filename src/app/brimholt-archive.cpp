// Start-up of the command line: no window, no display; QtCore alone.
#include <QCoreApplication>
#include <cstdio>

#include "app/version.h"
#include "cli/commandline.h"

int main(int argc, char* argv[]) {
  PrepareCommandLine();
  if (const std::optional<int> refused = RefuseArgumentsNotUtf8(argc, argv)) return *refused;
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QString::fromLatin1(ProgramName));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(ProgramVersion));
  return RunCommandLine(QCoreApplication::arguments());
}
