#pragma once
// Small wrappers round the tty system calls the terminal makes: modes, size, a private
// input descriptor, whole writes and reads that never block, hangup checks.

#include <termios.h>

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

// Whether the terminal behind `fd` hung up (checked without waiting).
bool HungUp(int fd);

// Writes all of `data`, on through interruptions and partial writes, waiting when the
// descriptor is non-blocking and full. Counts the bytes written in `written`. A failure
// when the terminal is gone (EIO, EPIPE, ENXIO and the like).
Status WriteAll(int fd, std::string_view data, uint64_t& written);

enum class [[nodiscard]] WriteStatus{Done, Full, Gone};
// Writes what the descriptor takes now of `data` (it must be non-blocking), on through
// interruptions, removing what was written from its front and counting it in `written`.
// Done: all of it was taken; Full: the terminal takes no more for now; Gone: the
// terminal is gone.
WriteStatus WriteWhatFits(int fd, std::string_view& data, uint64_t& written);

enum class [[nodiscard]] ReadStatus{Data, Empty, HungUp};
// One read() of what is waiting, without blocking: `fd` is non-blocking, or
// `check_first` asks poll() first. Data appends to `out`.
ReadStatus ReadWaiting(int fd, bool check_first, std::string& out);

}  // namespace qs
