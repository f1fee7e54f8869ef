// Start-up: the application, its one window, the event loop.
#include <QApplication>

#include "ui/apptitle.h"
#include "ui/qtuserdialogs.h"
#include "ui/umain.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(ApplicationTitle));

  TQtUserDialogs dialogs;
  TfrmMain frmMain(dialogs);
  dialogs.SetParent(&frmMain);
  frmMain.show();
  return QApplication::exec();
}
