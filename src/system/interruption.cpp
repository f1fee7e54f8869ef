#include "system/interruption.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "system/platformfiles.h"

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

}  // namespace

void HandleInterruptions() { HandleInterruptionsWith(CleanUp); }

void EndIfPipeBroken() { EndIfPipeBrokenWith(CleanUp); }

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
