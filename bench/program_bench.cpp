// qs_program_bench: the whole program measured in a pseudo-terminal. Makes its logs in a
// temporary directory (a million records, 64 KiB, and a sparse 5 GiB), runs the cases of
// program_cases.h and prints one table of CPU, wall time, peak memory and terminal bytes,
// each figure beside its target. Missing a target is reported, not an error: the exit
// status is 0 when every case ran.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_dir.h"
#include "bench/bench_main.h"
#include "bench/bench_options.h"
#include "bench/program_cases.h"
#include "bench/report_table.h"
#include "callers/callers_file.h"
#include "support/cpu_pin.h"

namespace qs::bench {
namespace {

constexpr uint64_t MILLION = 1000000;
constexpr uint64_t SMALL_LOG_RECORDS = 1024;  // 64 KiB
// 5 << 30 bytes are 83886080 records of 64 bytes, of which only the last 10000 are generated.
// bench/bench_logs.h defines the same two values.
constexpr uint64_t SPARSE_LOG_BYTES = uint64_t{5} << 30;
constexpr uint64_t SPARSE_WRITTEN_RECORDS = 10000;

// The targets.
constexpr double STARTUP_CPU_MAX = 0.020;
// Times are in seconds and memory in KiB. Except for this ratio, the target texts in Rows() repeat
// the limits by hand, so a change here needs one there.
constexpr double SCAN_BARE_RATIO_MAX = 1.0;
constexpr uint64_t SCAN_BYTES_MAX = 2000000;
constexpr double IDLE_PERCENT_MAX = 0.5;
constexpr int64_t PEAK_KIB_MAX = 8 * 1024;
constexpr int64_t PEAK_SPREAD_KIB_MAX = 1024;
constexpr double BROWSE_KEY_CPU_MAX = 0.001;

// The defaults named here are those of Options below and have to be changed together with them.
constexpr const char* USAGE =
    "usage: qs_program_bench [--program PATH] [--make-callers PATH] [--startup-runs N]\n"
    "                        [--idle-seconds N] [--search-reps N] [--browse-reps N]\n"
    "                        [--no-pin]\n"
    "\n"
    "Runs the program in a pseudo-terminal on generated logs and prints its CPU, wall\n"
    "time, peak memory and terminal bytes for each case beside the targets.\n"
    "Defaults: the program and make_callers of this build, 5 start-ups, 10 idle seconds,\n"
    "21 searches, 10 rounds of browse keys. The program and the bare loop run bound to one\n"
    "CPU, the last this process may use; --no-pin lets them run on any.\n";

// The initialisers are the defaults, and parsing overwrites just the ones named on the command
// line. --make-callers therefore wins over $QS_MAKE_CALLERS.
struct Options {
  std::string program = QS_PROGRAM;
  std::string make_callers = MakeCallersTool();
  int startup_runs = 5;
  int idle_seconds = 10;
  int search_reps = 21;
  int browse_reps = 10;
  bool pin = true;
};

bool ParseCommandLine(int argc, char** argv, Options& o) {
  // --no-pin is a flag that stores false. The setters keep references into o, which only need to
  // hold for this call. CountInto() refuses 0, so each run count is at least 1.
  return ParseOptions(argc, argv, {{"--no-pin", &o.pin, false}},
                      {{"--program", TextInto(o.program)},
                       {"--make-callers", TextInto(o.make_callers)},
                       {"--startup-runs", CountInto(o.startup_runs)},
                       {"--idle-seconds", CountInto(o.idle_seconds)},
                       {"--search-reps", CountInto(o.search_reps)},
                       {"--browse-reps", CountInto(o.browse_reps)}});
}

// Needs at least one phase, since an empty list has no middle element. With an even number it
// takes the upper of the two middle values: 1, 2, 3, 4 gives 3.
template <typename Get>
double MedianOf(const std::vector<Phase>& phases, Get get) {
  std::vector<double> values;
  for (const Phase& p : phases) values.push_back(get(p));
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Each row holds a label, CPU, wall time, peak memory, bytes, the target's text and whether it was
// met. An empty string marks a figure that is not given, and std::nullopt a row without a target,
// which is shown for information only.
std::vector<ReportRow> Rows(const StartupFigures& startup, const IdleFigures& idle,
                            const SearchFigures& search, const BrowseFigures& sparse,
                            const BrowseFigures& small, const Options& o) {
  std::vector<ReportRow> rows;
  rows.push_back({"start-up to the drawn title (median of " + std::to_string(o.startup_runs) + ")",
                  Milliseconds(startup.phase.cpu), Milliseconds(startup.phase.wall),
                  MiB(startup.peak_kib), ByteCount(startup.phase.bytes), "CPU < 20 ms",
                  startup.phase.cpu < STARTUP_CPU_MAX});
  rows.push_back({"  the same runs, start to exit by the quit key (wait4)",
                  Milliseconds(startup.whole_run_cpu), "", "", "", "", std::nullopt});

  auto cpu = [](const Phase& p) { return p.cpu; };
  auto wall = [](const Phase& p) { return p.wall; };
  auto bytes = [](const Phase& p) { return static_cast<double>(p.bytes); };
  // Each scan against the mean of the loop's runs just before and just after it (a machine
  // that speeds up or slows down during the runs moves both alike); the median of those
  // ratios.
  // A loop without a target is shown for what it says: what the scan adds to it.
  auto ratio_row = [&](const std::vector<Phase>& loops, const std::string& loop,
                       std::optional<double> max) {
    std::vector<double> ratios;
    std::string all;
    // Scan i lies between loop i and loop i + 1, so loops must have at least one entry more than
    // search.scans.
    for (size_t i = 0; i < search.scans.size(); ++i) {
      // With loops of 0.10 s and 0.12 s the mean is 0.11 s, and a scan of 0.099 s gives 0.9.
      ratios.push_back(search.scans[i].cpu / ((loops[i].cpu + loops[i + 1].cpu) / 2));
      if (!all.empty()) all += ' ';
      all += Ratio(ratios.back());
    }
    std::sort(ratios.begin(), ratios.end());
    const double ratio = ratios[ratios.size() / 2];
    char target[32] = "";
    // Without max the target text stays empty. The verdict uses the unrounded ratio, so 1.004
    // misses a target printed as 1.00x.
    if (max) std::snprintf(target, sizeof target, "<= %.2fx", *max);
    return ReportRow{
        "scan CPU / " + loop + " CPU, median (runs: " + all + ")", Ratio(ratio), "", "", "", target,
        max ? std::optional<bool>(ratio <= *max) : std::nullopt};
  };
  const auto scan_bytes = static_cast<uint64_t>(MedianOf(search.scans, bytes));
  const std::string of = " (median of " + std::to_string(search.scans.size()) + ")";
  rows.push_back({"search, 1M records, no match, Enter to final wait" + of,
                  Milliseconds(MedianOf(search.scans, cpu)),
                  Milliseconds(MedianOf(search.scans, wall)), MiB(search.peak_kib),
                  ByteCount(scan_bytes), "bytes < 2 MB", scan_bytes < SCAN_BYTES_MAX});
  // This text serves floors and bares alike, so both lists must be equally long for it to be
  // right.
  const std::string loops_of = " (median of " + std::to_string(search.floors.size()) + ")";
  rows.push_back(
      {"read floor, 1M records read newest first in the program's blocks, access time "
       "left alone" +
           loops_of,
       Milliseconds(MedianOf(search.floors, cpu)), Milliseconds(MedianOf(search.floors, wall)), "",
       "", "", std::nullopt});
  rows.push_back({"bare loop, the same blocks + a substring test a record" + loops_of,
                  Milliseconds(MedianOf(search.bares, cpu)),
                  Milliseconds(MedianOf(search.bares, wall)), "", "", "", std::nullopt});
  rows.push_back(ratio_row(search.floors, "read floor", std::nullopt));
  rows.push_back(ratio_row(search.bares, "bare loop", SCAN_BARE_RATIO_MAX));

  // CPU seconds over elapsed seconds: 0.03 s in 10 s is 0.3 %, within the 0.5 % limit.
  const double idle_percent = idle.phase.cpu / idle.seconds * 100;
  rows.push_back({"idle menu, CPU % of one core (" + Milliseconds(idle.phase.cpu) + " in all)",
                  Percent(idle_percent), Seconds(idle.seconds), "", ByteCount(idle.phase.bytes),
                  "< 0.5 % of a core", idle_percent < IDLE_PERCENT_MAX});

  // The pointers lead into sparse, which outlives the loop. The small log's browse run supplies
  // only its peak memory, below.
  const std::pair<const char*, const Phase*> keys[] = {
      {"PgDn", &sparse.pgdn}, {"PgUp", &sparse.pgup}, {"End", &sparse.end}, {"Home", &sparse.home}};
  for (const auto& [name, phase] : keys) {
    rows.push_back({std::string("browse ") + name + ", 5 GiB sparse log, per key (mean of " +
                        std::to_string(o.browse_reps) + ")",
                    Milliseconds(phase->cpu), Milliseconds(phase->wall), "",
                    ByteCount(phase->bytes), "CPU < 1 ms", phase->cpu < BROWSE_KEY_CPU_MAX});
  }

  rows.push_back({"peak memory, 64 KiB log (browse run)", "", "", MiB(small.peak_kib), "",
                  "< 8 MiB", small.peak_kib < PEAK_KIB_MAX});
  rows.push_back({"peak memory, 5 GiB sparse log (browse run)", "", "", MiB(sparse.peak_kib), "",
                  "< 8 MiB", sparse.peak_kib < PEAK_KIB_MAX});
  // The sign is dropped, so a smaller peak on the big log counts the same. 5000 and 5600 KiB give
  // 600, within the limit, and exactly 1024 still passes.
  const int64_t spread = std::abs(sparse.peak_kib - small.peak_kib);
  rows.push_back({"peak memory, 5 GiB log minus 64 KiB log", "", "", MiB(spread), "",
                  "within 1 MiB", spread <= PEAK_SPREAD_KIB_MAX});
  return rows;
}

int Run(const Options& o) {
  // Declared first so that it outlives every measurement; the logs go with it on return and also
  // when a step throws.
  BenchDir dir;
  // Each log has to be called CALLERS_NAME, so each needs a directory of its own.
  const auto million = dir.Subdir("million"), small = dir.Subdir("small"),
             sparse = dir.Subdir("sparse");
  // Progress goes to standard error, which leaves standard output with just the heading and the
  // table.
  std::fprintf(stderr, "making the logs in %s ...\n", dir.path().c_str());
  MakeCallersLog(o.make_callers, million / CALLERS_NAME, MILLION);
  MakeCallersLog(o.make_callers, small / CALLERS_NAME, SMALL_LOG_RECORDS);
  MakeCallersLog(o.make_callers, sparse / CALLERS_NAME, SPARSE_WRITTEN_RECORDS, SPARSE_LOG_BYTES);

  // -1 stands for no binding. The same CPU number goes to every measurement and into the heading.
  const TestedProgram program{o.program, o.pin ? test::LastAllowedCpu() : -1};
  std::fprintf(stderr, "start-up ...\n");
  StartupFigures startup = MeasureStartup(program, million, o.startup_runs);
  std::fprintf(stderr, "idle menu (%d s) and searches ...\n", o.idle_seconds);
  IdleFigures idle;
  SearchFigures search;
  MeasureIdleAndSearch(program, million, std::chrono::seconds(o.idle_seconds), o.search_reps, idle,
                       search);
  std::fprintf(stderr, "browsing ...\n");
  BrowseFigures sparse_browse = MeasureBrowse(program, sparse, o.browse_reps);
  // The same rounds on the small log, so that the two peaks compare runs that differ in the log
  // alone.
  BrowseFigures small_browse = MeasureBrowse(program, small, o.browse_reps);

  PrintHeading("Whole program in an 80x25 pseudo-terminal (TERM=xterm-256color)", program.cpu,
               stdout);
  std::printf("\n\n");
  PrintTable(Rows(startup, idle, search, sparse_browse, small_browse, o), stdout);
  return 0;
}

}  // namespace
}  // namespace qs::bench

int main(int argc, char** argv) {
  // Lives in main() because both callbacks share it: parse fills it in and run reads it
  // afterwards.
  qs::bench::Options options;
  return qs::bench::BenchMain(
      argc, argv, "qs_program_bench", qs::bench::USAGE,
      [&] { return qs::bench::ParseCommandLine(argc, argv, options); },
      [&] { return qs::bench::Run(options); });
}
