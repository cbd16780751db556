#include "bench/program_steps.h"

#include <sys/wait.h>

#include <algorithm>
#include <string>

#include "bench/program_screens.h"

namespace qs::bench {

double Since(BenchClock::time_point from, BenchClock::time_point to) {
  return std::max(std::chrono::duration<double>(to - from).count(), 0.0);
}

Phase MeasureKeys(PtyProgram& p, std::string_view keys, std::chrono::milliseconds settled,
                  std::chrono::milliseconds timeout) {
  const double cpu = p.probe().CpuSeconds();
  const uint64_t bytes = p.bytes();
  p.Send(keys);
  p.WaitQuiet(settled, timeout);
  return {p.probe().CpuSeconds() - cpu, Since(p.last_send(), p.last_output()), p.bytes() - bytes};
}

Phase ToTitle(PtyProgram& p) {
  p.WaitForText(TITLE_TEXT, SCREEN_TIMEOUT);
  p.WaitQuiet(SETTLED, SCREEN_TIMEOUT);
  return {p.probe().CpuSeconds(), Since(p.started(), p.last_output()), p.bytes()};
}

double Quit(PtyProgram& p) {
  p.Send(QUIT_KEY);
  ExitReport exit = p.WaitExit(SCREEN_TIMEOUT);
  if (!WIFEXITED(exit.status) || WEXITSTATUS(exit.status) != 0) {
    throw BenchFailure("the program ended with status " + std::to_string(exit.status));
  }
  return exit.cpu_seconds;
}

void OpenBrowser(PtyProgram& p) {
  p.Send(BROWSE_KEY);
  p.WaitForText(BROWSE_HELP_TEXT, SCREEN_TIMEOUT);
  p.WaitQuiet(SETTLED, SCREEN_TIMEOUT);
  MeasureKeys(p, " ", SETTLED, SCREEN_TIMEOUT);
}

void TypeSearch(PtyProgram& p, std::string_view text) {
  p.Send(SEARCH_KEY);
  p.WaitForText(PROMPT_TEXT, SCREEN_TIMEOUT);
  p.WaitQuiet(SETTLED, SCREEN_TIMEOUT);
  p.Send(text);
  p.WaitQuiet(SETTLED, SCREEN_TIMEOUT);
}

}  // namespace qs::bench
