#pragma once
// The steps the whole-program benchmarks drive the program through in its pseudo-terminal
// (the tests' harness, answering the status report as a terminal does), and what one
// measured stretch of its work is. A wait that cannot end as asked throws BenchFailure
// with the program's last output; Ctrl-C ends any wait with BenchInterrupted.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "bench/bench_run.h"
#include "support/pty_process.h"

namespace qs::bench {

using test::PtyProcess;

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

// How the benchmarks run `program`: in `dir`, bound to `cpu` (-1: any), behind a line of
// `line_rate` bytes a second (0: read as fast as it writes), on a terminal that answers
// the status report at once and knows no mode question.
test::PtyOptions ProgramOptions(const std::string& program, const std::filesystem::path& dir,
                                int cpu, double line_rate = 0);

// Seconds from `from` to `to`, never below 0.
double Since(BenchClock::time_point from, BenchClock::time_point to);

// Reads until `text` is in what the program has written since the last Type().
void WaitForText(PtyProcess& p, std::string_view text, std::chrono::milliseconds timeout);
// Reads until the program has written nothing for `quiet` (counted from the later of its
// last output and the last Type()) and sleeps waiting.
void WaitQuiet(PtyProcess& p, std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);
// Whether `text` is in what the program has written since the last Type().
bool Saw(const PtyProcess& p, std::string_view text);
// Reads whatever the program writes for `duration`; it must keep running.
void ReadFor(PtyProcess& p, std::chrono::milliseconds duration);

// Sends `keys` to a waiting program and measures until it waits again.
Phase MeasureKeys(PtyProcess& p, std::string_view keys, std::chrono::milliseconds settled,
                  std::chrono::milliseconds timeout);
// From the start to the drawn title, the program then waiting in the menu.
Phase ToTitle(PtyProcess& p);
// The quit key, then the program's whole-run CPU seconds. Throws BenchFailure unless it
// exits with status 0.
double Quit(PtyProcess& p);
// From the menu: the browser's key help, then its newest page; the program waits for a key.
void OpenBrowser(PtyProcess& p);
// From the menu: the search's prompt, then `text` typed; the program waits for Enter.
void TypeSearch(PtyProcess& p, std::string_view text);

}  // namespace qs::bench
