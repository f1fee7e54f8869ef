#include "system/interruption.h"

#include <QtGlobal>
#include <algorithm>
#include <mutex>
#include <vector>

#include "system/platformfiles.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>
#endif

namespace {

// Recursive: a clean-up step that writes a file notes its temporary too.
std::recursive_mutex& RegistryLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::list<std::function<void()>>& Steps() {
  static std::list<std::function<void()>> steps;
  return steps;
}

std::vector<QByteArray>& Temporaries() {
  static std::vector<QByteArray> temporaries;
  return temporaries;
}

// Runs the clean-up steps, then removes every temporary still noted. The
// lock stays held to the end: nothing creates or renames a file once the
// clean-up began, and the program ends right after.
void CleanUp() {
  RegistryLock().lock();
  for (auto step = Steps().rbegin(); step != Steps().rend(); ++step) {
    try {
      (*step)();
    } catch (...) {
    }
  }
  for (const QByteArray& temporary : Temporaries()) RemoveFile(temporary);
}

#ifdef Q_OS_WIN

// What cmd reports for a program ended by Ctrl-C.
constexpr UINT EndedByControlC = 0xC000013A;

// The system calls it on a thread of its own, as the POSIX form's waiting
// thread, so the clean-up takes the same lock as any other thread. Ctrl-C,
// Ctrl-Break and a closed console window end the program cleaned up.
BOOL WINAPI CleanUpAndEnd(DWORD Event) {
  if (Event != CTRL_C_EVENT && Event != CTRL_BREAK_EVENT && Event != CTRL_CLOSE_EVENT) return FALSE;
  CleanUp();
  ::ExitProcess(EndedByControlC);
}

#else

// Whether SIGPIPE is among them: not when the program was started with it
// ignored, which it then stays (a write to a closed pipe only fails).
bool PipeSignalHandled = false;

sigset_t InterruptingSignals() {
  sigset_t interrupting;
  sigemptyset(&interrupting);
  sigaddset(&interrupting, SIGINT);
  sigaddset(&interrupting, SIGTERM);
  sigaddset(&interrupting, SIGHUP);
  if (PipeSignalHandled) sigaddset(&interrupting, SIGPIPE);
  return interrupting;
}

[[noreturn]] void CleanUpAndEndBy(int Signal) {
  CleanUp();
  ::signal(Signal, SIG_DFL);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, Signal);
  ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(Signal);
  ::_exit(128 + Signal);  // only if the default action did not end the program
}

#endif

}  // namespace

#ifdef Q_OS_WIN

void HandleInterruptions() { ::SetConsoleCtrlHandler(CleanUpAndEnd, TRUE); }

void EndIfPipeBroken() {}

#else

void EndIfPipeBroken() {
  if (!PipeSignalHandled) return;
  // Blocked, the signal of a write to a closed pipe waits for the thread
  // that wrote; the write failed with EPIPE.
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) CleanUpAndEndBy(SIGPIPE);
}

void HandleInterruptions() {
  struct sigaction pipe {};
  PipeSignalHandled = ::sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler != SIG_IGN;
  const sigset_t interrupting = InterruptingSignals();
  ::pthread_sigmask(SIG_BLOCK, &interrupting, nullptr);
  std::thread([interrupting] {
    int received = 0;
    while (::sigwait(&interrupting, &received) != 0) {
    }
    CleanUpAndEndBy(received);
  }).detach();
}

#endif

TCleanupStep::TCleanupStep(std::function<void()> Step) {
  const std::lock_guard<std::recursive_mutex> guard(RegistryLock());
  FEntry = Steps().insert(Steps().end(), std::move(Step));
}

TCleanupStep::~TCleanupStep() {
  const std::lock_guard<std::recursive_mutex> guard(RegistryLock());
  Steps().erase(FEntry);
}

void WithCleanupHeldOff(const std::function<void()>& Action) {
  const std::lock_guard<std::recursive_mutex> guard(RegistryLock());
  Action();
}

void WithTemporaryNoted(const QByteArray& Native, const std::function<void()>& Action) {
  const std::lock_guard<std::recursive_mutex> guard(RegistryLock());
  Temporaries().push_back(Native);
  Action();
}

void WithTemporaryForgotten(const QByteArray& Native, const std::function<void()>& Action) {
  const std::lock_guard<std::recursive_mutex> guard(RegistryLock());
  Action();
  auto& temporaries = Temporaries();
  const auto found = std::find(temporaries.begin(), temporaries.end(), Native);
  if (found != temporaries.end()) temporaries.erase(found);
}
