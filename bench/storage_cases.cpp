/*
 * Times the program's scans and browse keys, and the search tools beside them, on a log whose
 * pages are first forced into or out of the page cache. Each measurement follows one path:
 * PrepareCache sets the cache state, WithDeviceReads takes the device's read count before and
 * after, and the tool or the keystroke runs in between. Each case keeps one program process for
 * all its rounds and brings it back to the title between searches. The worst eviction result is
 * kept in a variable shared by all cases, to be reported at the end.
 */
#include "bench/storage_cases.h"

#include <algorithm>
#include <functional>

#include "bench/bench_dir.h"
#include "bench/device_reads.h"
#include "bench/page_cache.h"
#include "bench/program_screens.h"
#include "bench/tool_run.h"
#include "callers/callers_file.h"

namespace qs::bench {

namespace {

// In pages, raised by each cold PrepareCache and not reset, so it covers all cases run so far in
// this process.
int64_t most_resident_after_eviction = 0;

// Makes the log's pages all cached or none; throws BenchFailure when mincore says it did
// not take (the kernel may keep a page that is in use, or reclaim one just read while the
// machine's other work wants memory: each is tried again).
void PrepareCache(const std::filesystem::path& file, Cache cache) {
  if (cache == Cache::Warm) {
    // Up to five loads: the check comes after the load, so the throw at attempt 4 follows the
    // fifth one that fell short.
    for (int attempt = 0; LoadIntoCache(file) != FilePages(file); ++attempt) {
      if (attempt == 4) throw BenchFailure("the log does not stay cached");
    }
    return;
  }
  int64_t resident = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    resident = EvictFromCache(file);
    if (resident == 0) break;
  }
  // Recorded before the limit is checked, and holds what the last attempt left, not the worst of
  // the three.
  most_resident_after_eviction = std::max(most_resident_after_eviction, resident);
  // Up to 1% of the pages may stay. Of 15,625 pages, 156 pass (15,600) and 157 fail (15,700).
  if (resident * 100 > FilePages(file)) throw BenchFailure("the log's pages cannot be evicted");
}

// Runs `measure` and adds the device reads completed meanwhile.
Run WithDeviceReads(const DeviceReads& device, const std::function<Run()>& measure) {
  // The count belongs to the whole device, so reads by other processes during the run are
  // included.
  const int64_t before = device.Completed();
  Run run = measure();
  const int64_t after = device.Completed();
  // -1 marks a run whose count was missing at either end, so it cannot be mistaken for a run with
  // no reads.
  run.device_reads = before < 0 || after < 0 ? -1 : after - before;
  return run;
}

Run ToolRunOf(const std::vector<std::string>& argv, const std::filesystem::path& dir, int cpu) {
  // The tool's output goes to the parent directory, outside the one that holds the log. The -1
  // stands until WithDeviceReads fills in the count.
  const ToolRun r = RunTool(argv, dir, cpu, dir.parent_path() / "tool-output");
  return {r.wall, r.cpu, -1};
}

Run FromPhase(const Phase& phase) {
  return {phase.wall, phase.cpu, -1};
}

}  // namespace

int64_t MostResidentAfterEviction() {
  return most_resident_after_eviction;
}

// Within a round the tools and the search run one after another, so the lists line up by index and
// can be compared round by round.
ScanComparison CompareScans(const TestedProgram& program, const std::filesystem::path& dir,
                            Cache cache, int reps, bool with_tac) {
  const std::filesystem::path file = dir / CALLERS_NAME;
  const DeviceReads device(file);
  const std::vector<std::string> grep = {"grep", "-a", "-F", "-c", NO_MATCH_TEXT, CALLERS_NAME};
  const std::vector<std::string> rg = {"rg", "-a", "-F", "-c", NO_MATCH_TEXT, CALLERS_NAME};
  // Without rg its list stays empty, which the report takes as a sign to leave its rows out.
  const bool with_rg = OnPath("rg");
  const std::vector<std::string> tac_grep = {
      "sh", "-c", std::string("tac ") + CALLERS_NAME + " | grep -a -F -m1 " + NO_MATCH_TEXT};
  ScanComparison c;
  PtyProcess p(ProgramOptions(program.path, dir, program.cpu));
  ToTitle(p);
  for (int i = 0; i < reps; ++i) {
    // Repeated before every single run, because a cold run leaves the pages it read in the cache
    // for the next one.
    PrepareCache(file, cache);
    c.greps.push_back(WithDeviceReads(device, [&] { return ToolRunOf(grep, dir, program.cpu); }));
    if (with_rg) {
      PrepareCache(file, cache);
      c.rgs.push_back(WithDeviceReads(device, [&] { return ToolRunOf(rg, dir, program.cpu); }));
    }
    if (with_tac) {
      PrepareCache(file, cache);
      c.tac_greps.push_back(
          WithDeviceReads(device, [&] { return ToolRunOf(tac_grep, dir, program.cpu); }));
    }
    // Typed before the cache is prepared, so that only Enter and the scan it starts fall within
    // the measurement.
    TypeSearch(p, NO_MATCH_TEXT);
    PrepareCache(file, cache);
    c.scans.push_back(WithDeviceReads(
        device, [&] { return FromPhase(MeasureKeys(p, ENTER, SCAN_SETTLED, SCAN_TIMEOUT)); }));
    // A search that failed early would otherwise pass for a very fast scan.
    if (Saw(p, ERROR_SCREEN_TEXT)) throw BenchFailure("the search ended on the error screen");
    p.Type(" ");  // the final wait: any key returns to the menu
    ToTitle(p);
  }
  // Taken while the process is still alive, and after the last round so that it covers them all.
  c.peak_kib = p.probe().PeakMemoryKiB();
  Quit(p);
  return c;
}

std::vector<Run> MeasureFirstPause(const TestedProgram& program, const std::filesystem::path& dir,
                                   const std::string& text, int reps) {
  const std::filesystem::path file = dir / CALLERS_NAME;
  const DeviceReads device(file);
  std::vector<Run> runs;
  PtyProcess p(ProgramOptions(program.path, dir, program.cpu));
  ToTitle(p);
  for (int i = 0; i < reps; ++i) {
    TypeSearch(p, text);
    // Evicted each round, as the previous search has read the newest part of the log back into the
    // cache.
    PrepareCache(file, Cache::Cold);
    runs.push_back(WithDeviceReads(
        device, [&] { return FromPhase(MeasureKeys(p, ENTER, SCAN_SETTLED, SCAN_TIMEOUT)); }));
    if (!Saw(p, text)) throw BenchFailure("the search did not pause at the match");
    p.Type("q");  // at the pause: back to the menu
    ToTitle(p);
  }
  Quit(p);
  return runs;
}

std::vector<BrowseKeyRuns> MeasureBrowseKeys(const TestedProgram& program,
                                             const std::filesystem::path& dir, int reps) {
  const std::filesystem::path file = dir / CALLERS_NAME;
  const DeviceReads device(file);
  std::vector<BrowseKeyRuns> keys = {
      {"PgDn", {}, {}}, {"PgUp", {}, {}}, {"End", {}, {}}, {"Home", {}, {}}};
  // Matched to `keys` by index, so both lists must keep the same order.
  const std::string_view bytes[] = {PGDN, PGUP, END, HOME};
  PtyProcess p(ProgramOptions(program.path, dir, program.cpu));
  ToTitle(p);
  OpenBrowser(p);
  for (Cache cache : {Cache::Warm, Cache::Cold}) {
    // Once is enough for the warm rounds, whose reads leave the pages cached; the cold rounds
    // evict before each key instead.
    if (cache == Cache::Warm) PrepareCache(file, Cache::Warm);
    for (int i = 0; i < reps; ++i) {
      for (size_t k = 0; k < keys.size(); ++k) {
        if (cache == Cache::Cold) PrepareCache(file, Cache::Cold);
        const Run run = WithDeviceReads(
            device, [&] { return FromPhase(MeasureKeys(p, bytes[k], SETTLED, SCREEN_TIMEOUT)); });
        (cache == Cache::Warm ? keys[k].warm : keys[k].cold).push_back(run);
      }
    }
  }
  if (Saw(p, ERROR_SCREEN_TEXT)) throw BenchFailure("the browser ended on the error screen");
  p.Type("x");  // back to the menu
  ToTitle(p);
  Quit(p);
  return keys;
}

}  // namespace qs::bench
