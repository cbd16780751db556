#pragma once
// Time for the console: the wall clock for the date and time texts, a monotonic clock for
// pacing frames and timing keys. The program reads the system's clocks (terminal/
// system_clock.h); tests replace both with a fixed clock.

#include <chrono>
#include <string>

namespace qs {

using SteadyTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual WallTime Now() = 0;
  virtual SteadyTime Monotonic() = 0;
  virtual void Sleep(std::chrono::milliseconds ms) = 0;
};

// "MM-DD-YYYY" and "HH:MM:SS" (24-hour) in local time.
std::string DateText(WallTime t);
std::string TimeText(WallTime t);

}  // namespace qs
