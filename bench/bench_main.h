#pragma once
// The common frame of a whole-program benchmark's main(): --help, a refused command line,
// Ctrl-C, and a failure each give their message and exit status.

#include <functional>

namespace qs::bench {

// Prints `usage` to standard output for --help or -h (exit 0), or to standard error when
// `parse` refuses the command line (exit 2). Otherwise installs the interrupt handler and
// returns what `run` returns; an interrupt gives 130 and any other exception 1, each with a
// line "`name`: why" on standard error.
int BenchMain(int argc, char** argv, const char* name, const char* usage,
              const std::function<bool()>& parse, const std::function<int()>& run);

}  // namespace qs::bench
