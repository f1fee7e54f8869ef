#include "system/interruption.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "system/platformfiles.h"

namespace {

// The clean-up takes this lock alone; everything it must never see half
// done (a temporary file created and noted, a file renamed and noted, an
// extracted file put in place and listed) holds it shared, so that threads
// that write files do not wait for one another, only the clean-up for them.
std::shared_mutex& CleanupLock() {
  static std::shared_mutex lock;
  return lock;
}

// Taken by the clean-up before all else and held to the end of the program.
std::mutex& EndLock() {
  static std::mutex lock;
  return lock;
}

// Set once the clean-up holds EndLock: nothing holds the clean-up lock
// shared from then on, so the clean-up never waits behind a stream of
// writers.
std::atomic<bool>& CleanupBegan() {
  static std::atomic<bool> began{false};
  return began;
}

// How deeply this thread holds the lock (a step inside a step holds it once);
// the thread that cleans up counts as holding it throughout.
thread_local int HeldOnThisThread = 0;

// Holds the clean-up off for as long as it lives.
class THeldOff {
 public:
  THeldOff() {
    if (HeldOnThisThread++ > 0) return;
    // The clean-up holds EndLock to the end of the program: this waits for that.
    if (CleanupBegan().load()) EndLock().lock();
    CleanupLock().lock_shared();
  }
  THeldOff(const THeldOff&) = delete;
  THeldOff& operator=(const THeldOff&) = delete;
  ~THeldOff() {
    if (--HeldOnThisThread == 0) CleanupLock().unlock_shared();
  }
};

// Guards the lists below among the threads that hold the clean-up off.
std::mutex& ListLock() {
  static std::mutex lock;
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
  // A second clean-up (a signal while a reader gone away is cleaned up
  // after) waits here for the program to end.
  EndLock().lock();
  CleanupBegan().store(true);
  // A thread that holds the clean-up off itself (a reader gone away, noticed
  // while it wrote) cannot wait for itself.
  if (HeldOnThisThread == 0) CleanupLock().lock();
  ++HeldOnThisThread;
  for (auto step = Steps().rbegin(); step != Steps().rend(); ++step) {
    try {
      (*step)();
    } catch (...) {
    }
  }
  const std::lock_guard<std::mutex> guard(ListLock());
  for (const QByteArray& temporary : Temporaries()) RemoveFile(temporary);
}

}  // namespace

void HandleInterruptions() { HandleInterruptionsWith(CleanUp); }

void EndIfPipeBroken() { EndIfPipeBrokenWith(CleanUp); }

TCleanupStep::TCleanupStep(std::function<void()> Step) {
  const THeldOff heldOff;
  const std::lock_guard<std::mutex> guard(ListLock());
  FEntry = Steps().insert(Steps().end(), std::move(Step));
}

TCleanupStep::~TCleanupStep() {
  const THeldOff heldOff;
  const std::lock_guard<std::mutex> guard(ListLock());
  Steps().erase(FEntry);
}

void WithCleanupHeldOff(const std::function<void()>& Action) {
  const THeldOff heldOff;
  Action();
}

void WithTemporaryNoted(const QByteArray& Native, const std::function<void()>& Action) {
  const THeldOff heldOff;
  {
    const std::lock_guard<std::mutex> guard(ListLock());
    Temporaries().push_back(Native);
  }
  Action();
}

void WithTemporaryForgotten(const QByteArray& Native, const std::function<void()>& Action) {
  const THeldOff heldOff;
  Action();
  const std::lock_guard<std::mutex> guard(ListLock());
  auto& temporaries = Temporaries();
  const auto found = std::find(temporaries.begin(), temporaries.end(), Native);
  if (found != temporaries.end()) temporaries.erase(found);
}
