/*
 * Finds the highest-numbered CPU in the caller's affinity mask, and narrows that mask to one CPU;
 * a failed bind leaves the mask unchanged.
 */
#include "support/cpu_pin.h"

#include <sched.h>

namespace qs::test {

int LastAllowedCpu() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
    if (CPU_ISSET(cpu, &allowed)) return cpu;
  }
  return -1;
}

void PinToCpu(int cpu) {
  if (cpu < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  sched_setaffinity(0, sizeof one, &one);
}

}  // namespace qs::test
