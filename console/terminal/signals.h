#pragma once
// The process's signal handlers while the program holds the terminal. The handlers only
// record what arrived and wake a wait (a byte down a self-pipe); the terminal acts on it
// at its next key poll, wait or frame:
//  - a termination to report: SIGTERM, SIGHUP, SIGINT and every other signal whose default
//    action ends the process without a core (SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
//    SIGPROF, SIGPWR, SIGSTKFLT, the real-time signals);
//  - SIGWINCH: a resize; SIGTSTP: a stop asked for; SIGCONT: a continue;
//  - SIGIO: input may be waiting (sets the attention flag only, wakes nothing).
// A crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and the other core-dumping
// ones) instead writes the precomputed restore bytes to the terminal (without waiting),
// takes O_NONBLOCK off the shared descriptors it was set on, sets the terminal's saved
// modes and dies by the signal. SIGPIPE is ignored while installed.
//
// A signal ignored when the watch is installed stays ignored, except SIGWINCH, SIGCONT and
// SIGIO, which the terminal works by (and SIGPIPE, ignored anyway).
//
// A termination signal interrupts a system call blocked meanwhile (the handlers do not ask
// for a restart): a call that sees EINTR looks at PendingTermination() and gives up when
// there is one. For a stop (terminal/job_control.h) the terminations get their default
// action and their handlers back after it.
//
// The keys' signals: while the terminal has its own modes back (a stop, the way out),
// Ctrl-C and Ctrl-\ make the terminal send SIGINT and SIGQUIT. HoldKeySignals() blocks
// them for that while, and a release tells those the terminal sent (typed keys, dropped)
// from those another process sent (a termination, reported).
//
// One watch can be installed per process at a time. The handlers run on the main thread:
// the log's read-ahead thread blocks every signal but those a fault raises.

#include <termios.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

#include "terminal/status.h"

namespace qs {

namespace signal_detail {
// Set (to 1) by every handler; read by the key poll's fast path, and by the key source's
// countdown of quiet key polls (model/poll_throttle.h, whose flag is this type).
inline volatile std::sig_atomic_t attention = 0;
}  // namespace signal_detail

class SignalWatch {
 public:
  SignalWatch() = default;
  ~SignalWatch() { Uninstall(); }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Installs every handler. A crash signal writes the restore bytes (none until
  // SetRestore()) to `out_fd` (unless the terminal hung up) and sets the modes `saved` on
  // `modes_fd`. A failure when it cannot (then nothing is left installed).
  Status Install(int out_fd, int modes_fd, const termios& saved);
  // Replaces the bytes a crash signal writes (once the terminal's modes are known). A
  // failure when they are too long (the earlier bytes stay).
  Status SetRestore(const std::string& restore);
  // Puts back the handlers found at Install(). Safe to call when not installed.
  void Uninstall();

  // Whether anything arrived since the last ClearAttention(). Cheap: one load.
  static bool Attention() { return signal_detail::attention != 0; }
  // Clears the attention flag and drains the wake pipe. The flags below stay.
  void ClearAttention();
  // Readable when a signal other than SIGIO arrived (for poll()).
  int wake_fd() const { return wake_read_; }
  // Empties the wake pipe; the attention flag and the flags below stay.
  void DrainWake();

  // Each gives what arrived and clears it.
  int TakeTermination();  // the termination signal's number, 0 for none
  // The termination signal that arrived and was not taken yet, 0 for none; it stays.
  static int PendingTermination();
  bool TakeResize();
  bool TakeStopRequest();
  bool TakeContinue();

  // Descriptors the program made non-blocking for the while (SharedNonBlocking): a crash
  // signal takes O_NONBLOCK off them again. At most two; an empty list for none.
  void SetSharedNonBlocking(const int* fds, size_t count);
  // The terminal hung up: a crash signal writes nothing to it from now on.
  void SetHungUp();

  // Whether `sig` was ignored when the watch was installed (it stays ignored).
  bool IgnoredAtInstall(int sig) const;
  // For a stop: the signals caught as terminations get their default action, which ends
  // the stopped process once it is continued. Their mask, bit n-1 for signal n.
  uint64_t DefaultTerminations();
  // After the stop: they are caught again.
  void CatchTerminations();

  // Blocks SIGINT and SIGQUIT (those not blocked already). Safe to call twice.
  static void HoldKeySignals();
  // Takes the held SIGINT and SIGQUIT waiting: the ones the terminal sent are dropped; the
  // first another process sent is given, 0 for none. They stay blocked.
  static int DropTypedKeySignals();
  // DropTypedKeySignals(), then unblocks what HoldKeySignals() blocked.
  static int ReleaseKeySignals();

 private:
  bool installed_ = false;
  int wake_read_ = -1;
};

}  // namespace qs
