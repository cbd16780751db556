#include "callers/callers_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <limits>

#include "callers/file_errors.h"
#include "callers/positioned_read.h"

namespace qs {

static_assert(sizeof(off_t) >= 8, "record positions need a 64-bit file offset");

namespace {

// The highest record whose block's offsets a file offset holds.
constexpr int64_t LAST_RECORD =
    std::numeric_limits<off_t>::max() / RECORD_LENGTH - CallersFile::BLOCK_RECORDS;

// Read only, never inherited, never a controlling terminal, and never blocking in open()
// whatever the name turns out to be; the fstat() after the open refuses anything but a
// regular file. On a regular file O_NONBLOCK only makes a mandatory lock fail at once
// (70) instead of waiting.
constexpr int OPEN_FLAGS = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

#ifdef O_NOATIME
constexpr int KEEP_ACCESS_TIME = O_NOATIME;
#else
constexpr int KEEP_ACCESS_TIME = 0;
#endif

[[noreturn]] void Fail(int err) {
  throw RuntimeError(CallersErrorNumber(err));
}

// A call interrupted by a signal: the console says whether to go on (a termination ends
// the program: a log on a file system whose calls hang must not keep it waiting).
void AfterInterrupt(Console* console) {
  if (console != nullptr) console->AfterInterruptedCall();
}

int OpenRetrying(const char* name, int flags, Console* console) {
  int fd;
  for (;;) {
    fd = open(name, flags);
    if (fd >= 0 || errno != EINTR) return fd;
    AfterInterrupt(console);
  }
}

// Opens the log leaving its access time alone, where the process may: the system refuses
// that (EPERM) to a process that neither owns the file nor holds the capability, and then
// the plain open serves.
int OpenForReading(Console* console) {
  int fd = OpenRetrying(CALLERS_NAME, OPEN_FLAGS | KEEP_ACCESS_TIME, console);
  if (fd < 0 && errno == EPERM && KEEP_ACCESS_TIME != 0) {
    fd = OpenRetrying(CALLERS_NAME, OPEN_FLAGS, console);
  }
  return fd;
}

// True when the folder holds nothing of that name, not even a dangling symbolic link.
bool NameIsMissing() {
  struct stat st;
  return lstat(CALLERS_NAME, &st) != 0 && errno == ENOENT;
}

// A failure to reach the log: raised, unless the log is missing.
void FailUnlessMissing(int err) {
  if (err != ENOENT || !NameIsMissing()) Fail(err);  // a dangling link is refused (75)
}

// The log opened for reading and its size, or -1 when it is missing.
int OpenLog(off_t& size, Console* console) {
  struct stat st;
  if (stat(CALLERS_NAME, &st) != 0) {
    FailUnlessMissing(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) throw RuntimeError(ERR_PATH_FILE_ACCESS);
  int fd = OpenForReading(console);
  if (fd < 0) {
    FailUnlessMissing(errno);  // removed since the stat()
    return -1;
  }
  // The name may have been replaced between stat() and open(): the open file decides.
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    Fail(err);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    throw RuntimeError(ERR_PATH_FILE_ACCESS);
  }
  size = st.st_size;
  return fd;
}

// Reads up to `wanted` bytes from `offset` with as many reads as it takes, stopping at the
// end of the file: the bytes read, or -1 with errno set. With `all_cached`, what the page
// cache holds is taken first without waiting, and `all_cached` tells whether that was all
// of it (no read had to wait on the device).
ssize_t ReadAsFarAsTheFile(int fd, char* into, size_t wanted, off_t offset, Console* console,
                           bool* all_cached = nullptr) {
  const PositionedRead read_at = CallersRead();
  size_t got = 0;
  if (all_cached != nullptr) {
    const ssize_t cached = ReadCached(fd, into, wanted, offset);
    got = cached > 0 ? std::min(static_cast<size_t>(cached), wanted) : 0;
    *all_cached = cached >= 0;  // until a plain read brings in more
  }
  while (got < wanted) {
    const ssize_t r = read_at(fd, into + got, wanted - got, offset + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) {
      AfterInterrupt(console);
      continue;
    }
    if (all_cached != nullptr && r != 0) *all_cached = false;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  // A read that meets a truncation may hand over the cut part as zeros (the system zeroes
  // the tail of a cut page while the read copies it, by the size from before the cut): the
  // size after the read decides how much of it was there.
  struct stat st;
  if (got > 0 && fstat(fd, &st) == 0 && st.st_size < offset + static_cast<off_t>(got)) {
    got = static_cast<size_t>(std::max<off_t>(st.st_size - offset, 0));
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

void CallersFile::OpenCallers() {
  CloseCallers();
  // A missing log reads as an empty one and is not created: a file this program made
  // could be one the board's own software may not append to.
  off_t size = 0;
  fd_ = OpenLog(size, console_);
  open_ = true;
  if (fd_ >= 0 && ReadAhead::Suits(fd_)) ahead_.emplace(fd_);
  count_ = static_cast<int64_t>(size) / RECORD_LENGTH;
  at_end_ = false;
}

RecordBytes CallersFile::RecordOutsideBlock(int64_t n) {
  if (n <= 0) throw RuntimeError(ERR_BAD_RECORD_NUMBER);
  if (!open_) throw RuntimeError(ERR_PATH_FILE_ACCESS);
  // A log missing at the open reads as an empty one; no file reaches past LAST_RECORD.
  if (fd_ < 0 || n > LAST_RECORD) return Missing();
  if (n < block_first_ || n > block_last_) {
    // The aligned block that holds n, cut at the last record counted at the open, or at n
    // past it (appended since the open).
    const off_t start = Offset(n) / BLOCK_BYTES * BLOCK_BYTES;
    const int64_t first = start / RECORD_LENGTH + 1;
    const bool cached = FillBlock(first, std::min(first + BLOCK_RECORDS - 1, std::max(count_, n)));
    if (ahead_) ahead_->Follow(start, cached);
    if (n <= whole_last_) return Record(n);
  }
  if (block_failed_) return ReadAlone(n);
  return Missing();  // beyond what the block's read reached: cut short since the open
}

void CallersFile::ReadSpan(int64_t lowest, int64_t highest) {
  DropBlock();
  if (!open_) return;
  if (fd_ < 0) return;
  lowest = std::max<int64_t>(lowest, 1);
  highest = std::min(highest, LAST_RECORD);
  if (lowest > highest) return;
  assert(highest - lowest < BLOCK_RECORDS);
  FillBlock(lowest, std::min(highest, lowest + BLOCK_RECORDS - 1));
}

void CallersFile::DropBlock() {
  block_first_ = 1;
  block_last_ = whole_last_ = 0;
  block_failed_ = false;
  if (ahead_) ahead_->Restart();
}

bool CallersFile::FillBlock(int64_t first, int64_t last) {
  if (!block_) {
    block_.reset(new (BLOCK_ALIGNMENT) char[static_cast<size_t>(BLOCK_BYTES)]);
  }
  const auto wanted = static_cast<size_t>(last - first + 1) * RECORD_LENGTH;
  bool cached = false;
  const ssize_t got =
      ReadAsFarAsTheFile(fd_, block_.get(), wanted, Offset(first), console_, &cached);
  block_failed_ = got < 0;
  block_first_ = first;
  block_last_ = last;
  whole_last_ = first + std::max<ssize_t>(got, 0) / RECORD_LENGTH - 1;
  return cached;
}

RecordBytes CallersFile::ReadAlone(int64_t n) {
  const ssize_t got = ReadAsFarAsTheFile(fd_, one_.data(), one_.size(), Offset(n), console_);
  if (got < 0) Fail(errno);
  if (got < RECORD_LENGTH) return Missing();
  at_end_ = false;
  return one_;
}

RecordBytes CallersFile::Missing() {
  // A record that is not whole is never shown: whatever bytes a partial record holds, or
  // a record cut short by a truncation since the open, it reads as NULs.
  one_.fill(0);
  at_end_ = true;
  return one_;
}

int CallersFile::ReleaseDescriptor() noexcept {
  open_ = false;
  count_ = 0;
  at_end_ = false;
  DropBlock();
  ahead_.reset();
  if (fd_ < 0) return 0;
  int fd = fd_;
  fd_ = -1;
  // The descriptor is gone after close() whatever it returns (EINTR included), so it is
  // never closed twice.
  if (close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

void CallersFile::CloseCallers() {
  // The error table knows no disk errors of a close: any refusal is 75.
  if (ReleaseDescriptor() != 0) throw RuntimeError(ERR_PATH_FILE_ACCESS);
}

int CallersErrorNumber(int err) {
  switch (err) {
    case EIO:
      return ERR_DEVICE_IO;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EDEADLK:
    case ETXTBSY:
      return ERR_PERMISSION_DENIED;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return ERR_DISK_NOT_READY;
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE:
      return ERR_DISK_MEDIA;
#endif
    case EMFILE:
    case ENFILE:
      return ERR_TOO_MANY_FILES;
    default:
      return ERR_PATH_FILE_ACCESS;
  }
}

}  // namespace qs
