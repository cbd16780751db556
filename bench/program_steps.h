#pragma once
// The steps the whole-program benchmarks drive the program through in its pseudo-terminal,
// and what one measured stretch of its work is.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "bench/pty_program.h"

namespace qs::bench {

// How long the program must have written nothing, sleeping, to count as waiting. A key's
// answer is one frame; the end of the scan is judged more carefully.
inline constexpr std::chrono::milliseconds SETTLED{50};
inline constexpr std::chrono::milliseconds SCAN_SETTLED{200};
inline constexpr std::chrono::milliseconds SCREEN_TIMEOUT{10000};
inline constexpr std::chrono::milliseconds SCAN_TIMEOUT{600000};

// One measured stretch.
struct Phase {
  double cpu = 0;   // seconds
  double wall = 0;  // seconds, to the last byte written
  uint64_t bytes = 0;
};

// Seconds from `from` to `to`, never below 0.
double Since(BenchClock::time_point from, BenchClock::time_point to);

// Sends `keys` to a waiting program and measures until it waits again.
Phase MeasureKeys(PtyProgram& p, std::string_view keys, std::chrono::milliseconds settled,
                  std::chrono::milliseconds timeout);
// From the start to the drawn title, the program then waiting in the menu.
Phase ToTitle(PtyProgram& p);
// The quit key, then the program's whole-run CPU seconds. Throws BenchFailure unless it
// exits with status 0.
double Quit(PtyProgram& p);
// From the menu: the browser's key help, then its newest page; the program waits for a key.
void OpenBrowser(PtyProgram& p);
// From the menu: the search's prompt, then `text` typed; the program waits for Enter.
void TypeSearch(PtyProgram& p, std::string_view text);

}  // namespace qs::bench
