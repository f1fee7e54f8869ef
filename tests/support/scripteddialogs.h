// Stands in for the user: answers each dialog and message box from a script
// and records what the window asked.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/userdialogs.h"

struct TMessageCall {
  QString Text;
  QString Caption;
  TMessageIcon Icon;
  TMessageButtons Buttons;
};

class TScriptedDialogs final : public IUserDialogs {
 public:
  // Answers for the file dialogs: a path confirms, std::nullopt cancels.
  // A dialog shown with no answer left counts as cancelled. The paths are
  // full ones, so the folder a real dialog starts in plays no part here (the
  // tests of TQtUserDialogs cover it).
  std::deque<std::optional<QString>> OpenAnswers, SaveAnswers, DirAnswers;
  // Answers for the message boxes; with none left, Ok (or No for a question,
  // Cancel for Save / Discard / Cancel).
  std::deque<TMessageAnswer> MessageAnswers;
  // Answers for the choice boxes: an index, or std::nullopt to cancel; with
  // none left, the default.
  std::deque<std::optional<int>> ChoiceAnswers;
  // Answers for the error box: true ends the program. With none left, go on.
  std::deque<bool> ErrorAnswers;

  // What the window proposed to each dialog, the filters each file dialog
  // offered, and every box it showed.
  std::vector<QString> OpenProposals, SaveProposals, DirProposals;
  std::vector<QStringList> OpenFilters, SaveFilters;
  std::vector<TMessageCall> Messages;
  std::vector<QStringList> Choices;  // the items of every choice box shown
  std::vector<QString> Errors;

  // The progress of long work: the label of each piece of work, and every
  // step it reported (Done, Total), in order. Continue answers false from
  // its call number CancelAtStep on (counted from 0 over all the work, as if
  // the progress dialog had appeared and Cancel was clicked then); without
  // it the work goes on. No clock plays a part.
  std::vector<QString> ProgressTexts;
  std::vector<std::pair<int64_t, int64_t>> ProgressSteps;
  std::optional<std::size_t> CancelAtStep;
  // When set, makes the progress instead (a real dialog, for the tests of
  // the dialog itself); the label is still noted.
  std::function<std::unique_ptr<IProgress>(const QString& Text)> MakeProgress;

  // Runs once the open dialog has been answered, before the window reads
  // the file: to make the file vanish in between.
  std::function<void()> AfterOpenAnswer;

  using IUserDialogs::ExecuteOpen;
  using IUserDialogs::ExecuteSave;
  bool ExecuteOpen(QString& FileName, const QStringList& Filters) override {
    OpenFilters.push_back(Filters);
    const bool confirmed = Answer(OpenAnswers, OpenProposals, FileName);
    if (AfterOpenAnswer) AfterOpenAnswer();
    return confirmed;
  }
  bool ExecuteSave(QString& FileName, const QStringList& Filters) override {
    SaveFilters.push_back(Filters);
    return Answer(SaveAnswers, SaveProposals, FileName);
  }
  bool ExecuteSelectDir(QString& FolderName) override {
    return Answer(DirAnswers, DirProposals, FolderName);
  }

  TMessageAnswer ShowMessage(const QString& Text, const QString& Caption, TMessageIcon Icon,
                             TMessageButtons Buttons) override {
    Messages.push_back({Text, Caption, Icon, Buttons});
    if (MessageAnswers.empty()) {
      if (Buttons == TMessageButtons::SaveDiscardCancel) return TMessageAnswer::Cancel;
      return Buttons == TMessageButtons::Ok ? TMessageAnswer::Ok : TMessageAnswer::No;
    }
    const TMessageAnswer answer = MessageAnswers.front();
    MessageAnswers.pop_front();
    return answer;
  }

  std::optional<int> ChooseItem(const QString&, const QString&, const QStringList& Items, int Default) override {
    Choices.push_back(Items);
    if (ChoiceAnswers.empty()) return Default;
    const std::optional<int> answer = ChoiceAnswers.front();
    ChoiceAnswers.pop_front();
    return answer;
  }

  bool ShowErrorEndsProgram(const QString& Text) override {
    Errors.push_back(Text);
    if (ErrorAnswers.empty()) return false;
    const bool ends = ErrorAnswers.front();
    ErrorAnswers.pop_front();
    return ends;
  }

  std::unique_ptr<IProgress> StartProgress(const QString& Text) override {
    ProgressTexts.push_back(Text);
    if (MakeProgress) return MakeProgress(Text);
    return std::make_unique<TScriptedProgress>(*this);
  }

  bool AskedNothing() const {
    return OpenProposals.empty() && SaveProposals.empty() && DirProposals.empty() &&
           Messages.empty() && Errors.empty() && Choices.empty();
  }

 private:
  class TScriptedProgress final : public IProgress {
   public:
    explicit TScriptedProgress(TScriptedDialogs& Owner) : FOwner(Owner) {}
    bool Continue(int64_t Done, int64_t Total) override {
      FOwner.ProgressSteps.emplace_back(Done, Total);
      return !FOwner.CancelAtStep || FOwner.ProgressSteps.size() <= *FOwner.CancelAtStep;
    }

   private:
    TScriptedDialogs& FOwner;
  };

  static bool Answer(std::deque<std::optional<QString>>& Answers, std::vector<QString>& Proposals,
                     QString& FileName) {
    Proposals.push_back(FileName);
    if (Answers.empty()) return false;
    const std::optional<QString> answer = Answers.front();
    Answers.pop_front();
    if (!answer) return false;
    FileName = *answer;
    return true;
  }
};
