#pragma once
// One CPU for the measured processes: the program and the bare loop it is compared with run
// on the same core, so a move between cores or a core's other load does not fall on one of
// them only.

namespace qs::test {

// The last CPU this process may run on; -1 when the affinity cannot be read.
int LastAllowedCpu();

// Binds the calling process to `cpu` (nothing for -1). Async-signal-safe, for use between
// fork() and exec().
void PinToCpu(int cpu);

}  // namespace qs::test
