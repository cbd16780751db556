#include "callers/read_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>

namespace qs {

namespace {

// The thread waits, maps and advises: a small stack does.
constexpr size_t THREAD_STACK_BYTES = size_t{256} << 10;

// Brings in the step at `offset` by mapping its first page alone and faulting it in: the
// fault reads the step ahead (in huge pages where the system caches files in them), while
// only the one page enters the process's memory. True when done or when nothing more can
// be done for it (past the end of the file, a read error: the scan's own read tells);
// false when this way is not open here, and from then on (`usable` goes false).
bool BringIn(int fd, off_t offset, bool& usable) {
#ifdef MADV_POPULATE_READ
  if (!usable) return false;
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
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

}  // namespace

struct ReadAhead::Shared {
  std::mutex mutex;
  std::condition_variable wanted;
  off_t scan = 0;  // where the scan reads
  off_t next = 0;  // the steps below this offset are still to come
  bool end = false;
  int fd = -1;  // the thread's own duplicate, closed by the thread

  // Something to bring in: a step below `next` within READ_AHEAD_BYTES of the scan.
  bool Due() const { return next > 0 && next > scan - READ_AHEAD_BYTES; }
};

void* ReadAhead::Run(void* argument) {
  std::shared_ptr<Shared> shared;
  {
    auto* handed = static_cast<std::shared_ptr<Shared>*>(argument);
    shared = std::move(*handed);
    delete handed;
  }
  Shared& s = *shared;
  bool mapping = true;
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.wanted.wait(lock, [&] { return s.end || s.Due(); });
    if (s.end) break;
    const off_t step = (s.next - 1) / STEP_BYTES * STEP_BYTES;
    s.next = step;
    lock.unlock();
    if (!NothingToRead(s.fd, step) && !BringIn(s.fd, step, mapping)) {
      static_cast<void>(posix_fadvise(s.fd, step, STEP_BYTES, POSIX_FADV_WILLNEED));
    }
    lock.lock();
  }
  close(s.fd);
  return nullptr;
}

ReadAhead::~ReadAhead() {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->end = true;
  }
  shared_->wanted.notify_one();
}

bool ReadAhead::StartThread() {
  const int own = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return false;
  std::shared_ptr<Shared> shared;
  std::shared_ptr<Shared>* handed = nullptr;
  try {
    shared = std::make_shared<Shared>();
    handed = new std::shared_ptr<Shared>(shared);
  } catch (const std::bad_alloc&) {
    close(own);
    return false;
  }
  shared->fd = own;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, std::max<size_t>(THREAD_STACK_BYTES, PTHREAD_STACK_MIN));
  // Every signal sent is the main thread's: blocked here, the thread starts with them
  // blocked. Those a fault raises stay open, so that a fault here meets the crash handler
  // (which gives the terminal back) as one in the main thread would.
  sigset_t blocked, before;
  sigfillset(&blocked);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
    sigdelset(&blocked, fault);
  }
  pthread_sigmask(SIG_SETMASK, &blocked, &before);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, Run, handed);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    delete handed;
    close(own);
    return false;
  }
  shared_ = std::move(shared);
  return true;
}

void ReadAhead::Follow(off_t offset) {
  if (!shared_ && !thread_failed_ && !StartThread()) thread_failed_ = true;
  if (!shared_) {
    if (restart_) advised_from_ = -1;
    restart_ = false;
    AdviseBelow(offset);
    return;
  }
  bool due;
  {
    std::lock_guard lock(shared_->mutex);
    if (restart_) shared_->next = offset;
    shared_->scan = offset;
    due = shared_->Due();
  }
  restart_ = false;
  if (due) shared_->wanted.notify_one();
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
