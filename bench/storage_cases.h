#pragma once
// The cases of the storage benchmark: the program's scan and browse keys against the
// tools a board operator would pick instead, on a log whose pages are all cached (warm) or
// none (cold, evicted before each run and checked with mincore), with the read requests
// the log's device completed during each run.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/program_cases.h"

namespace qs::bench {

enum class Cache { Warm, Cold };

// One run of one contender.
struct Run {
  double wall = 0;            // seconds
  double cpu = 0;             // seconds
  int64_t device_reads = -1;  // -1: the device could not be found
};

// The tools run with -a (grep takes this log for binary without it) and their output to a
// file (grep stops at its first match when its output is /dev/null).
struct ScanComparison {
  std::vector<Run> scans;      // the search for NO_MATCH_TEXT, Enter to the final wait
  std::vector<Run> greps;      // grep -a -F -c NO_MATCH_TEXT CALLERS
  std::vector<Run> rgs;        // rg -a -F -c NO_MATCH_TEXT CALLERS (empty without rg)
  std::vector<Run> tac_greps;  // tac CALLERS | grep -a -F -m1 NO_MATCH_TEXT (empty if not run)
  int64_t peak_kib = 0;        // the program's VmHWM after its scans
};

// In one run of the program on the log in `dir`, `reps` rounds of grep, rg (where it is
// installed), tac into grep (when `with_tac`) and the program's scan, each run after the
// cache was made `cache`.
ScanComparison CompareScans(const TestedProgram& program, const std::filesystem::path& dir,
                            Cache cache, int reps, bool with_tac);

// The search for `text`, which a record near the newest end holds: from Enter to the pause
// at that match, the log evicted before each of `reps` runs.
std::vector<Run> MeasureFirstPause(const TestedProgram& program, const std::filesystem::path& dir,
                                   const std::string& text, int reps);

// The browser's keys at the newest end, each measured on its own, `reps` rounds warm and
// then `reps` rounds cold (the log evicted before each key).
struct BrowseKeyRuns {
  const char* name;
  std::vector<Run> warm, cold;
};
std::vector<BrowseKeyRuns> MeasureBrowseKeys(const TestedProgram& program,
                                             const std::filesystem::path& dir, int reps);

// The most pages mincore() found resident just after an eviction, over every cold run so
// far (0 when every eviction took).
int64_t MostResidentAfterEviction();

}  // namespace qs::bench
