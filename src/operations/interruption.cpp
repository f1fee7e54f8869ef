/*
 * Ends the program on an interrupting signal only after a waiting thread has run the registered
 * steps and unlinked the noted temporaries. One recursive lock guards both registries; clean-up
 * takes it and never gives it back, so an action run under it is either finished or not begun by
 * then. Where the system is not Unix, the registries are kept but no signal runs them.
 */
#include "operations/interruption.h"

#include <QtGlobal>
#include <algorithm>
#include <mutex>
#include <vector>

#ifdef Q_OS_UNIX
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

// A list, since each TCleanupStep keeps an iterator that must survive other insertions and
// erasures.
std::list<std::function<void()>>& Steps() {
  static std::list<std::function<void()>> steps;
  return steps;
}

std::vector<QByteArray>& Temporaries() {
  static std::vector<QByteArray> temporaries;
  return temporaries;
}

#ifdef Q_OS_UNIX

sigset_t InterruptingSignals() {
  sigset_t interrupting;
  sigemptyset(&interrupting);
  sigaddset(&interrupting, SIGINT);
  sigaddset(&interrupting, SIGTERM);
  sigaddset(&interrupting, SIGHUP);
  return interrupting;
}

[[noreturn]] void CleanUpAndEndBy(int Signal) {
  // Held to the end: nothing creates or renames a file once clean-up began.
  RegistryLock().lock();
  // Newest first; a step that throws does not keep the others from running.
  for (auto step = Steps().rbegin(); step != Steps().rend(); ++step) {
    try {
      (*step)();
    } catch (...) {
    }
  }
  for (const QByteArray& temporary : Temporaries()) ::unlink(temporary.constData());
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

#ifdef Q_OS_UNIX

// Must run before other threads start: they inherit the blocked mask, and a thread without it
// could take the signal with its default action.
void HandleInterruptions() {
  const sigset_t interrupting = InterruptingSignals();
  ::pthread_sigmask(SIG_BLOCK, &interrupting, nullptr);
  std::thread([interrupting] {
    int received = 0;
    while (::sigwait(&interrupting, &received) != 0) {
    }
    CleanUpAndEndBy(received);
  }).detach();
}

#else

// Elsewhere the port will add its own handler; until then the signals keep
// their default action.
void HandleInterruptions() {}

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

// Erases one entry only: when Action notes the name again, as after a failed rename, two are held
// and one stays. If Action throws, the name stays noted.
void WithTemporaryForgotten(const QByteArray& Native, const std::function<void()>& Action) {
  const std::lock_guard<std::recursive_mutex> guard(RegistryLock());
  Action();
  auto& temporaries = Temporaries();
  const auto found = std::find(temporaries.begin(), temporaries.end(), Native);
  if (found != temporaries.end()) temporaries.erase(found);
}
