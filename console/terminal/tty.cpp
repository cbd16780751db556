/*
 * Wraps the POSIX calls for a tty, turning their many outcomes into a few. Input and output can go
 * through a private descriptor from OpenPrivate, or through the shared one, whose O_NONBLOCK flag
 * SharedNonBlocking sets and later takes off. WriteNow and ReadNow then treat "not now" as success
 * and a lost terminal as Status::HungUp(). Both ask SignalWatch after an interruption, so a
 * pending termination signal gets them back to the caller instead of retrying.
 */
#include "terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "terminal/signals.h"

namespace qs {

termios RawModes(const termios& original) {
  termios t = original;
  t.c_iflag &= ~(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  // With BRKINT and PARMRK off, a break would otherwise be read as a zero byte.
  t.c_iflag |= IGNBRK;
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // CSIZE masks the whole character-size field, so it is cleared before CS8 is put in.
  t.c_cflag &= ~(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;  // with VTIME 0: a non-blocking read with nothing waiting is EAGAIN
  t.c_cc[VTIME] = 0;
  return t;
}

int InputBaud(const termios& modes) {
  struct Speed {
    speed_t code;
    int baud;
  };
  // The B constants are codes that need not equal the speed, hence a table. With input B0 and
  // output B9600, the lookup uses the output code and gives 9600.
  static constexpr Speed SPEEDS[] = {
      {B50, 50},         {B75, 75},         {B110, 110},        {B134, 134},
      {B150, 150},       {B200, 200},       {B300, 300},        {B600, 600},
      {B1200, 1200},     {B1800, 1800},     {B2400, 2400},      {B4800, 4800},
      {B9600, 9600},     {B19200, 19200},   {B38400, 38400},    {B57600, 57600},
      {B115200, 115200}, {B230400, 230400}, {B460800, 460800},  {B500000, 500000},
      {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000}};
  speed_t code = cfgetispeed(&modes);
  if (code == B0) code = cfgetospeed(&modes);
  for (const Speed& s : SPEEDS) {
    if (s.code == code) return s.baud;
  }
  return 0;  // B0, or a speed above the table: fast enough for the shortest wait
}

Status SetModes(int fd, const termios& modes, int when) {
  for (;;) {
    if (tcsetattr(fd, when, &modes) == 0) return {};
    if (errno != EINTR) return Status::FromErrno("cannot set the terminal's modes");
  }
}

TtySize ReadSize(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return {};
  return {ws.ws_col, ws.ws_row};
}

namespace {

// A private non-blocking open of the tty behind `shared_fd`, checked to be that very tty.
int OpenPrivate(int shared_fd, int access) {
  const char* path = ttyname(shared_fd);
  if (path == nullptr) return -1;
  int fd = open(path, access | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat mine {
  }, theirs{};
  // The path is only a name, so the device numbers must match before the new descriptor is used.
  if (fstat(fd, &mine) != 0 || fstat(shared_fd, &theirs) != 0 || !S_ISCHR(mine.st_mode) ||
      mine.st_rdev != theirs.st_rdev) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int OpenPrivateInput(int in_fd) {
  return OpenPrivate(in_fd, O_RDONLY);
}

int OpenPrivateOutput(int out_fd) {
  return OpenPrivate(out_fd, O_WRONLY);
}

Status RequestInputSignal(int fd) {
  int flags = -1;
  // The owner is set before O_ASYNC, so the signal has a receiver from the moment it is enabled.
  if (fcntl(fd, F_SETOWN, getpid()) != 0 || (flags = fcntl(fd, F_GETFL)) < 0 ||
      fcntl(fd, F_SETFL, flags | O_ASYNC) != 0) {
    return Status::FromErrno("cannot ask for a signal on input");
  }
  return {};
}

bool SharedNonBlocking::Hold(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  // A flag found already set is not recorded, so Release() leaves it alone. If two descriptors
  // share one file description, the first call records it and the second ends here.
  if ((flags & O_NONBLOCK) != 0) return true;
  if (count_ == MAX_HELD || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  held_[count_++] = fd;
  return true;
}

void SetNonBlocking(int fd, bool on) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

void SharedNonBlocking::Release() {
  // count_ stays, so that Reapply() can find the same descriptors again.
  for (size_t i = 0; i < count_; ++i) SetNonBlocking(held_[i], false);
}

void SharedNonBlocking::Reapply() {
  for (size_t i = 0; i < count_; ++i) SetNonBlocking(held_[i], true);
}

void SharedNonBlocking::Forget() {
  Release();
  // With the count at 0, a later Release() or the destructor touches nothing.
  count_ = 0;
}

bool HungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool OwnsTerminal(int fd) {
  const pid_t group = tcgetpgrp(fd);
  // tcgetpgrp fails when this is not the controlling terminal, which counts as owning it.
  return group < 0 || group == getpgrp();
}

// Partial writes add up: of 10 bytes, if 6 are taken and the next write gives EAGAIN, `data` keeps
// the last 4, `written` grows by 6 and the result is success.
Status WriteNow(int fd, std::string_view& data, uint64_t& written) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      written += static_cast<uint64_t>(n);
    } else if (n < 0 && errno == EINTR) {
      // A termination signal ends a write that blocks: the terminal reports it next.
      if (SignalWatch::PendingTermination() != 0) return {};
    } else if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      return {};
    } else {
      return Status::HungUp();
    }
  }
  return {};
}

Status ReadNow(int fd, bool check_first, std::string& out) {
  if (check_first) {
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, 0);
    // A timeout and a failed poll both count as nothing waiting.
    if (r <= 0) return {};
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return Status::HungUp();
    if ((p.revents & POLLIN) == 0) return {};
  }
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      return {};
    }
    if (n == 0) return Status::HungUp();  // end of file on a tty: it hung up
    // With a termination signal pending, the next line returns success with `out` unchanged.
    if (errno == EINTR && SignalWatch::PendingTermination() == 0) continue;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return {};
    return Status::HungUp();  // EIO: the other side is gone
  }
}

}  // namespace qs
