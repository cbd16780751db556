/*
 * Runs a benchmark's parse and run callbacks in that order and turns each outcome into an exit
 * status.
 */
#include "bench/bench_main.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "bench/bench_run.h"

namespace qs::bench {

int BenchMain(int argc, char** argv, const char* name, const char* usage,
              const std::function<bool()>& parse, const std::function<int()>& run) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (!parse()) {
    std::fputs(usage, stderr);
    return 2;
  }
  InstallInterruptHandler();
  // BenchInterrupted derives from std::exception, so its handler has to come first.
  try {
    return run();
  } catch (const BenchInterrupted&) {
    std::fprintf(stderr, "%s: interrupted\n", name);
    // 128 + 2, the shell's status for SIGINT, given for SIGTERM and SIGHUP too.
    return 130;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
}

}  // namespace qs::bench
