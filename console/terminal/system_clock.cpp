#include "terminal/system_clock.h"

#include <thread>

namespace qs {

void SystemClock::Sleep(std::chrono::milliseconds ms) {
  std::this_thread::sleep_for(ms);
}

}  // namespace qs
