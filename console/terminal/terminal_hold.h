#pragma once
// The hold on the terminal: taking it (the raw modes, the private descriptors, the signal
// watch, the questions of start-up and the program's modes) and giving it back exactly as
// it was found, with the undo stack of the set-up; the wait for the terminal while the
// program is a background job; the suspend and the take-up after it; and the signals and
// hang-ups that end the hold, answered as values (terminal/hold_outcome.h).

#include <termios.h>

#include <functional>
#include <vector>

#include "terminal/hold_outcome.h"
#include "terminal/input_pump.h"
#include "terminal/output.h"
#include "terminal/signals.h"
#include "terminal/status.h"
#include "terminal/tty.h"

namespace qs {

struct TerminalHold {
  // One step of the set-up: the action that undoes it.
  using Undo = std::function<void()>;

  // `forget_shown_screen`: the terminal's contents are unknown, the next frame redraws all.
  TerminalHold(int in_fd, int out_fd, TerminalOutput& output, SignalWatch& watch, InputPump& pump,
               Clock& clock, std::function<void()> forget_shown_screen)
      : in_fd(in_fd),
        out_fd(out_fd),
        output(output),
        watch(watch),
        pump(pump),
        clock(clock),
        ForgetShownScreen(std::move(forget_shown_screen)) {}

  // Each answers whether the hold goes on, or how it ended (terminal/hold_outcome.h).
  HoldOutcome Start();  // lost: why the terminal cannot be taken (nothing left changed)
  HoldOutcome SetUp();
  void GiveBackHalfSetUp() noexcept;  // after a Start() that failed half-way
  int Stop();
  HoldOutcome TakeUp();
  HoldOutcome TakeUpAgain();                // TakeUp() while running: the terminal lost is hung up
  enum class Haste { Unhurried, Hurried };  // a termination signal, a failure: hurried
  void GiveBack(Haste haste);
  void GiveBackAnyway(Haste haste) noexcept;  // GiveBack(), or the modes alone without memory
  void AskModes();
  static void RunUndo(std::vector<Undo>& steps);

  HoldOutcome Usable() const;  // a termination reported, or the terminal lost, once more
  HoldOutcome TakeTermination();
  HoldOutcome AwaitTerminal();
  void MarkHungUp();  // the terminal is gone: nothing more is written to it
  // What ServiceSignals found: how the hold goes on, and whether the terminal needs a
  // full redraw (the next frame makes it).
  struct Serviced {
    HoldOutcome outcome;
    bool redraw = false;
  };
  Serviced ServiceSignals();
  HoldOutcome Suspend();

  int in_fd;
  int out_fd;  // the caller's, which output goes through where the tty cannot be opened again
  TerminalOutput& output;
  SignalWatch& watch;
  InputPump& pump;
  Clock& clock;
  std::function<void()> ForgetShownScreen;

  SharedNonBlocking shared;    // O_NONBLOCK set on shared descriptors for the while
  bool resize_signal = false;  // SIGWINCH tells of a resize (a controlling terminal)
  bool started = false;
  bool modes_set = false;  // the raw modes are in force
  bool asked = false;      // the modes' states were asked for
  int termination = 0;     // the termination signal that arrived, reported at every call
  termios saved{};         // the modes Start() found
  termios raw{};
  std::vector<Undo> setup_undo;  // the process's part: signals, the private descriptors
};

}  // namespace qs
