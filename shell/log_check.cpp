#include "shell/log_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qs {
namespace {

// The open's failures that describe the log or its path: the log is not there to read.
bool LogIsAbsent(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ELOOP:
    case ENAMETOOLONG:
    case ENXIO:
    case ENODEV:
      return true;
    default:
      return false;
  }
}

}  // namespace

void ThrowUnlessLogIsAbsent(const char* path) {
  // Opened as the existence test opens it: never waiting on a FIFO or a device.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);  // there now, or a directory: the test's answer stands
    return;
  }
  const int error = errno;
  if (!LogIsAbsent(error)) {
    throw LogCheckFailed(std::string("cannot look for ") + path + ": " + std::strerror(error));
  }
}

}  // namespace qs
