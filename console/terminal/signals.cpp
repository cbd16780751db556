#include "terminal/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "terminal/tty.h"

namespace qs {

namespace {

// Every signal whose default action ends the process is one or the other. The real-time
// signals, whose numbers are known only at run time, are terminations too.
constexpr int TERMINATION_SIGNALS[] = {SIGTERM, SIGHUP,    SIGINT,  SIGUSR1, SIGUSR2,
                                       SIGALRM, SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,  SIGABRT,
                                 SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ};
constexpr size_t RESTORE_MAX = 256;
constexpr std::string_view RESTORE_TOO_LONG = "the terminal's restore text is too long";
constexpr size_t MAX_ACTIONS = 128;
constexpr size_t ALT_STACK_SIZE = 64 * 1024;
// A termination signal interrupts a blocked system call (no SA_RESTART): the call sees
// EINTR, and PendingTermination() tells it to give up.
constexpr int TERMINATION_FLAGS = 0;
// The signals the terminal sends for keys typed while it has its own modes.
constexpr int KEY_SIGNALS[] = {SIGINT, SIGQUIT};

// Everything a handler touches: lock-free atomics (and the attention flag, a volatile
// sig_atomic_t: signals.h), or data written before the handlers are installed and only
// read by them.
std::atomic<int> termination{0};
std::atomic<bool> resized{false}, stop_asked{false}, continued{false}, hung_up{false};
int wake_write = -1;
int crash_out_fd = -1;
int crash_modes_fd = -1;
termios crash_modes;
char crash_restore[RESTORE_MAX];
std::atomic<size_t> crash_restore_len{0};
int crash_shared_fds[SharedNonBlocking::MAX_HELD];
std::atomic<size_t> crash_shared_count{0};
alignas(16) char alt_stack[ALT_STACK_SIZE];

// The actions found at Install(), put back by Uninstall().
struct SavedAction {
  int sig;
  struct sigaction action;
  bool termination;  // caught as a termination (see DefaultTerminations)
};
SavedAction saved_actions[MAX_ACTIONS];
size_t saved_count = 0;
stack_t saved_alt_stack;
bool alt_stack_set = false;
bool in_use = false;  // one watch installed per process
sigset_t ignored_at_install;
sigset_t key_signals_held;  // blocked by HoldKeySignals()

void Wake() {
  char byte = 0;
  [[maybe_unused]] ssize_t n = write(wake_write, &byte, 1);  // a full pipe is awake already
}

void Notice(std::atomic<bool>* flag, bool wake) {
  int saved_errno = errno;
  if (flag != nullptr) flag->store(true);
  signal_detail::attention = 1;
  if (wake) Wake();
  errno = saved_errno;
}

void OnTermination(int sig) {
  termination.store(sig);
  Notice(nullptr, true);
}
void OnResize(int) {
  Notice(&resized, true);
}
void OnStopRequest(int) {
  Notice(&stop_asked, true);
}
void OnContinue(int) {
  Notice(&continued, true);
}
void OnInput(int) {
  Notice(nullptr, false);
}

// Async-signal-safe only: give the terminal back, then die by the signal (the action is
// the default again, SA_RESETHAND). From the background nothing is touched: the terminal
// is the shell's then, and setting its modes would stop the process for good.
void OnCrash(int sig) {
  const bool owned = OwnsTerminal(crash_modes_fd);
  if (owned && !hung_up.load()) {
    const size_t len = crash_restore_len.load();
    size_t done = 0;
    while (done < len) {
      ssize_t n = write(crash_out_fd, crash_restore + done, len - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno != EINTR) {
        break;
      }
    }
  }
  for (size_t i = 0; i < crash_shared_count.load(); ++i) {
    SetNonBlocking(crash_shared_fds[i], false);
  }
  if (owned) tcsetattr(crash_modes_fd, TCSANOW, &crash_modes);
  signal(sig, SIG_DFL);
  raise(sig);
}

bool IgnoredNow(int sig) {
  struct sigaction now {};
  return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

Status SetAction(int sig, void (*handler)(int), int flags) {
  constexpr std::string_view FAILED = "cannot install the signal handlers";
  if (saved_count == MAX_ACTIONS) return Status::Failure(FAILED, ENOSPC);
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigfillset(&action.sa_mask);
  SavedAction& saved = saved_actions[saved_count];
  if (sigaction(sig, &action, &saved.action) != 0) return Status::FromErrno(FAILED);
  saved.sig = sig;
  saved.termination = handler == OnTermination;
  ++saved_count;
  return {};
}

}  // namespace

// While the process is stopped a handler cannot run: the signals caught as terminations
// get their default action for the stop, and their handlers back right after it.
uint64_t SignalWatch::DefaultTerminations() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  uint64_t mask = 0;
  for (size_t i = 0; i < saved_count; ++i) {
    if (!saved_actions[i].termination) continue;
    sigaction(saved_actions[i].sig, &dfl, nullptr);
    if (saved_actions[i].sig <= 64) mask |= uint64_t{1} << (saved_actions[i].sig - 1);
  }
  return mask;
}

void SignalWatch::CatchTerminations() {
  struct sigaction mine {};
  mine.sa_handler = OnTermination;
  mine.sa_flags = TERMINATION_FLAGS;
  sigfillset(&mine.sa_mask);
  for (size_t i = 0; i < saved_count; ++i) {
    if (saved_actions[i].termination) sigaction(saved_actions[i].sig, &mine, nullptr);
  }
}

void SignalWatch::HoldKeySignals() {
  sigset_t keys, before;
  sigemptyset(&keys);
  for (int sig : KEY_SIGNALS) sigaddset(&keys, sig);
  pthread_sigmask(SIG_BLOCK, &keys, &before);
  for (int sig : KEY_SIGNALS) {
    if (sigismember(&before, sig) == 0) sigaddset(&key_signals_held, sig);
  }
}

int SignalWatch::DropTypedKeySignals() {
  sigset_t held = key_signals_held;
  int sent = 0;
  const timespec now{};
  siginfo_t info{};
  for (int sig; (sig = sigtimedwait(&held, &info, &now)) > 0;) {
    // The terminal's own come from the kernel; kill() and the like carry the sender.
    if (info.si_code != SI_KERNEL && sent == 0) sent = sig;
  }
  return sent;
}

int SignalWatch::ReleaseKeySignals() {
  const int sent = DropTypedKeySignals();
  pthread_sigmask(SIG_UNBLOCK, &key_signals_held, nullptr);
  sigemptyset(&key_signals_held);
  return sent;
}

Status SignalWatch::Install(int out_fd, int modes_fd, const termios& saved) {
  if (installed_) return {};
  if (in_use) return Status::Failure("another terminal is in use by this process");
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) return Status::FromErrno("cannot make a pipe");
  wake_read_ = pipe_fds[0];
  wake_write = pipe_fds[1];
  termination = ReleaseKeySignals();  // held since an earlier hold's way out
  resized = stop_asked = continued = hung_up = false;
  signal_detail::attention = 0;
  crash_out_fd = out_fd;
  crash_modes_fd = modes_fd;
  crash_modes = saved;
  crash_restore_len = 0;
  crash_shared_count = 0;
  installed_ = in_use = true;  // from here Uninstall() undoes what was done

  stack_t stack{};
  stack.ss_sp = alt_stack;
  stack.ss_size = sizeof alt_stack;
  alt_stack_set = sigaltstack(&stack, &saved_alt_stack) == 0;

  // A signal ignored at the start stays ignored (whoever started the program asked for
  // that), except the ones the program itself works by: SIGWINCH, SIGCONT, SIGIO, and
  // SIGPIPE, which it ignores anyway.
  sigemptyset(&ignored_at_install);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (IgnoredNow(sig)) sigaddset(&ignored_at_install, sig);
  }
  Status status;
  auto set = [&status](int sig, void (*handler)(int), int flags) {
    if (status.ok()) status = SetAction(sig, handler, flags);
  };
  auto catch_unless_ignored = [&set](int sig, void (*handler)(int), int flags) {
    if (!IgnoredNow(sig)) set(sig, handler, flags);
  };
  for (int sig : TERMINATION_SIGNALS) catch_unless_ignored(sig, OnTermination, TERMINATION_FLAGS);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    catch_unless_ignored(sig, OnTermination, TERMINATION_FLAGS);
  }
  catch_unless_ignored(SIGTSTP, OnStopRequest, SA_RESTART);
  set(SIGWINCH, OnResize, SA_RESTART);
  set(SIGCONT, OnContinue, SA_RESTART);
  set(SIGIO, OnInput, SA_RESTART);
  set(SIGPIPE, SIG_IGN, 0);
  for (int sig : CRASH_SIGNALS) {
    catch_unless_ignored(sig, OnCrash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  }
  if (!status.ok()) Uninstall();
  return status;
}

Status SignalWatch::SetRestore(const std::string& restore) {
  if (restore.size() > RESTORE_MAX) return Status::Failure(RESTORE_TOO_LONG);
  crash_restore_len = 0;  // a crash meanwhile writes nothing rather than half the bytes
  std::memcpy(crash_restore, restore.data(), restore.size());
  crash_restore_len = restore.size();
  return {};
}

void SignalWatch::SetSharedNonBlocking(const int* fds, size_t count) {
  crash_shared_count = 0;
  count = std::min(count, SharedNonBlocking::MAX_HELD);
  std::copy(fds, fds + count, crash_shared_fds);
  crash_shared_count = count;
}

void SignalWatch::Uninstall() {
  if (!installed_) return;
  crash_shared_count = 0;
  while (saved_count > 0) {
    --saved_count;
    sigaction(saved_actions[saved_count].sig, &saved_actions[saved_count].action, nullptr);
  }
  if (alt_stack_set) sigaltstack(&saved_alt_stack, nullptr);
  alt_stack_set = false;
  close(wake_read_);
  close(wake_write);
  wake_read_ = wake_write = -1;
  signal_detail::attention = 0;
  installed_ = in_use = false;
}

void SignalWatch::ClearAttention() {
  signal_detail::attention = 0;
  DrainWake();
}

void SignalWatch::DrainWake() {
  char buf[64];
  while (read(wake_read_, buf, sizeof buf) > 0) {
  }
}

int SignalWatch::TakeTermination() {
  return termination.exchange(0);
}
bool SignalWatch::TakeResize() {
  return resized.exchange(false);
}
bool SignalWatch::TakeStopRequest() {
  return stop_asked.exchange(false);
}
bool SignalWatch::TakeContinue() {
  return continued.exchange(false);
}
void SignalWatch::SetHungUp() {
  hung_up = true;
}

bool SignalWatch::IgnoredAtInstall(int sig) const {
  return sigismember(&ignored_at_install, sig) == 1;
}

int SignalWatch::PendingTermination() {
  return termination.load();
}

}  // namespace qs
