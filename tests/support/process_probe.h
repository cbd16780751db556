#pragma once
// What the kernel tells about a running child process: the CPU time it has used (user and
// system, to the nanosecond), its scheduling state and its peak resident memory.

#include <sys/types.h>

#include <cstdint>

namespace qs::test {

class ProcessProbe {
 public:
  // Throws std::runtime_error when the process's CPU clock cannot be had.
  explicit ProcessProbe(pid_t pid);

  // User + system CPU seconds used so far.
  double CpuSeconds() const;
  // The state letter of /proc/PID/stat ('R' running, 'S' sleeping, 'Z' ended, ...); '?' when
  // it cannot be read.
  char State() const;
  // VmHWM of /proc/PID/status in KiB; -1 when it cannot be read.
  int64_t PeakMemoryKiB() const;

 private:
  pid_t pid_;
  clockid_t cpu_clock_;
};

}  // namespace qs::test
