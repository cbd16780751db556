/*
 * Times one command as a child process: the parent forks, the child sets up its processor, folder
 * and streams and then becomes the command, and the parent reaps it and turns the clock and the
 * kernel's usage figures into seconds.
 */
#include "bench/tool_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "bench/bench_run.h"
#include "support/cpu_pin.h"

namespace qs::bench {

namespace {

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& argv, const std::filesystem::path& dir, int cpu,
                const std::filesystem::path& output) {
  std::vector<char*> args;
  // These pointers lead into the strings of argv, which must stay unchanged until the exec.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = BenchClock::now();
  const pid_t pid = fork();
  if (pid < 0) throw BenchFailure("fork failed");
  if (pid == 0) {
    test::PinToCpu(cpu);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Opened before the chdir, so a relative output path counts from the caller's folder, not from
    // dir.
    const int out = output.empty()
                        ? null
                        : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // dup2 clears close-on-exec on the copies, so 1 and 2 outlive the exec while null and out
    // close.
    if (null < 0 || out < 0 || chdir(dir.c_str()) != 0 || dup2(out, 1) < 0 || dup2(null, 2) < 0) {
      // _exit leaves the parent's copied stdio buffers unflushed and its exit handlers unrun.
      _exit(126);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) throw BenchFailure("wait4 failed");
  const auto end = BenchClock::now();
  // 126 and 127 are the child's own failure codes; lower ones pass, such as grep's 1 for no match.
  if (!WIFEXITED(status) || WEXITSTATUS(status) >= 126) {
    throw BenchFailure(argv[0] + " could not run or was ended (status " + std::to_string(status) +
                       ")");
  }
  return {std::chrono::duration<double>(end - start).count(),
          Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    // An empty PATH entry leaves the bare name, looked up in the current folder.
    const std::filesystem::path candidate =
        std::filesystem::path(std::string(rest.substr(0, colon))) / name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

}  // namespace qs::bench
