/*
 * Wraps IUserDialogs::ShowMessage into a report, a refusal and a question, each with its fixed
 * caption.
 */
#include "ui/messages.h"

const QString InformationCaption = QStringLiteral("Information");
const QString RefusalCaption = QStringLiteral("Warning");
// Starts with a space because Refuse appends it directly to the text.
const QString NothingChanged = QStringLiteral(" Nothing was changed.");
const QString ConfirmCaption = QStringLiteral("Confirm");

QString NotAnImageText(const QString& Path, const QString& Reason) {
  // Both arguments are filled in one call, so a "%2" inside the path is not replaced.
  return QStringLiteral("The file \"%1\" does not look like a Brimholt ROM image: %2.").arg(Path, Reason);
}

void Report(IUserDialogs& Dialogs, const QString& Text, TMessageIcon Icon) {
  Dialogs.ShowMessage(Text, InformationCaption, Icon, TMessageButtons::Ok);
}

bool Refuse(IUserDialogs& Dialogs, const QString& Text) {
  Dialogs.ShowMessage(Text + NothingChanged, RefusalCaption, TMessageIcon::Warning, TMessageButtons::Ok);
  return false;
}

bool Confirm(IUserDialogs& Dialogs, const QString& Question, TMessageIcon Icon, TMessageButtons Buttons) {
  // Any answer other than Yes counts as a refusal.
  return Dialogs.ShowMessage(Question, ConfirmCaption, Icon, Buttons) == TMessageAnswer::Yes;
}
