// Start-up of the window: the application, its one window, the event loop,
// and a ROM named on the command line opened as Open ROM opens it.
#include <QApplication>
#include <QCommandLineParser>

#include "app/version.h"
#include "system/interruption.h"
#include "system/platformfiles.h"
#include "ui/appicon.h"
#include "ui/apptitle.h"
#include "ui/qtuserdialogs.h"
#include "ui/umain.h"

namespace {

void DescribeArguments(QCommandLineParser& Parser) {
  Parser.setApplicationDescription(
      QStringLiteral("Lists, extracts and replaces the archives of a Brimholt ROM image."));
  Parser.addHelpOption();
  Parser.addVersionOption();
  Parser.addPositionalArgument(QStringLiteral("ROM"), QStringLiteral("the ROM image to open"),
                               QStringLiteral("[ROM]"));
}

// --help and --version are answered before the window system is reached, so
// that they work without a display too.
void AnswerHelpAndVersion(int argc, char* argv[]) {
  const QCoreApplication application(argc, argv);
  QCommandLineParser parser;
  DescribeArguments(parser);
  parser.parse(QCoreApplication::arguments());
  if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
      parser.isSet(QStringLiteral("version")))
    parser.process(application);
}

}  // namespace

int main(int argc, char* argv[]) {
  // First, before any thread exists: an interrupted window (a kill, a
  // logout) removes its temporary files and writes the manifest of an
  // extraction's whole files before it ends, as the command line does.
  TakeClosedStandardDescriptors();
  HandleInterruptions();
  QCoreApplication::setApplicationName(QString::fromUtf8(ApplicationTitle));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(ProgramVersion));
  AnswerHelpAndVersion(argc, argv);

  QApplication app(argc, argv);  // takes Qt's own options away
  // The installed desktop entry's id: window systems match the window to its icon by it.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(ApplicationId));
  // X11 taskbars show the window's own icon (_NET_WM_ICON), not the entry's.
  QApplication::setWindowIcon(ApplicationIcon());
  QCommandLineParser parser;
  DescribeArguments(parser);
  parser.process(app);
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) parser.showHelp(2);

  TQtUserDialogs dialogs;
  TfrmMain frmMain(dialogs);
  dialogs.SetParent(&frmMain);
  frmMain.show();
  if (!files.isEmpty()) frmMain.OpenNamedRom(files.constFirst());
  return QApplication::exec();
}
