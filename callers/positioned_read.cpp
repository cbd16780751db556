/*
 * Keeps one process-wide read function that callers fetch and replace, and a cache-only read that
 * works only while that function is pread().
 */
#include "callers/positioned_read.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace qs {

namespace {

PositionedRead current_read = &pread;

}  // namespace

PositionedRead CallersRead() {
  return current_read;
}

void SetCallersRead(PositionedRead read) {
  current_read = read != nullptr ? read : &pread;
}

ssize_t ReadCached(int fd, void* buffer, size_t length, off_t offset) {
#ifdef RWF_NOWAIT
  // preadv2 would bypass a substituted read; errno keeps its old value here.
  if (current_read != &pread) return -1;
  iovec into{buffer, length};
  return preadv2(fd, &into, 1, offset, RWF_NOWAIT);
#else
  static_cast<void>(fd);
  static_cast<void>(buffer);
  static_cast<void>(length);
  static_cast<void>(offset);
  errno = EOPNOTSUPP;
  return -1;
#endif
}

}  // namespace qs
