// A program linked to QtCore alone that does nothing: what starting the
// command line cannot do faster than, beside which bench/startup-vs-qtcore.sh
// times `brimholt-archive --version`.
#include <QCoreApplication>
#include <QString>

int main(int argc, char** argv) {
  // What the command line does before it reads its arguments.
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("noop"));
  return 0;
}
