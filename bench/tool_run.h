#pragma once
// Another program run to completion as a user would run it from a shell: what the program
// is compared with (grep, rg, a pipe of tac into grep).

#include <filesystem>
#include <string>
#include <vector>

namespace qs::bench {

struct ToolRun {
  double wall = 0;  // seconds, from the fork to the reaping
  double cpu = 0;   // user + system seconds of it and its children (wait4)
};

// Runs `argv` (argv[0] found on PATH) in `dir`, bound to `cpu` (-1: any), standard output
// to the file `output` (made anew; empty: /dev/null, where grep stops at its first match)
// and standard error to /dev/null. Throws BenchFailure when it cannot run or is ended by a
// signal.
ToolRun RunTool(const std::vector<std::string>& argv, const std::filesystem::path& dir, int cpu,
                const std::filesystem::path& output = {});

// Whether `name` is a program on PATH.
bool OnPath(const std::string& name);

}  // namespace qs::bench
