// The command line's output as text with LF line ends: on Windows the
// program ends its lines with CR LF, as console programs do there, and the
// tests compare the lines.
#pragma once

#include <QByteArray>
#include <QString>

namespace clitest {

inline QString Lines(const QByteArray& Output) {
  QString text = QString::fromUtf8(Output);
#ifdef Q_OS_WIN
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
  return text;
}

}  // namespace clitest
