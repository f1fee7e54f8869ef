// The message boxes every command of the window shows, with their captions:
// the commands call down into these and never into each other.
#pragma once

#include <QString>

#include "ui/userdialogs.h"

// The caption of every report of success.
extern const QString InformationCaption;
// The caption of every refusal, and the sentence that closes it.
extern const QString RefusalCaption;
extern const QString NothingChanged;
// The caption of every Yes/No question.
extern const QString ConfirmCaption;

// "The file "PATH" does not look like a Brimholt ROM image: REASON.", said
// after Open ROM of such a file and as the refusal of the commands that
// would write into it.
QString NotAnImageText(const QString& Path, const QString& Reason);

// A command's closing report: a box with the caption "Information" and OK.
void Report(IUserDialogs& Dialogs, const QString& Text, TMessageIcon Icon = TMessageIcon::Information);

// Tells the user why a change cannot be made, and that nothing changed;
// returns false.
bool Refuse(IUserDialogs& Dialogs, const QString& Text);

// Asks a Yes/No question under the caption "Confirm"; true for Yes.
// YesNoDefaultNo for a question whose Yes loses something.
bool Confirm(IUserDialogs& Dialogs, const QString& Question, TMessageIcon Icon = TMessageIcon::Question,
             TMessageButtons Buttons = TMessageButtons::YesNo);
