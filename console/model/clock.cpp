#include "model/clock.h"

#include <cstdio>
#include <ctime>

namespace qs {

namespace {
std::tm LocalTime(WallTime t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  // Only the program's main thread reads the time (the log's read-ahead thread never
  // does): localtime's shared result is copied out at once. A time it cannot convert reads
  // as all fields 0.
  const std::tm* local = std::localtime(&secs);
  return local != nullptr ? *local : std::tm{};
}
}  // namespace

std::string DateText(WallTime t) {
  std::tm p = LocalTime(t);
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", (p.tm_mon + 1) % 100, p.tm_mday % 100,
                (p.tm_year + 1900) % 10000);
  return text;
}

std::string TimeText(WallTime t) {
  std::tm p = LocalTime(t);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", p.tm_hour % 100, p.tm_min % 100,
                p.tm_sec % 100);
  return text;
}

}  // namespace qs
