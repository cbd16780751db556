#pragma once
// The system calls the log's bytes come through. Tests put a read of their own in place of
// the plain one to make chosen reads fail as a failing disk would.

#include <sys/types.h>

#include <cstddef>

namespace qs {

using PositionedRead = ssize_t (*)(int fd, void* buffer, size_t length, off_t offset);

// The read in use: pread(), unless another was set.
PositionedRead CallersRead();
// Reads the log with `read` from now on; nullptr goes back to pread().
void SetCallersRead(PositionedRead read);

// Reads from `offset` only what the page cache already holds, never waiting on the device
// (preadv2 with RWF_NOWAIT): the bytes read, fewer than asked where a page is not cached or
// the file ends; -1 where none could be read so (the first page not cached, a system or
// file system that cannot read without waiting), and always while another read is set in
// place of pread(), so that every byte then comes through that read.
ssize_t ReadCached(int fd, void* buffer, size_t length, off_t offset);

}  // namespace qs
