#pragma once
// A clock for watching the frames of streaming output: every monotonic reading is later
// than the last by the next of the given steps (taken in turn, round and round). With a
// step of a frame interval the console finds a frame due at every key poll. The wall clock
// and sleeps are the fake clock's.

#include <chrono>
#include <utility>
#include <vector>

#include "support/harness.h"

namespace qs::test {

class SteppingClock final : public Clock {
 public:
  SteppingClock(FakeClock& base, std::vector<std::chrono::nanoseconds> steps)
      : base_(base), steps_(std::move(steps)) {}
  WallTime Now() override { return base_.Now(); }
  SteadyTime Monotonic() override {
    stepped_ += steps_[next_];
    next_ = (next_ + 1) % steps_.size();
    return base_.Monotonic() + stepped_;
  }
  void Sleep(std::chrono::milliseconds ms) override { base_.Sleep(ms); }

 private:
  FakeClock& base_;
  std::vector<std::chrono::nanoseconds> steps_;
  size_t next_ = 0;
  std::chrono::nanoseconds stepped_{0};
};

}  // namespace qs::test
