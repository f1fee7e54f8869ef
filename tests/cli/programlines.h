// The command line run as a process, and its output as text with LF line
// ends: on Windows the program ends its lines with CR LF, as console programs
// do there, and the tests compare the lines.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <initializer_list>

namespace clitest {

inline QString Lines(const QByteArray& Output) {
  QString text = QString::fromUtf8(Output);
#ifdef Q_OS_WIN
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
  return text;
}

struct TRun {
  int Status = -1;
  QString Out, Err;
};

// Runs brimholt-archive with Arguments in Folder; Status -1 when it did not
// end by itself within a minute.
inline TRun RunProgram(const QStringList& Arguments, const QString& Folder,
                       const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(Environment);
  process.setWorkingDirectory(Folder);
  process.start(QStringLiteral(BRIMHOLT_ARCHIVE), Arguments);
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) return {};
  return {process.exitCode(), Lines(process.readAllStandardOutput()), Lines(process.readAllStandardError())};
}

inline QStringList Args(std::initializer_list<const char*> Items) {
  QStringList list;
  for (const char* item : Items) list << QString::fromUtf8(item);
  return list;
}

}  // namespace clitest
