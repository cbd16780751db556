#pragma once
// The one system call the log's bytes come through. Tests put a read of their own in its
// place to make chosen reads fail as a failing disk would.

#include <sys/types.h>

#include <cstddef>

namespace qs {

using PositionedRead = ssize_t (*)(int fd, void* buffer, size_t length, off_t offset);

// The read in use: pread(), unless another was set.
PositionedRead CallersRead();
// Reads the log with `read` from now on; nullptr goes back to pread().
void SetCallersRead(PositionedRead read);

}  // namespace qs
