#include "callers/read_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>

namespace qs {

namespace {

// The thread waits, maps and advises: a small stack does.
constexpr size_t THREAD_STACK_BYTES = size_t{256} << 10;
// A huge page's size here, and so the alignment a mapping must not have: a step mapped one
// page off it is never mapped whole into the process, only the pages around the touched
// one, so its memory stays flat while the page cache takes the step in large pieces.
constexpr uintptr_t HUGE_PAGE_BYTES = uintptr_t{2} << 20;

// Where steps are mapped, one at a time: a reserved stretch of address space, never
// readable between steps.
class StepWindow {
 public:
  StepWindow() {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    reserved_ = static_cast<size_t>(ReadAhead::STEP_BYTES) + HUGE_PAGE_BYTES + page_;
    void* area =
        mmap(nullptr, reserved_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) return;
    base_ = static_cast<char*>(area);
    const uintptr_t aligned =
        (reinterpret_cast<uintptr_t>(base_) + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    window_ = reinterpret_cast<char*>(aligned + page_);
  }
  ~StepWindow() {
    if (base_ != nullptr) munmap(base_, reserved_);
  }
  StepWindow(const StepWindow&) = delete;
  StepWindow& operator=(const StepWindow&) = delete;

  // Brings in the step at `offset` by faulting its first page: true when done or when
  // nothing more can be done for it (beyond the end, a read error: the scan's own read
  // tells), false when this way is not open here and advice must serve.
  bool BringIn(int fd, off_t offset) {
#ifdef MADV_POPULATE_READ
    if (window_ == nullptr || !usable_) return false;
    const auto length = static_cast<size_t>(ReadAhead::STEP_BYTES);
    if (mmap(window_, length, PROT_READ, MAP_SHARED | MAP_FIXED, fd, offset) == MAP_FAILED) {
      usable_ = false;  // a file system that cannot map, or a lock: advice from now on
      Clear();
      return false;
    }
    // Large pieces where the system caches files in them; plain read-around elsewhere.
    static_cast<void>(madvise(window_, length, MADV_HUGEPAGE));
    const bool populated = madvise(window_, page_, MADV_POPULATE_READ) == 0;
    const int error = errno;
    Clear();
    if (populated || error != EINVAL) return true;  // EFAULT: past the end of the file
    usable_ = false;                                // a system without it
    return false;
#else
    static_cast<void>(fd);
    static_cast<void>(offset);
    return false;
#endif
  }

 private:
  // The step unmapped again, the window reserved as before.
  void Clear() {
    if (mmap(window_, static_cast<size_t>(ReadAhead::STEP_BYTES), PROT_NONE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) == MAP_FAILED) {
      munmap(window_, static_cast<size_t>(ReadAhead::STEP_BYTES));
      usable_ = false;
    }
  }

  size_t page_ = 4096;
  size_t reserved_ = 0;
  char* base_ = nullptr;
  char* window_ = nullptr;
  bool usable_ = true;
};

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
  StepWindow window;
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.wanted.wait(lock, [&] { return s.end || s.Due(); });
    if (s.end) break;
    const off_t step = (s.next - 1) / STEP_BYTES * STEP_BYTES;
    s.next = step;
    lock.unlock();
    if (!window.BringIn(s.fd, step)) {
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
  // Every signal is the main thread's: blocked here, the thread starts with them blocked.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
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
