#pragma once
// Job control: the program's job stopped as the terminal's own Ctrl-Z stops it (the whole
// foreground process group, so that a wrapping script stops with it and the shell hears
// of the stop), whether it may be stopped at all, and the wait of a background job for
// the terminal. The terminal has been given back before a stop and is taken up again
// after it by the hold (terminal/terminal_hold.h).
//
// A stopped process runs nothing, and the kernel wakes it for SIGKILL alone: any other
// signal sent while it is stopped waits for a continue, even one whose action is the
// default that ends the process. So for the length of a stop the termination signals have
// their default action and a watcher process looks, every WATCH_INTERVAL, at the signals
// waiting for the program, and continues it once it is stopped and one of them is among
// them: the signal then ends it at once. The watcher is a child in the job's process
// group that ignores the job's stops and holds the signals the terminal sends the job: a
// SIGINT the terminal sent (a Ctrl-C typed as the job stopped, which the program drops)
// is no reason to continue it, one sent to the program alone is. It holds no descriptor
// and touches no terminal; it ends with its parent, or when told to after the stop.

#include <sys/types.h>

#include <chrono>
#include <vector>

#include "terminal/signals.h"
#include "terminal/status.h"

namespace qs {

// The ids of one process, as the system tells them.
struct ProcessIds {
  pid_t pid = 0, parent = 0, group = 0, session = 0;
};

// Whether process group `group` of session `session` is orphaned among `processes`: no
// member has a parent in another group of the same session. The kernel drops the stops of
// an orphaned group (nobody could continue it), so it is never stopped.
bool GroupIsOrphaned(pid_t group, pid_t session, const std::vector<ProcessIds>& processes);

class JobControl {
 public:
  static constexpr std::chrono::milliseconds WATCH_INTERVAL{40};

  explicit JobControl(SignalWatch& signals) : signals_(signals) {}

  // Whether the job may stop: SIGTSTP was not ignored when the signals were installed
  // (whoever started the program could not continue it), and its process group is not
  // orphaned.
  bool MayStop() const;
  // Stops the job (every process of the program's process group); returns once the
  // program is continued, or at once when a termination signal came first (it stays to
  // be taken). Returns one of the keys' signals (SIGINT, SIGQUIT, held meanwhile: see
  // signals.h) that another process sent while the job was stopped, 0 for none.
  int StopJob();
  // Returns once the program owns the terminal behind `fd` (OwnsTerminal(), terminal/tty.h),
  // stopped meanwhile as a background job waiting for the terminal (SIGTTOU); a
  // termination signal ends the wait (Status::TerminatedBy, the signal left to be taken):
  // a job killed while it waits ends at once.
  Status WaitForTerminal(int fd);

 private:
  // Stops the job by `sig`; true when the watcher, not a shell, continued it.
  bool StopBy(int sig);

  SignalWatch& signals_;
};

}  // namespace qs
