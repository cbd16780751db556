/*
 * Drives the program through its screens in a pseudo-terminal and turns stretches of its work into
 * CPU, wall and byte figures. A run is brought to the title with ToTitle, driven by keys and ended
 * with Quit, which throws unless the exit status is 0. Steps must follow the screens in order,
 * since a key sent early would reach the wrong one. LoopInChild gives the search a yardstick by
 * timing plain read loops in a forked process.
 */
#include "bench/program_cases.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "bench/bare_scan.h"
#include "bench/bench_dir.h"
#include "bench/program_screens.h"
#include "bench/program_steps.h"
#include "callers/callers_file.h"
#include "support/cpu_pin.h"

namespace qs::bench {

namespace {

// Sorts its own copy, so the caller's order stays. An even count gives the upper middle value: 1,
// 2, 3, 4 picks index 2, so 3. The vector must not be empty.
template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// State 'S' is interruptible sleep: a CPU clock read then falls outside the running work.
void WaitUntilSleeping(const test::ProcessProbe& probe) {
  const auto deadline = BenchClock::now() + SCREEN_TIMEOUT;
  while (probe.State() != 'S') {
    if (BenchClock::now() > deadline) throw BenchFailure("the bare loop's process never waited");
    usleep(100);
  }
}

// A read loop in a child process, measured as the program is: the CPU clock read while
// the child waits before and after the loop.
Phase LoopInChild(const std::function<BareScanResult()>& loop, int cpu) {
  int go[2], done[2];
  if (pipe(go) != 0 || pipe(done) != 0) throw BenchFailure("no pipe for the bare loop");
  pid_t pid = fork();
  if (pid < 0) throw BenchFailure("fork failed");
  if (pid == 0) {
    test::PinToCpu(cpu);
    // The child must drop its copy of the go pipe's write end, or its last read would not see the
    // parent's close.
    close(go[1]);
    close(done[0]);
    char c;
    // 1 stands unless the loop runs to its end, which gives 0 for no match and 2 for a match.
    int status = 1;
    if (read(go[0], &c, 1) == 1) {
      try {
        BareScanResult result = loop();
        status = result.matches == 0 ? 0 : 2;
      } catch (...) {
        status = 1;
      }
    }
    c = static_cast<char>(status);
    if (write(done[1], &c, 1) == 1) {
      ssize_t ended = read(go[0], &c, 1);  // wait to be ended
      static_cast<void>(ended);
    }
    _exit(status);
  }
  close(go[0]);
  close(done[1]);
  test::ProcessProbe probe(pid);
  WaitUntilSleeping(probe);  // waiting for the go byte
  const double cpu_before = probe.CpuSeconds();
  const auto start = BenchClock::now();
  char c = 'g';
  ssize_t sent = write(go[1], &c, 1);
  ssize_t got = sent == 1 ? read(done[0], &c, 1) : -1;
  // Taken before the wait for sleep, so that polling stays out of the wall time.
  const auto end = BenchClock::now();
  if (got == 1) WaitUntilSleeping(probe);  // back in its wait
  Phase phase{probe.CpuSeconds() - cpu_before, Since(start, end), 0};
  // Closing the go pipe ends the child's last read; calling waitpid() first would leave both
  // processes waiting on each other.
  close(go[1]);
  close(done[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != 1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw BenchFailure(WEXITSTATUS(status) == 2 ? "the no-match text matched a record"
                                                : "the bare loop could not read the log");
  }
  return phase;
}

}  // namespace

StartupFigures MeasureStartup(const TestedProgram& program, const std::filesystem::path& dir,
                              int runs) {
  std::vector<double> cpu, wall, bytes, whole_run;
  std::vector<int64_t> peak;
  for (int i = 0; i < runs; ++i) {
    PtyProcess p(ProgramOptions(program.path, dir, program.cpu));
    Phase phase = ToTitle(p);
    cpu.push_back(phase.cpu);
    wall.push_back(phase.wall);
    bytes.push_back(static_cast<double>(phase.bytes));
    peak.push_back(p.probe().PeakMemoryKiB());
    whole_run.push_back(Quit(p));
  }
  // Each median is taken on its own, so one result can mix runs: CPU 1, 2, 3 with wall 5, 9, 7
  // gives 2 from the second run and 7 from the third.
  return {{Median(cpu), Median(wall), static_cast<uint64_t>(Median(bytes))},
          Median(peak),
          Median(whole_run)};
}

void MeasureIdleAndSearch(const TestedProgram& program, const std::filesystem::path& dir,
                          std::chrono::seconds idle, int reps, IdleFigures& idle_figures,
                          SearchFigures& search_figures) {
  const std::string file = (dir / CALLERS_NAME).string();
  PtyProcess p(ProgramOptions(program.path, dir, program.cpu));
  ToTitle(p);

  const double cpu = p.probe().CpuSeconds();
  const uint64_t bytes = p.output().size();
  const auto start = BenchClock::now();
  ReadFor(p, idle);
  const auto end = BenchClock::now();
  idle_figures.phase = {p.probe().CpuSeconds() - cpu, Since(start, end), p.output().size() - bytes};
  idle_figures.seconds = Since(start, end);

  auto measure_loops = [&] {
    search_figures.floors.push_back(LoopInChild([&] { return ReadFloor(file); }, program.cpu));
    search_figures.bares.push_back(
        LoopInChild([&] { return BareScan(file, NO_MATCH_TEXT); }, program.cpu));
  };
  // With 3 repetitions there are 3 scans but 4 floors and 4 bares, scan i lying between loops i
  // and i + 1.
  for (int i = 0; i < reps; ++i) {
    measure_loops();
    TypeSearch(p, NO_MATCH_TEXT);
    search_figures.scans.push_back(MeasureKeys(p, ENTER, SCAN_SETTLED, SCAN_TIMEOUT));
    // Must come before the next Type(), which starts a new stretch of output for Saw().
    if (Saw(p, ERROR_SCREEN_TEXT)) throw BenchFailure("the search ended on the error screen");
    p.Type(" ");  // the final wait: any key returns to the menu
    ToTitle(p);
  }
  measure_loops();  // the last scan's loops after it
  search_figures.peak_kib = p.probe().PeakMemoryKiB();
  Quit(p);
}

BrowseFigures MeasureBrowse(const TestedProgram& program, const std::filesystem::path& dir,
                            int reps) {
  PtyProcess p(ProgramOptions(program.path, dir, program.cpu));
  ToTitle(p);
  OpenBrowser(p);
  if (Saw(p, ERROR_SCREEN_TEXT)) throw BenchFailure("the browser ended on the error screen");

  BrowseFigures f;
  auto add = [](Phase& sum, const Phase& one) {
    sum.cpu += one.cpu;
    sum.wall += one.wall;
    sum.bytes += one.bytes;
  };
  // At the newest page: PgDn and back, then the oldest page and back.
  for (int i = 0; i < reps; ++i) {
    add(f.pgdn, MeasureKeys(p, PGDN, SETTLED, SCREEN_TIMEOUT));
    add(f.pgup, MeasureKeys(p, PGUP, SETTLED, SCREEN_TIMEOUT));
    add(f.end, MeasureKeys(p, END, SETTLED, SCREEN_TIMEOUT));
    add(f.home, MeasureKeys(p, HOME, SETTLED, SCREEN_TIMEOUT));
  }
  for (Phase* key : {&f.pgdn, &f.pgup, &f.end, &f.home}) {
    key->cpu /= reps;
    key->wall /= reps;
    // Whole-number division drops the fraction: 10 bytes over 4 repetitions gives 2. reps must be
    // at least 1.
    key->bytes /= static_cast<uint64_t>(reps);
  }
  p.Type("x");  // back to the menu
  ToTitle(p);
  f.peak_kib = p.probe().PeakMemoryKiB();
  Quit(p);
  return f;
}

}  // namespace qs::bench
