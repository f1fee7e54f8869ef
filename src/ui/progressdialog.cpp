/*
 * Reports progress to the user and carries Cancel back to the work, which calls Continue
 * repeatedly and should stop when it returns false. The first call after the delay makes the
 * dialog through Show.
 */
#include "ui/progressdialog.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QProgressDialog>
#include <algorithm>
#include <limits>

#include "ui/apptitle.h"

namespace {

// A bar counts in int: 3000000000 becomes 2147483647, and a negative value 0.
int ClampedToInt(int64_t Value) {
  return static_cast<int>(std::clamp<int64_t>(Value, 0, std::numeric_limits<int>::max()));
}

}  // namespace

TDelayedProgressDialog::TDelayedProgressDialog(QWidget* Parent, QString Text, std::chrono::milliseconds Delay)
    : FParent(Parent), FText(std::move(Text)), FDelay(Delay) {
  FClock.start();
}

TDelayedProgressDialog::~TDelayedProgressDialog() {
  // Undoes the cursor Show pushed; without a dialog none was pushed.
  if (FDialog) QGuiApplication::restoreOverrideCursor();
}

void TDelayedProgressDialog::Show() {
  FDialog = std::make_unique<QProgressDialog>(FText, QStringLiteral("Cancel"), 0, 0, FParent);
  FDialog->setWindowTitle(QString::fromUtf8(ApplicationTitle));
  FDialog->setWindowModality(Qt::WindowModal);
  FDialog->setMinimumDuration(0);  // the delay has passed already
  // Reaching the maximum must neither reset nor hide the dialog, as more calls may follow.
  FDialog->setAutoReset(false);
  FDialog->setAutoClose(false);
  FDialog->show();
  // Over the busy cursor of the command: the dialog can be clicked.
  QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
}

bool TDelayedProgressDialog::Continue(int64_t Done, int64_t Total) {
  if (!FDialog) {
    if (std::chrono::milliseconds(FClock.elapsed()) < FDelay) return true;
    Show();
  }
  FDialog->setMaximum(ClampedToInt(Total));
  FDialog->setValue(ClampedToInt(std::min(Done, Total)));
  // Lets a waiting click on Cancel arrive before wasCanceled is read.
  QCoreApplication::processEvents();
  return !FDialog->wasCanceled();
}
