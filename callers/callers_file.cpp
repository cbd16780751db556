#include "callers/callers_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "console/runtime_error.h"

namespace qs {

static_assert(sizeof(off_t) >= 8, "record positions need a 64-bit file offset");

namespace {

// Read only, never inherited, never a controlling terminal, and never blocking in open()
// whatever the name turns out to be; the fstat() after the open refuses anything but a
// regular file. On a regular file O_NONBLOCK only makes a mandatory lock fail at once
// (70) instead of waiting.
constexpr int OPEN_FLAGS = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

[[noreturn]] void Fail(int err, bool creating) {
  throw RuntimeError(CallersErrorNumber(err, creating));
}

int OpenRetrying(const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Creates the missing log empty. O_EXCL keeps a dangling symbolic link from creating a
// file somewhere else; if the name has appeared meanwhile, it is opened as it is.
int CreateEmptyLog() {
  int fd = OpenRetrying(CALLERS_NAME, OPEN_FLAGS | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) return fd;
  if (errno != EEXIST) Fail(errno, true);
  fd = OpenRetrying(CALLERS_NAME, OPEN_FLAGS);
  if (fd < 0) Fail(errno, false);
  return fd;
}

}  // namespace

void CallersFile::OpenCallers() {
  CloseCallers();

  struct stat st;
  int fd;
  if (stat(CALLERS_NAME, &st) == 0) {
    if (!S_ISREG(st.st_mode)) throw RuntimeError(ERR_PATH_FILE_ACCESS);
    fd = OpenRetrying(CALLERS_NAME, OPEN_FLAGS);
    if (fd < 0) Fail(errno, false);
  } else if (errno == ENOENT) {
    fd = CreateEmptyLog();
  } else {
    Fail(errno, false);
  }

  // The name may have been replaced between stat() and open(): the open file decides.
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    Fail(err, false);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    throw RuntimeError(ERR_PATH_FILE_ACCESS);
  }

  fd_ = fd;
  count_ = static_cast<int64_t>(st.st_size) / RECORD_LENGTH;
  at_end_ = false;
  record_.fill(0);
}

const CallerRecord& CallersFile::ReadRecord(int64_t n) {
  if (n <= 0) throw RuntimeError(ERR_BAD_RECORD_NUMBER);
  if (fd_ < 0) throw RuntimeError(ERR_PATH_FILE_ACCESS);

  // Bytes the kernel does not give stay NULs, so a record past the end (or cut short by
  // a truncation since the open) never shows bytes of an earlier read.
  CallerRecord text{};
  size_t got = 0;
  constexpr int64_t LAST_POSITION = std::numeric_limits<off_t>::max() / RECORD_LENGTH;
  if (n - 1 < LAST_POSITION) {
    const off_t offset = static_cast<off_t>(n - 1) * RECORD_LENGTH;
    while (got < text.size()) {
      ssize_t r =
          pread(fd_, text.data() + got, text.size() - got, offset + static_cast<off_t>(got));
      if (r < 0) {
        if (errno == EINTR) continue;
        Fail(errno, false);
      }
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
  }  // else: a position no file can reach lies past the end

  record_ = text;
  at_end_ = got < text.size();
  return record_;
}

int CallersFile::ReleaseDescriptor() noexcept {
  if (fd_ < 0) return 0;
  int fd = fd_;
  fd_ = -1;
  count_ = 0;
  at_end_ = false;
  // The descriptor is gone after close() whatever it returns (EINTR included), so it is
  // never closed twice.
  if (close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

void CallersFile::CloseCallers() {
  // The error table knows no disk errors of a close: any refusal is 75.
  if (ReleaseDescriptor() != 0) throw RuntimeError(ERR_PATH_FILE_ACCESS);
}

int CallersErrorNumber(int err, bool creating) {
  switch (err) {
    case EIO:
      return ERR_DEVICE_IO;
    case EROFS:  // a write-protected medium refusing the new log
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
    case ENOSPC:
    case EDQUOT:
      return creating ? ERR_TOO_MANY_FILES : ERR_PATH_FILE_ACCESS;
    default:
      return ERR_PATH_FILE_ACCESS;
  }
}

}  // namespace qs
