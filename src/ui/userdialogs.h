// The window's only way to ask the user something: the file dialogs and the
// message boxes. The program uses Qt's real dialogs (TQtUserDialogs); tests
// hand the window a scripted implementation instead.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "system/progress.h"

// The filter of a file dialog that shows every file: any file can replace an
// archive, and an image or an archive may have any name.
inline const QString AllFilesFilter = QStringLiteral("All Files (*)");

enum class TMessageIcon { Information, Question, Warning };
// YesNoDefaultNo: Yes and No with No as the default button, for a question
// whose Yes loses something. SaveDiscardCancel: Save (the default), Discard
// and Cancel, for changes about to be lost; a box closed otherwise is Cancel.
enum class TMessageButtons { Ok, YesNo, YesNoDefaultNo, SaveDiscardCancel };
enum class TMessageAnswer { Ok, Yes, No, Save, Discard, Cancel };

class IUserDialogs {
 public:
  virtual ~IUserDialogs() = default;

  // Each file dialog starts with FileName as its file name and, when the user
  // confirms, leaves the full path chosen in it and returns true. A cancelled
  // dialog returns false and leaves FileName as it was. A name without a
  // folder starts in the folder of the file last chosen in the open or the
  // save dialog (the working folder before any was chosen). Filters are the
  // name filters offered, "Description (*.ext ...)", the first one chosen at
  // the start; without them only AllFilesFilter. A name confirmed in the save
  // dialog without an extension gets the extension of the filter chosen, when
  // that filter has one; a typed extension stays as it is.
  virtual bool ExecuteOpen(QString& FileName, const QStringList& Filters) = 0;  // the file need not exist
  virtual bool ExecuteSave(QString& FileName, const QStringList& Filters) = 0;  // an existing file is overwritten without asking
  bool ExecuteOpen(QString& FileName) { return ExecuteOpen(FileName, {AllFilesFilter}); }
  bool ExecuteSave(QString& FileName) { return ExecuteSave(FileName, {AllFilesFilter}); }
  // The folder dialog starts in FolderName; what it returns is the folder chosen.
  virtual bool ExecuteSelectDir(QString& FolderName) = 0;

  // A modal message box; returns the button chosen.
  virtual TMessageAnswer ShowMessage(const QString& Text, const QString& Caption,
                                     TMessageIcon Icon, TMessageButtons Buttons) = 0;

  // A modal box that asks for one of Items, Default chosen at the start;
  // returns the index chosen, nothing when the user cancelled.
  virtual std::optional<int> ChooseItem(const QString& Text, const QString& Caption, const QStringList& Items,
                                        int Default) = 0;

  // The application's error box for a command that failed. Returns true when
  // the user chose to end the program, false to go on.
  virtual bool ShowErrorEndsProgram(const QString& Text) = 0;

  // The progress of work that may take a while, labelled Text, for as long
  // as the object lives. The work's first call of Continue starts nothing
  // visible: only work still going after ProgressDelay shows a window-modal
  // progress dialog with Cancel, which keeps the window drawn from then on.
  // Continue answers false once the user chose Cancel.
  virtual std::unique_ptr<IProgress> StartProgress(const QString& Text) = 0;
};
