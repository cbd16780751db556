#pragma once
// The cases of the whole-program benchmark: each runs the real program in a pseudo-terminal
// and measures one stretch of its work, the CPU it used (user + system), the wall time to
// its last byte of output and the bytes it wrote to the terminal.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/program_steps.h"

namespace qs::bench {

// The program measured, and the CPU it and the bare loop are bound to (-1: any).
struct TestedProgram {
  std::string path;
  int cpu = -1;
};

struct StartupFigures {
  Phase phase;               // to the drawn title screen (median of the runs)
  int64_t peak_kib = 0;      // VmHWM at the title (median of the runs)
  double whole_run_cpu = 0;  // start to exit by the quit key, from wait4() (median)
};

struct SearchFigures {
  std::vector<Phase> scans;  // from Enter to the final wait
  // The loops run before each scan and once after the last, so that every scan has one
  // run of each just before it and just after it.
  std::vector<Phase> floors;  // the reads alone
  std::vector<Phase> bares;   // the reads and the substring test
  int64_t peak_kib = 0;       // VmHWM before the quit key
};

struct IdleFigures {
  Phase phase;
  double seconds = 0;
};

struct BrowseFigures {
  Phase pgdn, pgup, end, home;  // per key (mean over the repetitions)
  int64_t peak_kib = 0;         // VmHWM before the quit key
};

// `runs` start-ups in `dir`, each to the drawn title, then the quit key.
StartupFigures MeasureStartup(const TestedProgram& program, const std::filesystem::path& dir,
                              int runs);

// In one run on the log in `dir`: `seconds` of the idle menu, then `reps` searches for
// NO_MATCH_TEXT, each after a run of the read floor and one of the bare loop over the
// same file.
void MeasureIdleAndSearch(const TestedProgram& program, const std::filesystem::path& dir,
                          std::chrono::seconds idle, int reps, IdleFigures& idle_figures,
                          SearchFigures& search_figures);

// In one run on the log in `dir`: the browser's newest page, then `reps` times PgDn, PgUp,
// End and Home, each key measured on its own.
BrowseFigures MeasureBrowse(const TestedProgram& program, const std::filesystem::path& dir,
                            int reps);

}  // namespace qs::bench
