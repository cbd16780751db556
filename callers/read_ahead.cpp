#include "callers/read_ahead.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace qs {

namespace {

// What f_type a FUSE file system's statfs() gives (linux/magic.h).
constexpr long FUSE_MAGIC = 0x65735546;

// An order to the helper: the scan reads at `scan` now; `restart`: the stretch begins
// there afresh. One datagram each, so an order is never split.
struct Order {
  int64_t scan;
  int64_t restart;
};

// Brings in the step at `offset` by mapping its first page alone and faulting it in: the
// fault reads the step ahead (in huge pages where the system caches files in them), while
// only the one page enters the helper's memory. True when done or when nothing more can be
// done for it (past the end of the file, a read error: the scan's own read tells); false
// when this way is not open here, and from then on (`usable` goes false).
bool BringIn(int fd, off_t offset, size_t page, bool& usable) {
#ifdef MADV_POPULATE_READ
  if (!usable) return false;
  void* mapped = mmap(nullptr, page, PROT_READ, MAP_SHARED, fd, offset);
  if (mapped == MAP_FAILED) {
    usable = false;  // a file system that cannot map, or a lock: advice from now on
    return false;
  }
  static_cast<void>(madvise(mapped, page, MADV_HUGEPAGE));
  const bool populated = madvise(mapped, page, MADV_POPULATE_READ) == 0;
  const int error = errno;
  munmap(mapped, page);
  if (populated || error != EINVAL) return true;  // EFAULT: past the end of the file
  usable = false;                                 // a system without it
  return false;
#else
  static_cast<void>(fd);
  static_cast<void>(offset);
  static_cast<void>(page);
  usable = false;
  return false;
#endif
}

// True when the step at `offset` holds no data on the disk (a hole, or past the end): there
// is nothing to read ahead, and filling it with zeros is the scan's own read's work. The
// descriptor's offset moves (the log is only ever read at given positions).
bool NothingToRead(int fd, off_t offset) {
  const off_t data = lseek(fd, offset, SEEK_DATA);
  if (data < 0) return errno == ENXIO;
  return data >= offset + ReadAhead::STEP_BYTES;
}

// The helper's body, in the child after fork(): system calls only (the parent may have had
// other threads, whose locks a child must not touch). `log` and `orders` are its only
// descriptors; it ends when the program closes its end of the orders, or dies.
[[noreturn]] void Serve(int log, int orders, size_t page) {
  off_t scan = 0;  // where the scan reads
  off_t next = 0;  // the steps below this offset are still to come
  bool mapping = true;
  for (;;) {
    const bool due = next > 0 && next > scan - ReadAhead::READ_AHEAD_BYTES;
    pollfd wait{orders, POLLIN, 0};
    if (poll(&wait, 1, due ? 0 : -1) > 0) {
      Order order;
      ssize_t got;
      while ((got = recv(orders, &order, sizeof order, MSG_DONTWAIT)) == sizeof order) {
        if (order.restart != 0) next = static_cast<off_t>(order.scan);
        scan = static_cast<off_t>(order.scan);
      }
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) _exit(0);
      continue;
    }
    if (!due) continue;
    const off_t step = (next - 1) / ReadAhead::STEP_BYTES * ReadAhead::STEP_BYTES;
    next = step;
    if (!NothingToRead(log, step) && !BringIn(log, step, page, mapping)) {
      static_cast<void>(posix_fadvise(log, step, ReadAhead::STEP_BYTES, POSIX_FADV_WILLNEED));
    }
  }
}

// Helpers killed whose end was not yet seen: reaped at the next chance, so none is left a
// zombie for long.
std::array<pid_t, 8> unreaped{};

// Reaps `pid` if it has ended; true when it is gone.
bool Reaped(pid_t pid) {
  const pid_t r = waitpid(pid, nullptr, WNOHANG);
  return r == pid || (r < 0 && errno == ECHILD);
}

void ReapLeftovers() {
  for (pid_t& pid : unreaped) {
    if (pid != 0 && Reaped(pid)) pid = 0;
  }
}

// Kills the helper and reaps it when it ends within a few milliseconds (a helper asleep
// in the kernel where even SIGKILL waits is left for later: nothing here waits on it).
void EndHelper(pid_t pid) {
  kill(pid, SIGKILL);
  const timespec pause{0, 100'000};
  for (int tries = 0; tries < 50; ++tries) {
    if (Reaped(pid)) return;
    nanosleep(&pause, nullptr);
  }
  ReapLeftovers();
  for (pid_t& slot : unreaped) {
    if (slot == 0) {
      slot = pid;
      return;
    }
  }
}

}  // namespace

bool ReadAhead::Suits(int fd) {
  struct statfs fs;
  return fstatfs(fd, &fs) != 0 || static_cast<long>(fs.f_type) != FUSE_MAGIC;
}

ReadAhead::~ReadAhead() {
  if (orders_ >= 0) close(orders_);
  if (helper_ > 0) EndHelper(helper_);
}

bool ReadAhead::StartHelper() {
  ReapLeftovers();
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const pid_t parent = getpid();
  // Every signal is blocked across the fork, so that the child runs no handler of the
  // program's before it has blocked them for good.
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &before);
  const pid_t pid = fork();
  if (pid == 0) {
    // Dies with the program, even by SIGKILL. Whatever signal is sent it (the terminal's
    // among them) stays blocked; a fault still kills it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    const int log = fcntl(fd_, F_DUPFD, 3);
    const int orders = fcntl(pair[1], F_DUPFD, 3);
    if (log < 0 || orders < 0 || dup2(log, 0) < 0 || dup2(orders, 1) < 0) _exit(0);
    close_range(2, ~0U, 0);  // the terminal's descriptors among them
    Serve(0, 1, page);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  close(pair[1]);
  if (pid < 0) {
    close(pair[0]);
    return false;
  }
  helper_ = pid;
  orders_ = pair[0];
  return true;
}

void ReadAhead::Follow(off_t offset, bool cached) {
  if (!cached) following_ = true;
  if (!following_) return;
  if (helper_ == 0 && !helper_failed_ && !StartHelper()) helper_failed_ = true;
  if (helper_ == 0) {
    if (restart_) advised_from_ = -1;
    restart_ = false;
    AdviseBelow(offset);
    return;
  }
  // The helper hears of the scan once it has gone down a step since the last order (it
  // then reads ahead up to a step less than the whole stretch), so that most blocks cost
  // it no wake-up.
  if (!restart_ && told_ >= 0 && offset > told_ - STEP_BYTES) return;
  const Order order{static_cast<int64_t>(offset), restart_ ? 1 : 0};
  // Never waits: a helper too far behind to take an order (its read hangs) misses it.
  if (send(orders_, &order, sizeof order, MSG_DONTWAIT | MSG_NOSIGNAL) == sizeof order) {
    restart_ = false;
    told_ = offset;
  }
}

void ReadAhead::AdviseBelow(off_t offset) {
  if (offset == 0) return;
  // Asked in steps of half the distance: a call every READ_AHEAD_BYTES / 2 of the scan.
  if (advised_from_ >= 0 && advised_from_ + READ_AHEAD_BYTES / 2 <= offset) return;
  const off_t below = advised_from_ >= 0 ? std::min(advised_from_, offset) : offset;
  const off_t from = std::max<off_t>(offset - READ_AHEAD_BYTES, 0);
  if (from >= below) return;
  static_cast<void>(posix_fadvise(fd_, from, below - from, POSIX_FADV_WILLNEED));
  advised_from_ = from;
}

}  // namespace qs
