#pragma once
// The terminal: the console's key source and display over a real tty, put together from
// its rooms (the hold on the terminal, terminal/terminal_hold.h, with job control,
// terminal/job_control.h; the input pump, terminal/input_pump.h; the output,
// terminal/output.h; the size policy, terminal/size_policy.h). Its own job is the routing
// between them: what the hold hands over to the pump, a key to the program, to the stop
// (Ctrl-Z) or to the notice's quit keys, and the wait for whichever comes first of input,
// a signal, the clock and room to write. It takes its file descriptors from its caller
// (tests pass a pty). Start() puts the terminal into the program's modes (raw input, and
// through the output the alternate screen, the cursor hidden and, where the terminal tells
// its state, autowrap off); Stop() and every way out of the process give it back as it was.
// Output is paced by what the terminal takes.
//
// Errors: inside the terminal layer every step that can fail answers a Status
// (terminal/status.h); here, where the layer meets the program, an end becomes the
// program's way out (terminal/exits.h): TerminationSignal, TerminalLost or QuitRequested,
// thrown from a key poll, a wait or a frame.
//
// Signals: SIGTERM, SIGHUP and SIGINT only set a flag and wake the wait; the next key
// poll or wait throws TerminationSignal, main() gives the terminal back and ends by the
// signal, the restore written with a bounded wait. SIGWINCH redraws everything at the
// next frame (a wait returns so that the caller presents). Ctrl-Z and SIGTSTP stop the
// whole job with the terminal given back, and take it up again with a full redraw. A crash
// signal writes the precomputed restore bytes, resets the modes and dies by the signal.
// After a hangup nothing more is written (TerminalLost is thrown).
//
// Size: 80x25 or larger shows the screen at the top left, the rest blank; smaller shows
// the program's notice in its place until the terminal is enlarged, and only the notice's
// quit keys act behind it (terminal/size_policy.h).

#include <memory>
#include <optional>
#include <string>

#include "model/console.h"
#include "terminal/size_policy.h"
#include "terminal/status.h"

namespace qs {

class Terminal final : public KeySource, public Display {
 public:
  // Why this terminal cannot be used (standard input or output not a terminal, or a
  // terminal that cannot address the cursor such as TERM=dumb), or nothing when it can.
  // Writes nothing.
  static std::optional<std::string> Unusable(int in_fd, int out_fd);

  // `clock` times the keys, the answers and the frames (the program's: system_clock.h).
  Terminal(int in_fd, int out_fd, SizeNotice notice, Clock& clock);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Sets the terminal up; a failure when it cannot (nothing left changed).
  Status Start();
  // Gives the terminal back exactly as Start() found it. Safe to call twice; writes
  // nothing after a hangup. Returns the termination signal that ended the run or came
  // while the terminal was given back (the caller ends by it), 0 for none. SIGINT and
  // SIGQUIT stay blocked after it, so that Ctrl-C or Ctrl-\ typed as the program leaves
  // ends nothing (one another process sent is returned); a new Start() unblocks them.
  int Stop();

  // KeySource
  void WaitForInput(std::optional<SteadyTime> until) override;
  void DiscardTypeAhead() override;
  // Throws TerminationSignal when one has come.
  void AfterInterruptedCall() override;

  // Display
  bool Present(const Screen& screen, int bells) override;
  int ColourCount() const override;

  // Bytes written to the terminal since Start() (for measuring).
  uint64_t bytes_written() const;

 private:
  std::optional<PcKey> PollKeyNow() override;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qs
