#pragma once
// The hold on the terminal: taking it (the raw modes, the private descriptors, the signal
// handlers, the questions of start-up and the program's modes) and giving it back exactly
// as it was found, with the undo list of the set-up; the stop of the job (Ctrl-Z, SIGTSTP)
// with the terminal given back meanwhile, and the wait for it while the program is a
// background job (both through terminal/job_control.h); and the signals and hangups that
// end the hold. Each step answers a Status (terminal/status.h): success, the terminal
// lost (why), or an end by a termination signal; the terminal turns an end into the
// program's way out.
//
// The descriptors are the hold's: it opens the private ones and closes them, and hands
// each over as a value, the output's to the output and the input's (TerminalInput) to
// whoever reads it.

#include <termios.h>

#include <functional>
#include <vector>

#include "model/clock.h"
#include "terminal/job_control.h"
#include "terminal/output.h"
#include "terminal/signals.h"
#include "terminal/status.h"
#include "terminal/tty.h"

namespace qs {

// Where the terminal's input is read, as the hold hands it over.
struct TerminalInput {
  int fd = -1;                 // a private non-blocking open of the tty, or the caller's
  bool may_block = false;      // a read of `fd` may block: it is polled for first
  bool signals_input = false;  // SIGIO tells when input arrives on `fd`
  int baud = 0;                // the line's input speed (0: not told)
};

class TerminalHold {
 public:
  // Called whenever the hold takes the terminal, before its questions: the input to read
  // from, with nothing of an earlier hold's left in it; and with no descriptor (fd -1)
  // when it gives the terminal up, before the descriptor closes.
  using InputTaker = std::function<void(const TerminalInput&)>;
  // Reads input until the questions asked are answered or `deadline` has passed: success
  // (the answers came, or the deadline), the terminal hung up, or a termination signal
  // came (the wait ends at once).
  using AnswerWait = std::function<Status(SteadyTime deadline)>;

  // `in_fd`, `out_fd`: the caller's descriptors of the terminal; `output` writes to the
  // one the hold hands it (Attach) while it holds the terminal.
  TerminalHold(int in_fd, int out_fd, TerminalOutput& output, SignalWatch& signals, Clock& clock,
               InputTaker take_input, AnswerWait await_answers);
  ~TerminalHold() { static_cast<void>(Release()); }
  TerminalHold(const TerminalHold&) = delete;
  TerminalHold& operator=(const TerminalHold&) = delete;

  // Takes the terminal (at once in the foreground; after `fg` for a background job). A
  // failure: why it cannot be taken (nothing left changed); a termination while waiting.
  Status Take();
  // Gives the terminal back exactly as Take() found it. Safe to call twice; writes nothing
  // after a hangup. Returns the termination signal that ended the hold or came while the
  // terminal was given back, 0 for none. The keys' signals stay held (signals.h): Ctrl-C
  // typed as the program leaves does not end it by a signal.
  int Release();

  bool held() const { return held_; }
  // Whether SIGWINCH tells of a resize (the terminal is the controlling terminal).
  bool resize_signalled() const { return resize_signalled_; }

  // How the hold stands: a termination that arrived, or the terminal lost, told again at
  // every call; success while it goes on.
  Status Usable() const;
  // The terminal is gone: nothing more is written to it.
  void MarkHungUp();

  // What a step that may give the terminal away for a while came to.
  struct Report {
    Status status;         // how the hold goes on
    bool arrived = false;  // a signal arrived (the input signal among them: read input)
    bool redraw = false;   // the terminal's contents are unknown: the next frame redraws all
  };
  // Acts on the signals that arrived.
  Report ActOnSignals();
  // Ctrl-Z: gives the terminal back, stops the job and takes the terminal up again once
  // continued. Nothing where the job may not stop (see JobControl::MayStop()).
  Report StopJob();

 private:
  // How long the way out waits for the terminal: a termination signal or a failure ends
  // the program at once, whatever the terminal does.
  enum class Patience { Full, Short };

  Status SetUp();
  void UndoPartialTake() noexcept;  // after a Take() that failed half-way
  Status EnterProgramModes();
  Status ReenterProgramModes();  // after a stop: a failure is taken as the terminal hung up
  void AskModes();
  void RestoreTerminal(Patience patience);
  void RestoreTerminalOrModes(Patience patience) noexcept;  // the modes alone without memory
  Status TakeTermination();
  void NoteKeySignalSent(int sig);
  Status AwaitForeground();

  using Undo = std::function<void()>;  // undoes one step of the set-up
  static void RunUndo(std::vector<Undo>& steps);

  const int in_fd_, out_fd_;
  TerminalOutput& output_;
  SignalWatch& signals_;
  JobControl jobs_;
  Clock& clock_;
  InputTaker take_input_;
  AnswerWait await_answers_;

  SharedNonBlocking shared_;  // O_NONBLOCK set on shared descriptors for the while
  TerminalInput input_;
  bool resize_signalled_ = false;
  bool held_ = false;
  bool modes_set_ = false;  // the raw modes are in force
  bool asked_ = false;      // the modes' states were asked for
  int termination_ = 0;     // the termination signal that arrived, reported at every call
  termios saved_{};         // the modes Take() found
  termios raw_{};
  std::vector<Undo> undo_;  // the process's part: signals, the private descriptors
};

}  // namespace qs
