#include "terminal/job_control.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "terminal/tty.h"

namespace qs {

namespace {

// How often a background job whose stop the kernel drops (an orphaned group), or that
// may not stop (SIGTTOU ignored), looks whether it owns the terminal again.
constexpr int BACKGROUND_RECHECK_MS = 200;

constexpr char PENDING_OWN[] = "SigPnd:";     // signals sent to the thread
constexpr char PENDING_SHARED[] = "ShdPnd:";  // signals sent to the process
constexpr char STATE[] = "State:";            // "T (stopped)", "t (tracing stop)", ...

// --- The processes of the system, for the orphan rule ---

// The ids in /proc's stat text of one process ("pid (name) state ppid pgrp session ...");
// false when it cannot be read (the process is gone).
bool ReadIds(const char* pid, ProcessIds& ids) {
  const std::string path = std::string("/proc/") + pid + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  const char* after_name = std::strrchr(text, ')');  // the name may hold anything
  if (after_name == nullptr) return false;
  char state = 0;
  int parent = 0, group = 0, session = 0;
  if (std::sscanf(after_name + 1, " %c %d %d %d", &state, &parent, &group, &session) != 4) {
    return false;
  }
  ids = {static_cast<pid_t>(std::atoi(pid)), parent, group, session};
  return true;
}

// Every process /proc shows; empty when there is no /proc.
std::vector<ProcessIds> Processes() {
  std::vector<ProcessIds> all;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return all;
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    ProcessIds ids;
    if (ReadIds(entry->d_name, ids)) all.push_back(ids);
  }
  closedir(proc);
  return all;
}

bool OwnGroupIsOrphaned() {
  std::vector<ProcessIds> processes = Processes();
  const ProcessIds self{getpid(), getppid(), getpgrp(), getsid(0)};
  if (processes.empty()) {  // no /proc: the parent alone is known
    processes = {self, {self.parent, 0, getpgid(self.parent), getsid(self.parent)}};
  }
  // The process's own ids as the system calls give them: a user-mode emulator (qemu-user)
  // shows the process its own /proc/<pid>/stat with the group and session as 0.
  for (ProcessIds& ids : processes) {
    if (ids.pid == self.pid) ids = self;
  }
  return GroupIsOrphaned(self.group, self.session, processes);
}

// --- The stop watcher ---

// The hexadecimal mask after `field` in /proc's status text; 0 when it is not there.
uint64_t MaskAfter(const char* text, const char* field) {
  const char* at = std::strstr(text, field);
  if (at == nullptr) return 0;
  at += std::strlen(field);
  while (*at == ' ' || *at == '\t') ++at;
  uint64_t mask = 0;
  for (;; ++at) {
    const char c = *at;
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return mask;
    mask = mask << 4 | static_cast<uint64_t>(digit);
  }
}

// Whether the state after `field` in /proc's status text is a stop (a job stop, or one
// under a tracer).
bool StoppedAfter(const char* text, const char* field) {
  const char* at = std::strstr(text, field);
  if (at == nullptr) return false;
  at += std::strlen(field);
  while (*at == ' ' || *at == '\t') ++at;
  return *at == 'T' || *at == 't';
}

// The signals waiting for the process whose status text `status` reads (/proc's, read
// anew from its start), and whether it is stopped; false when it cannot be read (the
// process is gone).
bool Look(int status, uint64_t& mask, bool& stopped) {
  char text[4096];
  size_t got = 0;
  for (;;) {
    const ssize_t n = pread(status, text + got, sizeof text - 1 - got, static_cast<off_t>(got));
    if (n > 0) {
      got += static_cast<size_t>(n);
      if (got < sizeof text - 1) continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  text[got] = '\0';
  mask = MaskAfter(text, PENDING_OWN) | MaskAfter(text, PENDING_SHARED);
  stopped = StoppedAfter(text, STATE);
  return got > 0;
}

// Closes every descriptor but `keep` and `also`.
void CloseAllBut(int keep, int also) {
  const int low = keep < also ? keep : also, high = keep < also ? also : keep;
  for (int fd = 0; fd < low; ++fd) close(fd);
  for (int fd = low + 1; fd < high; ++fd) close(fd);
  close_range(static_cast<unsigned>(high) + 1, ~0U, 0);
}

// `woke`: where the watcher tells that it continued the parent, before it does.
constexpr uint64_t Bit(int sig) {
  return uint64_t{1} << (sig - 1);
}

[[noreturn]] void Watch(pid_t parent, int status, int woke, uint64_t terminations) {
  // Nothing of the parent's goes on here: no handler, no descriptor but the status text
  // and the word back (the terminal's above all), and the watcher dies with the parent.
  // It stays in the job's process group, where the job's stops do not stop it (ignored;
  // the one to come was ignored already when it was forked) and the signals the terminal
  // sends the job wait in it too (blocked).
  for (int sig = 1; sig < NSIG; ++sig) {
    const bool stop = sig == SIGTSTP || sig == SIGTTOU || sig == SIGTTIN;
    signal(sig, stop ? SIG_IGN : SIG_DFL);
  }
  sigset_t from_terminal;
  sigemptyset(&from_terminal);
  for (int sig : {SIGINT, SIGQUIT, SIGHUP}) sigaddset(&from_terminal, sig);
  sigprocmask(SIG_SETMASK, &from_terminal, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  CloseAllBut(status, woke);
  const auto interval = std::chrono::nanoseconds(JobControl::WATCH_INTERVAL).count();
  const timespec pause{0, static_cast<long>(interval)};
  bool typed_interrupt = false;  // the terminal sent the job SIGINT (a Ctrl-C typed)
  for (;;) {
    if (getppid() != parent) _exit(0);
    uint64_t pending = 0;
    bool stopped = false;
    if (!Look(status, pending, stopped)) _exit(0);
    // Looked at after the parent's: the terminal's reaches both at once.
    sigset_t own;
    if (sigpending(&own) == 0 && sigismember(&own, SIGINT) == 1) typed_interrupt = true;
    // The parent's SIGINT is the typed one: it is dropped once the parent goes on.
    if (typed_interrupt) pending &= ~Bit(SIGINT);
    // Only a stopped parent is continued: a key's signal held since before the fork waits
    // in the parent before it stops, and a continue sent then is lost, the stop to come
    // left without a watcher.
    if (stopped && (pending & terminations) != 0) {
      const char byte = 1;
      [[maybe_unused]] const ssize_t told = write(woke, &byte, 1);
      kill(parent, SIGCONT);
      _exit(0);
    }
    nanosleep(&pause, nullptr);
  }
}

// The watcher for the length of one stop. `terminations`: bit n-1 for signal n, the
// signals whose action is the default one for the stop. Without a watcher (no process to
// spare, no /proc) the stop is as any other: a signal waits for the continue.
class StopWatcher {
 public:
  explicit StopWatcher(uint64_t terminations) {
    if (terminations == 0) return;
    const pid_t parent = getpid();
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(parent));
    const int status = open(path, O_RDONLY | O_CLOEXEC);
    uint64_t ignored = 0;
    bool stopped = false;
    int woke[2] = {-1, -1};
    // Else no /proc, or no pipe: nothing to watch with.
    if (status >= 0 && Look(status, ignored, stopped) && pipe2(woke, O_CLOEXEC | O_NONBLOCK) == 0) {
      pid_ = fork();
      if (pid_ == 0) Watch(parent, status, woke[1], terminations);
      close(woke[1]);
      woke_ = woke[0];
    }
    if (status >= 0) close(status);
  }
  // Whether the watcher continued the parent (for a signal waiting), rather than whoever
  // else sends SIGCONT (a shell's `fg` or `bg`).
  bool ContinuedParent() const {
    char byte = 0;
    return woke_ >= 0 && read(woke_, &byte, 1) == 1;
  }
  // Ends the watcher (after the stop) and reaps it.
  ~StopWatcher() {
    if (woke_ >= 0) close(woke_);
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  StopWatcher(const StopWatcher&) = delete;
  StopWatcher& operator=(const StopWatcher&) = delete;

 private:
  pid_t pid_ = -1;
  int woke_ = -1;
};

}  // namespace

bool GroupIsOrphaned(pid_t group, pid_t session, const std::vector<ProcessIds>& processes) {
  for (const ProcessIds& member : processes) {
    if (member.group != group) continue;
    for (const ProcessIds& parent : processes) {
      if (parent.pid == member.parent && parent.group != group && parent.session == session) {
        return false;
      }
    }
  }
  return true;
}

bool JobControl::MayStop() const {
  return !signals_.IgnoredAtInstall(SIGTSTP) && !OwnGroupIsOrphaned();
}

int JobControl::StopJob() {
  // Continued by the watcher yet still here: a signal it saw is one of the keys' held
  // (signals.h). One another process sent ends the program; one the terminal sent (a
  // Ctrl-C typed as the job stopped) is dropped, and the job stops again.
  while (StopBy(SIGTSTP)) {
    if (int sent = SignalWatch::DropTypedKeySignals(); sent != 0) return sent;
    if (SignalWatch::PendingTermination() != 0) return 0;
  }
  return 0;
}

Status JobControl::WaitForTerminal(int fd) {
  const bool may_stop = !signals_.IgnoredAtInstall(SIGTTOU);
  while (!OwnsTerminal(fd)) {
    if (int sig = SignalWatch::PendingTermination(); sig != 0) return Status::TerminatedBy(sig);
    // Stopped as the kernel stops a background job that sets the terminal's modes, so that
    // the shell shows the job as waiting for the terminal; `fg` continues it. A stop the
    // kernel drops (an orphaned process group) or SIGTTOU ignored at the start: wait a
    // little instead, woken at once by any signal.
    if (may_stop) StopBy(SIGTTOU);
    if (int sig = SignalWatch::PendingTermination(); sig != 0) return Status::TerminatedBy(sig);
    if (!OwnsTerminal(fd)) {
      pollfd wake{signals_.wake_fd(), POLLIN, 0};
      poll(&wake, 1, BACKGROUND_RECHECK_MS);
      signals_.DrainWake();  // the attention flag stays: what woke the wait is acted on later
    }
  }
  return {};
}

bool JobControl::StopBy(int sig) {
  const uint64_t terminations = signals_.DefaultTerminations();
  bool by_watcher = false;
  // One that came before the default actions were in place is taken as ever: no stop.
  if (SignalWatch::PendingTermination() == 0) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction mine {};
    sigaction(sig, &ignore, &mine);  // so that the watcher is never stopped by it
    StopWatcher watcher(terminations);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigset_t old;
    sigprocmask(SIG_UNBLOCK, &set, &old);
    kill(0, sig);  // the whole group, this process with it: stopped here until SIGCONT
    sigprocmask(SIG_SETMASK, &old, nullptr);
    sigaction(sig, &mine, nullptr);
    by_watcher = watcher.ContinuedParent();
  }
  signals_.CatchTerminations();
  return by_watcher;
}

}  // namespace qs
