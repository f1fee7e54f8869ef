// Start-up of the window: the application, its one window, the event loop,
// and a ROM named on the command line opened as Open ROM opens it.
#include <QApplication>
#include <QCommandLineParser>

#include "app/version.h"
#include "ui/apptitle.h"
#include "ui/qtuserdialogs.h"
#include "ui/umain.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(ApplicationTitle));
  QApplication::setApplicationVersion(QString::fromLatin1(ProgramVersion));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Lists, extracts and replaces the archives of a Brimholt ROM image."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("ROM"), QStringLiteral("the ROM image to open"), QStringLiteral("[ROM]"));
  parser.process(app);  // --help and --version end the program here
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    parser.showHelp(2);
  }

  TQtUserDialogs dialogs;
  TfrmMain frmMain(dialogs);
  dialogs.SetParent(&frmMain);
  frmMain.show();
  if (!files.isEmpty()) frmMain.OpenRomAtStart(files.constFirst());
  return QApplication::exec();
}
