#pragma once
// The wait on descriptors with a timeout in nanoseconds (ppoll), right on every system.
//
// On a 32-bit system built with 64-bit time (_TIME_BITS=64), glibc 2.36's fortified
// ppoll() (_FORTIFY_SOURCE) calls the entry point of 32-bit time with the 64-bit timeout,
// which reads as zero: every wait would return at once and the program spin. There the
// entry point of 64-bit time is called by its own name.
#include <poll.h>
#include <signal.h>
#include <time.h>

#if defined(__USE_TIME_BITS64)
extern "C" int __ppoll64(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask);
#endif

namespace qs {

// ppoll(fds, count, timeout, nullptr): waits until a descriptor is ready, a signal comes or
// the timeout (none: nullptr) has passed.
inline int WaitOnDescriptors(pollfd* fds, nfds_t count, const timespec* timeout) {
#if defined(__USE_TIME_BITS64)
  return __ppoll64(fds, count, timeout, nullptr);
#else
  return ppoll(fds, count, timeout, nullptr);
#endif
}

}  // namespace qs
