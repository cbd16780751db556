#pragma once
// Small wrappers round the tty system calls the terminal makes: modes, size, private
// descriptors, writes and reads that never block, hangup checks, whether the process may
// use the terminal. What can fail gives a Status (terminal/status.h), the layer's one
// error style.

#include <termios.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/status.h"

namespace qs {

// The raw modes of the program: no echo, no line editing, no signals from keys (Ctrl-C
// arrives as byte 3), no flow control, no input or output translation, a break ignored.
termios RawModes(const termios& original);
// The input speed of the line in bits a second (the output speed when the input speed is
// given as 0, "the same"); 0 when the modes give none.
int InputBaud(const termios& modes);
// tcsetattr, again after an interruption.
Status SetModes(int fd, const termios& modes, int when);

// The window size; 0 x 0 when the terminal does not tell.
struct TtySize {
  int cols = 0;
  int rows = 0;
};
TtySize ReadSize(int fd);

// A private, non-blocking, read-only open of the tty behind `in_fd` (so the non-blocking
// mode never reaches the descriptor the caller shares with its shell); -1 when it cannot.
[[nodiscard]] int OpenPrivateInput(int in_fd);
// The same for output: a private, non-blocking, write-only open of the tty behind
// `out_fd`; -1 when it cannot.
[[nodiscard]] int OpenPrivateOutput(int out_fd);
// Asks for SIGIO whenever input arrives on `fd` (which must be private to this process).
Status RequestInputSignal(int fd);

// Sets or takes off O_NONBLOCK on `fd`'s file description; nothing when its flags cannot be
// read. Safe in a signal handler.
void SetNonBlocking(int fd, bool on);

// Reads and writes that never block on descriptors the process shares with others (the
// standard input and output its shell handed over), for when the tty cannot be opened
// privately (it belongs to another user): O_NONBLOCK is set on their file descriptions
// while the program holds the terminal, and taken off again whenever it lets the terminal
// go, so that whoever shares them never finds it. Only what was set here is taken off.
class SharedNonBlocking {
 public:
  static constexpr size_t MAX_HELD = 2;

  SharedNonBlocking() = default;
  ~SharedNonBlocking() { Forget(); }
  SharedNonBlocking(const SharedNonBlocking&) = delete;
  SharedNonBlocking& operator=(const SharedNonBlocking&) = delete;

  // Makes `fd` non-blocking; true when it is now (set here, or set already).
  bool Hold(int fd);
  // Takes O_NONBLOCK off again where Hold() set it (before the process stops, say).
  void Release();
  // Sets it again after a Release() (or where someone took it off meanwhile).
  void Reapply();
  // Release(), and nothing is held any more.
  void Forget();

  // The descriptors whose O_NONBLOCK was set here (for the crash path).
  const int* held() const { return held_.data(); }
  size_t held_count() const { return count_; }

 private:
  std::array<int, MAX_HELD> held_{};
  size_t count_ = 0;
};

// Whether the terminal behind `fd` hung up (checked without waiting).
bool HungUp(int fd);

// Whether the process may set the modes of the terminal behind `fd` and write to it
// without being stopped for it: its process group is the terminal's foreground group, or
// the terminal is not its controlling terminal (job control does not apply then).
// Async-signal-safe.
bool OwnsTerminal(int fd);

// Writes what the descriptor takes now of `data` (all of it, waiting, when the descriptor
// blocks), on through interruptions but a termination signal's, removing what was written
// from its front and counting it in `written`. Success with `data` empty: all of it was
// taken; with some left: the terminal takes no more for now (or a termination signal
// came). Status::HungUp(): the terminal is gone (EIO, EPIPE, ENXIO and the like).
Status WriteNow(int fd, std::string_view& data, uint64_t& written);
// One read() of what is waiting, without blocking: `fd` is non-blocking, or `check_first`
// asks poll() first. Appends to `out` what was read (nothing when nothing waits, or a
// termination signal interrupted the read); Status::HungUp() when the terminal is gone.
Status ReadNow(int fd, bool check_first, std::string& out);

}  // namespace qs
