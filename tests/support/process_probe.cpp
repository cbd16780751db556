/*
 * Reads a process's figures from its CPU clock, looked up once in the constructor, and from /proc
 * files opened afresh at each call.
 */
#include "support/process_probe.h"

#include <time.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace qs::test {

namespace {

std::string ProcFile(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace

ProcessProbe::ProcessProbe(pid_t pid) : pid_(pid) {
  if (clock_getcpuclockid(pid, &cpu_clock_) != 0) {
    throw std::runtime_error("no CPU clock for process " + std::to_string(pid));
  }
}

double ProcessProbe::CpuSeconds() const {
  timespec ts{};
  if (clock_gettime(cpu_clock_, &ts) != 0) return -1;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

char ProcessProbe::State() const {
  // "pid (comm) S ...": the command may hold blanks and parentheses, the state follows the
  // last ')'.
  std::string stat = ProcFile(pid_, "stat");
  // In "12 (a) b) S 1" the last ')' is followed by a blank and then the letter, hence the step of
  // two.
  size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return '?';
  return stat[close + 2];
}

int64_t ProcessProbe::PeakMemoryKiB() const {
  std::istringstream status(ProcFile(pid_, "status"));
  std::string line;
  while (std::getline(status, line)) {
    // For "VmHWM:  1234 kB" the six-character label is cut off, and stoll skips the blanks and
    // stops before "kB", giving 1234.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  }
  return -1;
}

}  // namespace qs::test
