#pragma once
// An interactive shell of the tests' own in a pseudo-terminal, with job control, no
// start-up files of the user's and its own marks to wait for; and what /proc tells of a
// process's state.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "support/harness.h"
#include "support/pty_process.h"

namespace qs::test {

class Shell {
 public:
  explicit Shell(const TempDir& dir);
  PtyProcess& pty() { return sh_; }

  // Runs `command` and returns once the shell is back at its prompt: false when it does
  // not come back.
  bool Run(const std::string& command);
  // The terminal's modes as `stty -g` tells them at the shell's prompt.
  std::string Modes();
  // Sets the terminal's size and returns once the shell's commands see it: false when they
  // never do. (The shell's line editor may write back the size it read as it starts a new
  // line, undoing a resize made meanwhile.)
  bool Resize(int cols, int rows);
  // The one process the shell runs (its child), or -1.
  pid_t Child() const;

 private:
  PtyProcess sh_;
  int runs_ = 0;
};

// The process state letter ('R', 'S', 'D', 'T' stopped, 'Z'), or 0 once it is gone (its
// /proc entry may vanish between the open and the read).
char ProcessState(pid_t pid);
// Waits up to `timeout` for the state to satisfy `done`.
bool WaitForState(pid_t pid, const std::function<bool(char)>& done,
                  std::chrono::milliseconds timeout);

}  // namespace qs::test
