// qs_storage_bench: the program's scan and browse keys measured against grep -a -F -c,
// rg -a -F -c and tac | grep -a -F -m1 on the same log, in the same run: a million records
// (64 MB), ten million (640 MB) and fifty million (3.2 GB), warm (every page cached) and
// cold (every page evicted before each run, checked with mincore), with the read requests
// the log's device completed during each run (from /proc/diskstats, see device_reads.h).
// Each comparison gives the median of the rounds' ratios and the slowest rounds set side
// by side. Prints one table, each figure beside its target; missing a target is reported,
// not an error.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_dir.h"
#include "bench/bench_main.h"
#include "bench/bench_options.h"
#include "bench/device_reads.h"
#include "bench/page_cache.h"
#include "bench/report_table.h"
#include "bench/storage_cases.h"
#include "callers/callers_file.h"
#include "support/cpu_pin.h"

namespace qs::bench {
namespace {

constexpr uint64_t MILLION = 1000000;
constexpr uint64_t TEN_MILLION = 10 * MILLION;
constexpr uint64_t FIFTY_MILLION = 50 * MILLION;
// The record near the newest end of the larger log that the early-stop case finds: in the
// newest 1% of the log.
constexpr uint64_t MATCH_FROM_NEWEST = TEN_MILLION / 200;
// Planted by PlantMatch and then searched for by AddLargeLogRows. The record stays in the
// ten-million log while the no-match comparisons run on it, so this text must not contain
// NO_MATCH_TEXT, or those scans would find something.
constexpr const char* MATCH_TEXT = "FOUNDIT.ZIP";

// The targets.
constexpr double WARM_RG_RATIO_MAX = 1.0;
// Judged only on cold runs, against the median of the per-round ratios; the warm rows against grep
// are printed without a target.
constexpr double COLD_GREP_RATIO_MAX = 1.0;
constexpr double COLD_SLOWEST_RATIO_MAX = 1.5;  // the slowest round over grep's slowest
constexpr double COLD_READS_RATIO_MAX = 1.1;
// Compared with a strict less-than, unlike the ratio limits above, and its target text says so
// too.
constexpr double FIRST_PAUSE_RATIO_MAX = 0.05;
// Seconds, as Run::cpu is, so 0.001 is 1 ms. The row's target text is written out by hand in
// AddLargeLogRows and has to be changed together with this value.
constexpr double BROWSE_KEY_CPU_MAX = 0.001;
constexpr int64_t BROWSE_KEY_COLD_READS_MAX = 1;
// In KiB, to match the peak that the scans report: 8 * 1024 is 8 MiB. The text beside the figure
// in RunAll is a literal as well.
constexpr int64_t PEAK_KIB_MAX = 8 * 1024;

// The defaults quoted here repeat the initial values in Options, and nothing ties the two
// together.
constexpr const char* USAGE =
    "usage: qs_storage_bench [--program PATH] [--make-callers PATH] [--warm-reps N]\n"
    "                        [--cold-reps N] [--browse-reps N] [--no-pin] [--small-only]\n"
    "                        [--no-largest]\n"
    "\n"
    "Runs the program in a pseudo-terminal on generated logs of 64 MB, 640 MB and 3.2 GB\n"
    "and sets its scan beside grep -a -F -c, rg -a -F -c (where rg is installed) and\n"
    "tac | grep -a -F -m1 on the same file, with the file's pages cached and evicted, and\n"
    "its browse keys warm and cold.\n"
    "Defaults: 7 warm rounds, 7 cold rounds, 5 rounds of browse keys. The program and the\n"
    "tools run bound to one CPU, the last this process may use; --no-pin lets them run on\n"
    "any. --small-only runs the 64 MB comparisons alone (no larger log, no browse keys);\n"
    "--no-largest leaves out the 3.2 GB log (some 3.3 GB of space less).\n";

// The initial values are the defaults; ParseCommandLine overwrites only what the command line
// names.
struct Options {
  std::string program = QS_PROGRAM;
  std::string make_callers = MakeCallersTool();
  int warm_reps = 7;
  int cold_reps = 7;
  int browse_reps = 5;
  bool pin = true;
  bool small_only = false;
  bool largest = true;
};

// Each switch carries the value it stores, so the --no- forms write false into members that start
// out true, while --small-only writes true. The options that take a value write straight into `o`
// as well.
bool ParseCommandLine(int argc, char** argv, Options& o) {
  return ParseOptions(argc, argv,
                      {{"--no-pin", &o.pin, false},
                       {"--small-only", &o.small_only, true},
                       {"--no-largest", &o.largest, false}},
                      {{"--program", TextInto(o.program)},
                       {"--make-callers", TextInto(o.make_callers)},
                       {"--warm-reps", CountInto(o.warm_reps)},
                       {"--cold-reps", CountInto(o.cold_reps)},
                       {"--browse-reps", CountInto(o.browse_reps)}});
}

// Takes its argument by value because it sorts it, which leaves the caller's round order alone. An
// even count gives the upper of the two middle values: for 1, 2, 3, 4 the index is 4 / 2 = 2, so
// the result is 3. No values give 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}
// `get` picks the figure, so one function serves wall time, CPU time and device reads.
template <typename Get>
double MedianOf(const std::vector<Run>& runs, Get get) {
  std::vector<double> values;
  for (const Run& r : runs) values.push_back(get(r));
  return Median(values);
}
double WallOf(const Run& r) {
  return r.wall;
}
double CpuOf(const Run& r) {
  return r.cpu;
}
// A run whose reads could not be counted holds -1, which passes through here as -1.0 and is
// recognised by its sign later.
double ReadsOf(const Run& r) {
  return static_cast<double>(r.device_reads);
}

// A negative median means the reads were not counted. It has to be caught before the cast, since
// converting a negative double to an unsigned integer is undefined.
std::string Reads(const std::vector<Run>& runs) {
  const double reads = MedianOf(runs, ReadsOf);
  return reads < 0 ? "n/a" : ByteCount(static_cast<uint64_t>(reads));
}

// `format` must take exactly one double: "<= %.2fx" with 1.1 gives "<= 1.10x". A text longer than
// 47 characters would be cut short by snprintf.
std::string Target(const char* format, double max) {
  char text[48];
  std::snprintf(text, sizeof text, format, max);
  return text;
}

// Starts from 0, so an empty list gives 0, and a caller that divides by the result needs at least
// one run.
double SlowestWall(const std::vector<Run>& runs) {
  double slowest = 0;
  for (const Run& r : runs) slowest = std::max(slowest, r.wall);
  return slowest;
}

// A row of one ratio, checked against `max` where there is one.
ReportRow RatioRow(const std::string& name, double ratio, std::optional<double> max) {
  // The ratio stands in the wall column. Without `max` both the target and `met` stay empty, so
  // the row informs without passing or failing. The check uses the ratio itself, not its printed
  // form.
  return {name,
          "",
          Ratio(ratio),
          "",
          "",
          max ? Target("<= %.2fx", *max) : "",
          max ? std::optional<bool>(ratio <= *max) : std::nullopt};
}

// The slowest of the scans over the slowest of the comparator's runs.
ReportRow SlowestRow(const std::string& what, const std::vector<Run>& scans,
                     const std::vector<Run>& others, std::optional<double> max) {
  // The two extremes may come from different rounds; this compares worst cases, where WallRatioRow
  // compares round by round.
  return RatioRow("  slowest search " + Milliseconds(SlowestWall(scans)) + " / slowest " + what +
                      " " + Milliseconds(SlowestWall(others)),
                  SlowestWall(scans) / SlowestWall(others), max);
}

// The median of the scans' walls each over the comparator's in the same round.
ReportRow WallRatioRow(const std::string& what, const std::vector<Run>& scans,
                       const std::vector<Run>& others, std::optional<double> max) {
  // Entry i of both lists comes from the same round of CompareScans, so a machine that slows down
  // for a while weighs on both sides of a ratio. Scans of 30, 12 and 10 ms over 20, 10 and 10 ms
  // give 1.5, 1.2 and 1.0, and the median is 1.2.
  std::vector<double> ratios;
  std::string all;
  for (size_t i = 0; i < scans.size() && i < others.size(); ++i) {
    ratios.push_back(scans[i].wall / others[i].wall);
    // Every ratio goes into the row's name in round order, so a single odd round can be seen
    // beside the median.
    all += (all.empty() ? "" : " ") + Ratio(ratios.back());
  }
  return RatioRow("  search wall / " + what + " wall, median of rounds (" + all + ")",
                  Median(ratios), max);
}

// The medians of CPU, wall and reads are taken separately, so the figures in one row need not
// belong to the same run.
ReportRow RunsRow(const std::string& name, const std::vector<Run>& runs) {
  return {name + " (median of " + std::to_string(runs.size()) + ")",
          Milliseconds(MedianOf(runs, CpuOf)),
          Milliseconds(MedianOf(runs, WallOf)),
          "",
          Reads(runs),
          "",
          std::nullopt};
}

// One log in one cache state, with the runs of all tools on it; AddComparisonRows turns it into
// rows.
struct Comparison {
  std::string log;  // "1M records (64 MB)"
  Cache cache;
  ScanComparison runs;
};

// The cache state decides which ratios have a target: warm scans are held to rg, cold ones to
// grep. The other ratios, and those against tac, are printed for information.
void AddComparisonRows(const Comparison& c, std::vector<ReportRow>& rows) {
  const std::string of = ", " + c.log + (c.cache == Cache::Warm ? ", warm" : ", cold");
  const bool warm = c.cache == Cache::Warm;
  rows.push_back(RunsRow("grep -a -F -c" + of, c.runs.greps));
  // An empty list means the tool was not run, and its rows are left out here and below, which also
  // keeps the ratios from dividing by nothing.
  if (!c.runs.rgs.empty()) rows.push_back(RunsRow("rg -a -F -c" + of, c.runs.rgs));
  if (!c.runs.tac_greps.empty())
    rows.push_back(RunsRow("tac | grep -a -F -m1" + of, c.runs.tac_greps));
  rows.push_back(RunsRow("search, no match, Enter to the final wait" + of, c.runs.scans));
  if (!c.runs.rgs.empty()) {
    const std::optional<double> max =
        warm ? std::optional<double>(WARM_RG_RATIO_MAX) : std::nullopt;
    rows.push_back(WallRatioRow("rg", c.runs.scans, c.runs.rgs, max));
    rows.push_back(SlowestRow("rg", c.runs.scans, c.runs.rgs, std::nullopt));
  }
  rows.push_back(WallRatioRow("grep", c.runs.scans, c.runs.greps,
                              warm ? std::nullopt : std::optional<double>(COLD_GREP_RATIO_MAX)));
  rows.push_back(SlowestRow("grep", c.runs.scans, c.runs.greps,
                            warm ? std::nullopt : std::optional<double>(COLD_SLOWEST_RATIO_MAX)));
  if (!c.runs.tac_greps.empty()) {
    rows.push_back(WallRatioRow("tac | grep", c.runs.scans, c.runs.tac_greps, std::nullopt));
  }
  // With every page cached there should be no log reads to compare, so the read ratio belongs to
  // the cold case alone.
  if (warm) return;
  const double scan_reads = MedianOf(c.runs.scans, ReadsOf);
  const double grep_reads = MedianOf(c.runs.greps, ReadsOf);
  // A negative median means uncounted reads, and a grep median of 0 would make the division
  // meaningless; in both cases the row is left out.
  if (scan_reads < 0 || grep_reads <= 0) return;
  const double ratio = scan_reads / grep_reads;
  rows.push_back({"  search device reads / grep device reads", "", "", "", Ratio(ratio),
                  Target("<= %.2fx", COLD_READS_RATIO_MAX), ratio <= COLD_READS_RATIO_MAX});
}

// Puts MATCH_TEXT in record count - MATCH_FROM_NEWEST of `file`.
void PlantMatch(const std::filesystem::path& file, uint64_t count) {
  // The whole record is overwritten with blanks, with the match text from byte 5 on, so nothing of
  // the generated record remains.
  std::string record(RECORD_LENGTH, ' ');
  record.replace(5, std::string_view(MATCH_TEXT).size(), MATCH_TEXT);
  const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
  // Records are counted from 1 in the file's order, hence the - 1. With ten million records the
  // match is number 9,950,000, at index 9,949,999, and 50,000 newer ones follow it. The cast comes
  // before the multiplication so that the offset is computed as off_t.
  const auto at = static_cast<off_t>(count - MATCH_FROM_NEWEST - 1) * RECORD_LENGTH;
  // A short write counts as a failure. The fsync matters for the cold runs: a dirty page cannot be
  // dropped from the page cache until it has been written out.
  const bool ok =
      fd >= 0 && pwrite(fd, record.data(), record.size(), at) == RECORD_LENGTH && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  if (!ok) throw BenchFailure("cannot write the match into " + file.string());
}

// The early stop, the browse keys and the memory, all on the 640 MB log.
void AddLargeLogRows(const TestedProgram& program, const std::filesystem::path& dir,
                     const Options& o, const ScanComparison& cold, std::vector<ReportRow>& rows) {
  std::fprintf(stderr, "a match in the newest 1%%, cold ...\n");
  const std::vector<Run> pauses = MeasureFirstPause(program, dir, MATCH_TEXT, o.cold_reps);
  std::fprintf(stderr, "browse keys ...\n");
  const std::vector<BrowseKeyRuns> keys = MeasureBrowseKeys(program, dir, o.browse_reps);
  // Asked separately because the maximum taken below starts at 0 and would hide the -1 of an
  // uncounted run.
  const bool counted = DeviceReads(dir / CALLERS_NAME).found();

  // The divisor is grep's cold median from the comparison just made on this same log, so grep is
  // not run again.
  const double pause_ratio = MedianOf(pauses, WallOf) / MedianOf(cold.greps, WallOf);
  rows.push_back(RunsRow("search, a match " + std::to_string(MATCH_FROM_NEWEST) +
                             " records from the newest, 640 MB, cold, Enter to the pause",
                         pauses));
  rows.push_back({"  to the pause / grep -F -c of the whole 640 MB cold", "", Ratio(pause_ratio),
                  "", "", Target("< %.2fx", FIRST_PAUSE_RATIO_MAX),
                  pause_ratio < FIRST_PAUSE_RATIO_MAX});
  // Warm keys are judged by their median CPU time, cold keys by the worst single run's device
  // reads.
  for (const BrowseKeyRuns& k : keys) {
    const double cpu = MedianOf(k.warm, CpuOf);
    rows.push_back({std::string("browse ") + k.name + ", 640 MB, warm, per key (median of " +
                        std::to_string(k.warm.size()) + ")",
                    Milliseconds(cpu), Milliseconds(MedianOf(k.warm, WallOf)), "", Reads(k.warm),
                    "CPU <= 1 ms", cpu <= BROWSE_KEY_CPU_MAX});
    int64_t most_reads = 0;
    for (const Run& r : k.cold) most_reads = std::max(most_reads, r.device_reads);
    rows.push_back({std::string("browse ") + k.name + ", 640 MB, cold, per key (most reads of " +
                        std::to_string(k.cold.size()) + ")",
                    Milliseconds(MedianOf(k.cold, CpuOf)), Milliseconds(MedianOf(k.cold, WallOf)),
                    "", counted ? ByteCount(static_cast<uint64_t>(most_reads)) : "n/a",
                    "<= 1 device read", counted && most_reads <= BROWSE_KEY_COLD_READS_MAX});
  }
}

int RunAll(const Options& o) {
  BenchDir dir;
  // Each log gets its own directory because they all bear the name CALLERS_NAME, and the program
  // and the tools run inside that directory.
  const auto million = dir.Subdir("million"), ten_million = dir.Subdir("ten_million");
  const auto fifty_million = dir.Subdir("fifty_million");
  std::fprintf(stderr, "making the logs in %s ...\n", dir.path().c_str());
  std::vector<std::pair<std::string, std::filesystem::path>> logs = {
      {"1M records (64 MB)", million}};
  MakeCallersLog(o.make_callers, million / CALLERS_NAME, MILLION);
  if (!o.small_only) {
    MakeCallersLog(o.make_callers, ten_million / CALLERS_NAME, TEN_MILLION);
    // Planted before any measurement, so the file does not change between the runs on it.
    PlantMatch(ten_million / CALLERS_NAME, TEN_MILLION);
    logs.emplace_back("10M records (640 MB)", ten_million);
  }
  if (!o.small_only && o.largest) {
    MakeCallersLog(o.make_callers, fifty_million / CALLERS_NAME, FIFTY_MILLION);
    logs.emplace_back("50M records (3.2 GB)", fifty_million);
  }
  const DeviceReads device(million / CALLERS_NAME);
  // -1 leaves the processes unbound. The tools are given the same CPU as the program, so both
  // sides of a ratio run under the same conditions.
  const TestedProgram program{o.program, o.pin ? test::LastAllowedCpu() : -1};

  std::vector<ReportRow> rows;
  int64_t peak = 0;
  for (const auto& [log, path] : logs) {
    for (Cache cache : {Cache::Warm, Cache::Cold}) {
      std::fprintf(stderr, "%s, %s ...\n", log.c_str(), cache == Cache::Warm ? "warm" : "cold");
      const int reps = cache == Cache::Warm ? o.warm_reps : o.cold_reps;
      const Comparison c{log, cache, CompareScans(program, path, cache, reps, true)};
      AddComparisonRows(c, rows);
      peak = std::max(peak, c.runs.peak_kib);
      // The pause and browse cases need the planted match and the cold grep runs, so they follow
      // this one comparison. With --small-only this log is not in the list and their rows do not
      // appear.
      if (path == ten_million && cache == Cache::Cold) {
        AddLargeLogRows(program, ten_million, o, c.runs, rows);
      }
    }
  }
  // Covers the processes started by CompareScans; those of the pause and browse cases are not
  // included.
  rows.push_back({"peak memory of the program, over its scans", "", "", MiB(peak), "", "< 8 MiB",
                  peak < PEAK_KIB_MAX});
  // Read after the loop, since the figure is a running maximum over every cold preparation, the
  // pause and browse cases included.
  rows.push_back({"pages resident just after an eviction, most of any cold run", "", "", "",
                  ByteCount(static_cast<uint64_t>(MostResidentAfterEviction())), "0",
                  MostResidentAfterEviction() == 0});

  PrintHeading("Scan and browse against grep, rg and tac | grep on the same log", program.cpu,
               stdout);
  // PrintHeading leaves its line open; this completes and ends it.
  std::printf("; device reads from /proc/diskstats (%s)\n\n",
              device.found() ? device.name().c_str() : "no device found for the log");
  PrintTable(rows, stdout, "device reads");
  return 0;
}

}  // namespace
}  // namespace qs::bench

// Both callbacks share `options`, which is how the parsed values reach RunAll.
int main(int argc, char** argv) {
  qs::bench::Options options;
  return qs::bench::BenchMain(
      argc, argv, "qs_storage_bench", qs::bench::USAGE,
      [&] { return qs::bench::ParseCommandLine(argc, argv, options); },
      [&] { return qs::bench::RunAll(options); });
}
