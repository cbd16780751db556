#pragma once
// The system's clocks behind the console's Clock: the wall clock, the monotonic clock and
// a real sleep.

#include <chrono>

#include "model/clock.h"

namespace qs {

class SystemClock final : public Clock {
 public:
  WallTime Now() override { return std::chrono::system_clock::now(); }
  SteadyTime Monotonic() override { return std::chrono::steady_clock::now(); }
  void Sleep(std::chrono::milliseconds ms) override;
};

}  // namespace qs
