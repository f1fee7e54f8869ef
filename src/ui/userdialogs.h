// The window's only way to ask the user something: the file dialogs and the
// message boxes. The program uses Qt's real dialogs (TQtUserDialogs); tests
// hand the window a scripted implementation instead.
#pragma once

#include <QString>

enum class TMessageIcon { Information, Question, Warning };
enum class TMessageButtons { Ok, YesNo };
enum class TMessageAnswer { Ok, Yes, No };

class IUserDialogs {
 public:
  virtual ~IUserDialogs() = default;

  // Each file dialog starts with FileName as its file name and, when the user
  // confirms, leaves the full path chosen in it and returns true. A cancelled
  // dialog returns false and leaves FileName as it was. A name without a
  // folder starts in the folder of the file last chosen in the open or the
  // save dialog (the working folder before any was chosen).
  virtual bool ExecuteOpen(QString& FileName) = 0;       // the chosen file need not exist
  virtual bool ExecuteSave(QString& FileName) = 0;       // an existing file is overwritten without asking
  // The folder dialog starts in FolderName; what it returns is the folder chosen.
  virtual bool ExecuteSelectDir(QString& FolderName) = 0;

  // A modal message box; returns the button chosen.
  virtual TMessageAnswer ShowMessage(const QString& Text, const QString& Caption,
                                     TMessageIcon Icon, TMessageButtons Buttons) = 0;

  // The application's error box for a command that failed. Returns true when
  // the user chose to end the program, false to go on.
  virtual bool ShowErrorEndsProgram(const QString& Text) = 0;
};
