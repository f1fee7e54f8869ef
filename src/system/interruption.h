// What a run does when it is interrupted (Ctrl-C, a kill, a closed
// terminal, a reader of its output gone away): it runs the clean-up steps
// that were registered (the newest first), removes every temporary file the
// file store still has open, and then ends by the same signal with its
// default action, so that a shell or make sees the program killed by it.
//
// Nothing of this runs in a signal handler: the signals are blocked and one
// thread waits for them, so a step may write files like any other code. The
// file store creates, renames and removes its temporary files under the same
// lock that the clean-up takes, so a file is either in place whole or its
// temporary is removed, never half of either.
//
// On Windows the console's handler does the same for Ctrl-C, Ctrl-Break and
// a closed console window, on the thread the system starts for it, and the
// program then ends with the status of a program stopped by Ctrl-C.
#pragma once

#include <QByteArray>
#include <functional>
#include <list>

// Blocks the interrupting signals and starts the thread that waits for
// them. Called once, first thing in main, before any other thread exists
// (every thread started later inherits the blocked signals). Without it,
// the signals end the program at once, as they do by default.
void HandleInterruptions();

// Called after a write failed. When the failure was a reader gone away (a
// closed pipe, whose SIGPIPE waits blocked for the thread that wrote), runs
// the clean-up and ends the program by SIGPIPE, as the signal would have. A
// program started with SIGPIPE ignored (and Windows) sees only the write
// error: this returns, and the caller reports it.
void EndIfPipeBroken();

// A clean-up step for as long as the object lives, such as writing down
// the files an extraction has finished. A step that throws is skipped.
class TCleanupStep {
 public:
  explicit TCleanupStep(std::function<void()> Step);
  TCleanupStep(const TCleanupStep&) = delete;
  TCleanupStep& operator=(const TCleanupStep&) = delete;
  ~TCleanupStep();

 private:
  std::list<std::function<void()>>::iterator FEntry;
};

// Runs Action with the clean-up held off, so that a clean-up step never sees
// half of it: an extraction writes a file and notes it as whole in one step.
void WithCleanupHeldOff(const std::function<void()>& Action);

// The file store's side: Action runs with the clean-up held off, so that
// the temporary file Native is created (or renamed, or removed) and noted as
// such in one step. WithTemporaryNoted notes Native before Action runs;
// WithTemporaryForgotten forgets one noting of it after Action.
void WithTemporaryNoted(const QByteArray& Native, const std::function<void()>& Action);
void WithTemporaryForgotten(const QByteArray& Native, const std::function<void()>& Action);
