#include "system/progress.h"

#include <chrono>
#include <future>

namespace {

class TNoProgress final : public IProgress {
 public:
  bool Continue(int64_t, int64_t) override { return true; }
};

// Often enough for a window to feel drawn; rare enough to cost nothing.
constexpr std::chrono::milliseconds PollInterval{40};

}  // namespace

IProgress& NoProgress() {
  static TNoProgress none;
  return none;
}

bool RunStepAside(IProgress& Progress, int64_t Done, int64_t Total, const std::function<void()>& Work) {
  if (&Progress == &NoProgress()) {
    Work();
    return true;
  }
  std::future<void> work = std::async(std::launch::async, Work);
  bool goOn = Progress.Continue(Done, Total);
  while (work.wait_for(PollInterval) != std::future_status::ready) {
    if (goOn) goOn = Progress.Continue(Done, Total);
  }
  work.get();  // passes an exception of Work on
  return goOn;
}
