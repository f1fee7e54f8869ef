// How a long operation tells its caller how far it got and learns whether
// to stop. The operation calls Continue before each step it may stop in
// front of; an operation that stops there undoes nothing it finished, and
// says in its outcome that it stopped. The command line passes NoProgress.
#pragma once

#include <cstdint>
#include <functional>

class IProgress {
 public:
  virtual ~IProgress() = default;
  // Done of Total steps are finished (Total 0: how far the work got is not
  // known). Returns false when the work is to stop before the next step.
  virtual bool Continue(int64_t Done, int64_t Total) = 0;
};

// Goes on to the end, telling no one.
IProgress& NoProgress();

// The steps of one part of a larger piece of work, reported as steps of the
// whole: the part's step k is the whole's step Offset + k of WholeTotal.
class TProgressPart final : public IProgress {
 public:
  TProgressPart(IProgress& Whole, int64_t Offset, int64_t WholeTotal)
      : FWhole(Whole), FOffset(Offset), FWholeTotal(WholeTotal) {}
  bool Continue(int64_t Done, int64_t /*Total*/) override { return FWhole.Continue(FOffset + Done, FWholeTotal); }

 private:
  IProgress& FWhole;
  int64_t FOffset;
  int64_t FWholeTotal;
};

// Runs Work, one step that cannot be cut short (a whole-file read, making a
// patch), on a thread of its own, and asks Progress every PollInterval
// whether to go on, as step Done of Total, so that a caller that keeps a
// window drawn in Continue can do so meanwhile. Work always runs to its end;
// returns false when Progress asked to stop meanwhile, and the caller then
// drops what Work made. An exception from Work is passed on.
bool RunStepAside(IProgress& Progress, int64_t Done, int64_t Total, const std::function<void()>& Work);
