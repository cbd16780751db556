#pragma once
// A stopped process runs nothing, and the kernel wakes it for SIGKILL alone: any other
// signal sent while it is stopped waits for a continue, even one whose action is the
// default that ends the process. So for the length of a stop the process has a watcher: a
// child that does nothing but look, every WATCH_INTERVAL, at the signals waiting for its
// parent, and continues the parent once one of `terminations` is among them; the signal's
// default action then ends the parent at once. The watcher holds no descriptor and
// touches no terminal; it ends with its parent, or when told to after the stop.

#include <sys/types.h>

#include <chrono>
#include <cstdint>

namespace qs {

class StopWatcher {
 public:
  static constexpr std::chrono::milliseconds WATCH_INTERVAL{40};

  // Starts the watcher for the stop to come. `terminations`: bit n-1 for signal n, the
  // signals whose action is the default one for the stop. Without a watcher (no process
  // to spare, no /proc) the stop is as any other: a signal waits for the continue.
  explicit StopWatcher(uint64_t terminations);
  // Ends the watcher (after the stop) and reaps it.
  ~StopWatcher();
  StopWatcher(const StopWatcher&) = delete;
  StopWatcher& operator=(const StopWatcher&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace qs
