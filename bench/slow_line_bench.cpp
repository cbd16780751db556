// qs_slow_line_bench: the whole program behind a slow line. The real program runs in a
// pseudo-terminal that is read no faster than a line of a given speed carries bytes (and
// answers status reports, as a terminal does); a search of a million records that finds
// nothing is timed from Enter to the moment the terminal shows the program's exact last
// screen, at each speed. The fastest speed gives the reference screen and time; the
// target is that the slowest line shows the last screen within 1.5x that time plus 3 s.
//
// Browsing: PgDn a few times, a little apart (as a reader pages on), behind slower lines;
// the delay from the last key to the last byte of the last page is set against that page's
// own bytes' time on the line (its bytes as the fast line got them): at most 1.5 times it.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/bench_dir.h"
#include "bench/bench_main.h"
#include "bench/program_screens.h"
#include "bench/program_steps.h"
#include "bench/report_table.h"
#include "callers/callers_file.h"
#include "support/cpu_pin.h"
#include "support/virtual_terminal.h"

namespace qs::bench {
namespace {

using std::chrono::milliseconds;

constexpr uint64_t MILLION = 1000000;
constexpr double SPEEDS[] = {1000000, 7000, 1200};  // bytes a second; the first is the fast one
constexpr double SLOW_RATIO_MAX = 1.5;
constexpr double SLOW_EXTRA_MAX = 3.0;                     // seconds
constexpr double BROWSE_SPEEDS[] = {1000000, 9600, 1200};  // the first is the fast one
constexpr int BROWSE_PAGES = 6;
constexpr milliseconds BROWSE_KEY_GAP{300};
constexpr double BROWSE_RATIO_MAX = 1.5;
constexpr std::string_view ANY_KEY = " ";

constexpr milliseconds LINE_SETTLED{300};
constexpr milliseconds TIMEOUT{600000};

constexpr const char* USAGE =
    "usage: qs_slow_line_bench [--program PATH] [--make-callers PATH] [--no-pin]\n"
    "\n"
    "Runs a million-record search that finds nothing in the program behind pseudo-terminals\n"
    "read at 1,000,000, 7,000 and 1,200 bytes a second, and prints the time from Enter to\n"
    "the exact last screen and the bytes sent at each speed; then pages on with PgDn 0.3 s\n"
    "apart behind lines of 9,600 and 1,200 bytes a second and prints the last page's delay\n"
    "against its own bytes' time.\n";

struct Options {
  std::string program = QS_PROGRAM;
  std::string make_callers = MakeCallersTool();
  bool pin = true;
};

using ScreenRows = std::vector<std::string>;

ScreenRows RowsOf(const test::VirtualTerminal& vt) {
  ScreenRows rows;
  for (int r = 1; r <= vt.rows(); ++r) rows.push_back(vt.RowTrimmed(r));
  return rows;
}

struct SlowRun {
  double speed = 0;
  double seconds = 0;  // the last key to the last byte of the last screen
  uint64_t bytes = 0;  // written by the program from the last key on
  ScreenRows last;
  size_t faults = 0;
};

// Starts the program behind a line of `speed`, drives it to the title and through
// `lead_in`, then times `last_key` to the last screen. The model terminal reads the output
// once the run is over, so that its work takes no time from the line.
SlowRun Measure(const Options& o, const std::filesystem::path& dir, int cpu, double speed,
                const std::function<void(PtyProcess&)>& lead_in, std::string_view last_key) {
  PtyProcess p(ProgramOptions(o.program, dir, cpu, speed));
  WaitForText(p, TITLE_TEXT, TIMEOUT);
  WaitQuiet(p, LINE_SETTLED, TIMEOUT);
  lead_in(p);

  SlowRun run;
  run.speed = speed;
  const uint64_t bytes = p.output().size();
  p.Type(last_key);
  WaitQuiet(p, LINE_SETTLED, TIMEOUT);
  run.seconds = Since(p.last_typed_at(), p.last_output_at());
  run.bytes = p.output().size() - bytes;
  test::VirtualTerminal vt;
  vt.Feed(p.output());
  run.last = RowsOf(vt);
  run.faults = vt.fault_count();
  return run;
}

// The search that finds nothing, timed from its Enter.
SlowRun MeasureSearch(const Options& o, const std::filesystem::path& dir, int cpu, double speed) {
  auto lead_in = [](PtyProcess& p) {
    p.Type(SEARCH_KEY);
    WaitForText(p, PROMPT_TEXT, TIMEOUT);
    WaitQuiet(p, LINE_SETTLED, TIMEOUT);
    p.Type(NO_MATCH_TEXT);
    WaitQuiet(p, LINE_SETTLED, TIMEOUT);
  };
  return Measure(o, dir, cpu, speed, lead_in, ENTER);
}

// Paging on in the browser, PgDn a little apart, timed from the last PgDn.
SlowRun MeasureBrowse(const Options& o, const std::filesystem::path& dir, int cpu, double speed) {
  auto lead_in = [](PtyProcess& p) {
    p.Type(BROWSE_KEY);
    WaitForText(p, BROWSE_HELP_TEXT, TIMEOUT);
    WaitQuiet(p, LINE_SETTLED, TIMEOUT);
    p.Type(ANY_KEY);  // the newest page
    WaitQuiet(p, LINE_SETTLED, TIMEOUT);
    for (int page = 1; page < BROWSE_PAGES; ++page) {
      p.Type(PGDN);
      ReadFor(p, BROWSE_KEY_GAP);
    }
  };
  return Measure(o, dir, cpu, speed, lead_in, PGDN);
}

std::string Speed(double bytes_per_second) {
  return ByteCount(static_cast<uint64_t>(bytes_per_second)) + "/s";
}

// The report's rows of one case: each run against the first (the fast line), whose last
// screen every other must end on, within the time `limit_of` gives it.
std::vector<ReportRow> ReportRows(
    const std::vector<SlowRun>& runs, const std::string& what,
    const std::function<std::pair<double, std::string>(const SlowRun&)>& limit_of) {
  const SlowRun& fast = runs.front();
  std::vector<ReportRow> rows;
  for (const SlowRun& run : runs) {
    const bool same = run.last == fast.last;
    std::string label = what + ", line " + Speed(run.speed);
    if (!same) label += " (NOT the last screen)";
    if (run.faults > 0) label += " (" + std::to_string(run.faults) + " output faults)";
    std::optional<bool> met;
    std::string target;
    if (&run != &fast) {
      double limit = 0;
      std::tie(limit, target) = limit_of(run);
      met = same && run.faults == 0 && run.seconds <= limit;
    }
    rows.push_back({label, "", Seconds(run.seconds), "", ByteCount(run.bytes), target, met});
  }
  return rows;
}

int Run(const Options& o) {
  BenchDir dir;
  std::fprintf(stderr, "making the log in %s ...\n", dir.path().c_str());
  MakeCallersLog(o.make_callers, dir.path() / CALLERS_NAME, MILLION);
  const int cpu = o.pin ? test::LastAllowedCpu() : -1;

  std::vector<SlowRun> runs;
  for (double speed : SPEEDS) {
    std::fprintf(stderr, "search behind a line of %s ...\n", Speed(speed).c_str());
    runs.push_back(MeasureSearch(o, dir.path(), cpu, speed));
  }

  std::vector<SlowRun> browses;
  for (double speed : BROWSE_SPEEDS) {
    std::fprintf(stderr, "browse behind a line of %s ...\n", Speed(speed).c_str());
    browses.push_back(MeasureBrowse(o, dir.path(), cpu, speed));
  }

  const SlowRun& fast = runs.front();
  const std::vector<ReportRow> rows = ReportRows(
      runs, "search, 1M records, no match, Enter to the last screen", [&](const SlowRun&) {
        const double limit = SLOW_RATIO_MAX * fast.seconds + SLOW_EXTRA_MAX;
        return std::pair(limit, "<= " + Seconds(limit) + " (1.5x fast + 3 s)");
      });
  // The last page's own bytes, as the fast line got them, at each line's speed.
  const uint64_t own_bytes = browses.front().bytes;
  const std::vector<ReportRow> browse_rows = ReportRows(
      browses,
      "browse, " + std::to_string(BROWSE_PAGES) + " PgDn 0.3 s apart, the last to its page",
      [&](const SlowRun& run) {
        const double own = static_cast<double>(own_bytes) / run.speed;
        const double limit = BROWSE_RATIO_MAX * own;
        return std::pair(limit, "<= " + Seconds(limit) + " (1.5x its " + ByteCount(own_bytes) +
                                    " bytes' " + Seconds(own) + ")");
      });

  std::printf(
      "\nA million-record search behind lines of three speeds (80x25, TERM=xterm-256color)");
  if (cpu >= 0) std::printf(", the program bound to CPU %d", cpu);
  std::printf("\n\n");
  PrintTable(rows, stdout);
  std::printf("\nPaging on in the browser behind slow lines: the last page's delay\n\n");
  PrintTable(browse_rows, stdout);
  return 0;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--no-pin") {
      o.pin = false;
    } else if (arg == "--program" && i + 1 < argc) {
      o.program = argv[++i];
    } else if (arg == "--make-callers" && i + 1 < argc) {
      o.make_callers = argv[++i];
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace qs::bench

int main(int argc, char** argv) {
  qs::bench::Options options;
  return qs::bench::BenchMain(
      argc, argv, "qs_slow_line_bench", qs::bench::USAGE,
      [&] { return qs::bench::ParseOptions(argc, argv, options); },
      [&] { return qs::bench::Run(options); });
}
