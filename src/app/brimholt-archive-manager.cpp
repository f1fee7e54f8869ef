// Start-up of the window: the application, its one window, the event loop,
// and a ROM named on the command line opened as Open ROM opens it.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

// The options QApplication takes for itself (and the X11 platform's), some
// with a value: with one of them given, the arguments are checked once
// QApplication has taken them away.
bool NamesQtOption(const QString& Argument) {
  static const QStringList options{
      QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
      QStringLiteral("plugin"), QStringLiteral("qmljsdebugger"), QStringLiteral("qwindowgeometry"),
      QStringLiteral("qwindowicon"), QStringLiteral("qwindowtitle"), QStringLiteral("reverse"),
      QStringLiteral("session"), QStringLiteral("display"), QStringLiteral("geometry"), QStringLiteral("style"),
      QStringLiteral("stylesheet"), QStringLiteral("widgetcount"), QStringLiteral("name"), QStringLiteral("title"),
      QStringLiteral("visual"), QStringLiteral("ncols"), QStringLiteral("cmap"), QStringLiteral("nograb"),
      QStringLiteral("dograb")};
  if (!Argument.startsWith(u'-')) return false;
  const QString name = Argument.mid(Argument.startsWith(QStringLiteral("--")) ? 2 : 1).section(u'=', 0, 0);
  return options.contains(name);
}

// A usage error: its message and where the help is, on standard error, and
// exit status 2, as the command line's.
[[noreturn]] void UsageError(const QString& Message) {
  const QString program = QFileInfo(QCoreApplication::arguments().value(0)).completeBaseName();
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", qPrintable(program), qPrintable(Message), qPrintable(program));
  std::exit(2);
}

// --help, --version and a usage error are answered before the window system
// is reached, so that they work without a display too.
void AnswerBeforeTheWindowSystem(int argc, char* argv[]) {
  const QCoreApplication application(argc, argv);
  QCommandLineParser parser;
  DescribeArguments(parser);
  const QStringList arguments = QCoreApplication::arguments();
  const bool qtOptions = std::any_of(arguments.begin() + 1, arguments.end(), NamesQtOption);
  const bool parsed = parser.parse(arguments);
  if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
      parser.isSet(QStringLiteral("version")))
    parser.process(application);
  if (qtOptions) return;
  if (!parsed) UsageError(parser.errorText());
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) UsageError(QStringLiteral("unexpected argument \"%1\": one ROM is opened at a time").arg(files[1]));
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
  AnswerBeforeTheWindowSystem(argc, argv);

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
