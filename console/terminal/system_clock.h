#pragma once
// The system's clocks behind the console's Clock: the wall clock, the monotonic clock and
// a real sleep. The only code that reads a clock of the system: everything else is given
// a Clock and reads that.

#include <chrono>

#include "model/clock.h"

namespace qs {

class SystemClock final : public Clock {
 public:
  // Reads the time zone (TZ, or the system's) at once. It may name a file that blocks
  // (a FIFO, a hung file system): make the clock before the terminal is taken, so that
  // such a wait holds no terminal in raw mode and any signal still ends it.
  SystemClock();
  WallTime Now() override { return std::chrono::system_clock::now(); }
  SteadyTime Monotonic() override { return std::chrono::steady_clock::now(); }
  // Sleeps `ms`, less when a termination signal comes (the terminal reports it next).
  void Sleep(std::chrono::milliseconds ms) override;
};

}  // namespace qs
