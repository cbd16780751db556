/*
 * Sleeps on through signals that do not ask for termination, and loads the time zone at
 * construction.
 */
#include "terminal/system_clock.h"

#include <time.h>

#include <cerrno>

#include "terminal/signals.h"

namespace qs {

SystemClock::SystemClock() {
  tzset();  // later conversions to local time reuse what it read
}

void SystemClock::Sleep(std::chrono::milliseconds ms) {
  using namespace std::chrono;
  // tv_nsec must stay below one second, so 1500 ms becomes 1 s and 500000000 ns.
  const auto whole = duration_cast<seconds>(ms);
  timespec left{static_cast<time_t>(whole.count()),
                static_cast<long>(duration_cast<nanoseconds>(ms - whole).count())};
  // An interrupted call leaves the unslept rest in `left`, so a retry does not start over.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    if (SignalWatch::PendingTermination() != 0) return;
  }
}

}  // namespace qs
