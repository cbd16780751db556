#include "terminal/stop_watcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qs {

namespace {

constexpr char PENDING_OWN[] = "SigPnd:";     // signals sent to the thread
constexpr char PENDING_SHARED[] = "ShdPnd:";  // signals sent to the process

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

// The signals waiting for the process whose status text `status` reads (/proc's, read
// anew from its start); false when it cannot be read (the process is gone).
bool Pending(int status, uint64_t& mask) {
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
  return got > 0;
}

[[noreturn]] void Watch(pid_t parent, int status, uint64_t terminations) {
  // Nothing of the parent's goes on here: no handler, no descriptor but the status text
  // (the terminal's above all), and the watcher dies with the parent.
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (int fd = 0; fd < status; ++fd) close(fd);
  close_range(static_cast<unsigned>(status) + 1, ~0U, 0);
  const auto interval = std::chrono::nanoseconds(StopWatcher::WATCH_INTERVAL).count();
  const timespec pause{0, static_cast<long>(interval)};
  for (;;) {
    if (getppid() != parent) _exit(0);
    uint64_t pending = 0;
    if (!Pending(status, pending)) _exit(0);
    if ((pending & terminations) != 0) {
      kill(parent, SIGCONT);
      _exit(0);
    }
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

StopWatcher::StopWatcher(uint64_t terminations) {
  if (terminations == 0) return;
  const pid_t parent = getpid();
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(parent));
  const int status = open(path, O_RDONLY | O_CLOEXEC);
  uint64_t ignored = 0;
  if (status >= 0 && Pending(status, ignored)) {  // else no /proc: nothing to watch with
    pid_ = fork();
    if (pid_ == 0) Watch(parent, status, terminations);
  }
  if (status >= 0) close(status);
}

StopWatcher::~StopWatcher() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace qs
