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

// Whether a run ended as wine now and then ends a program it failed to
// start: at once, without a line of output, not started, crashed or with a
// status of the system's (the program's own are small numbers).
inline bool NeverRan(const QProcess& Process, const TRun& Run) {
#ifdef Q_OS_WIN
  const bool systemEnd = Process.error() == QProcess::FailedToStart || Process.exitStatus() != QProcess::NormalExit ||
                         static_cast<unsigned>(Process.exitCode()) > 0xFFu;
  return systemEnd && Run.Out.isEmpty() && Run.Err.isEmpty();
#else
  Q_UNUSED(Process);
  Q_UNUSED(Run);
  return false;
#endif
}

// Runs brimholt-archive with Arguments in Folder; Status -1 when it did not
// end by itself within a minute. A start that never ran is tried again, up to
// twice, so that the tests under wine check the program and not wine.
inline TRun RunProgram(const QStringList& Arguments, const QString& Folder,
                       const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment()) {
  constexpr int attempts = 3;
  for (int attempt = 1;; ++attempt) {
    QProcess process;
    process.setProcessEnvironment(Environment);
    process.setWorkingDirectory(Folder);
    process.start(QStringLiteral(BRIMHOLT_ARCHIVE), Arguments);
    const bool ended = process.waitForFinished(60000);
    TRun run;
    run.Out = Lines(process.readAllStandardOutput());
    run.Err = Lines(process.readAllStandardError());
    if (ended && process.exitStatus() == QProcess::NormalExit) run.Status = process.exitCode();
    if (!ended || attempt == attempts || !NeverRan(process, run)) return ended && run.Status != -1 ? run : TRun{};
  }
}

inline QStringList Args(std::initializer_list<const char*> Items) {
  QStringList list;
  for (const char* item : Items) list << QString::fromUtf8(item);
  return list;
}

}  // namespace clitest
