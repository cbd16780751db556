#include "terminal/terminal_hold.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "model/key_decoder.h"

namespace qs {

namespace {

// How long start-up waits for the terminal to answer its questions about the modes.
constexpr auto ANSWER_WAIT = std::chrono::milliseconds(200);
// The way out: the restore gets this long in all, and the program gives up on a terminal
// that has taken nothing for the second figure (a termination signal waits less, so that
// it ends the program at once whatever the terminal does).
constexpr auto LEAVE_LIMIT = std::chrono::milliseconds(1000);
constexpr auto LEAVE_STALL = std::chrono::milliseconds(1000);
constexpr auto LEAVE_STALL_SIGNALLED = std::chrono::milliseconds(40);
// How long after a question can have reached the terminal the way out still waits for its
// answer, so that the answer does not reach the shell; the second figure bounds that wait,
// counted from the start of the way out (a termination signal waits the third at most, so
// that it still ends the program at once).
constexpr auto LAST_ANSWER_WAIT = std::chrono::milliseconds(1000);
constexpr auto LAST_ANSWER_BOUND = std::chrono::milliseconds(3000);
constexpr auto LAST_ANSWER_WAIT_SIGNALLED = std::chrono::milliseconds(50);
// The steps of the set-up that are undone one by one (see TerminalHold::setup_undo).
constexpr size_t SETUP_STEPS = 4;

}  // namespace

// --- Set-up and give-back ---

HoldOutcome TerminalHold::Start() {
  if (started) return {};
  try {
    return SetUp();
  } catch (...) {  // out of memory
    GiveBackHalfSetUp();
    throw;
  }
}

void TerminalHold::GiveBackHalfSetUp() noexcept {
  GiveBackAnyway(Haste::Hurried);
  RunUndo(setup_undo);
}

void TerminalHold::GiveBackAnyway(Haste haste) noexcept {
  try {
    GiveBack(haste);
  } catch (...) {  // no memory even for the restore: the modes at least
    if (modes_set) static_cast<void>(SetModes(in_fd, saved, TCSANOW));
    modes_set = false;
  }
}

HoldOutcome TerminalHold::SetUp() {
  termination = 0;
  asked = false;
  if (tcgetattr(in_fd, &saved) != 0) {
    return HoldOutcome::Lost(Status::FromErrno("cannot read the terminal's modes"));
  }
  raw = RawModes(saved);
  setup_undo.reserve(SETUP_STEPS);  // so that recording a step done cannot fail
  // Output goes through a private non-blocking open of the tty where it can be opened
  // again; else through the caller's descriptor, made non-blocking below where it can be.
  const int private_out = OpenPrivateOutput(out_fd);
  output.Attach(private_out >= 0 ? private_out : out_fd);
  setup_undo.push_back([this, private_out] {
    output.Detach();
    if (private_out >= 0) close(private_out);
  });
  if (Status installed = watch.Install(output.fd(), in_fd, saved); !installed) {
    RunUndo(setup_undo);
    return HoldOutcome::Lost(std::move(installed));
  }
  setup_undo.push_back([this] { watch.Uninstall(); });

  pump.read_fd = in_fd;
  pump.input_signal = false;
  if (int fd = OpenPrivateInput(in_fd); fd >= 0) {
    pump.read_fd = fd;
    setup_undo.push_back([this, fd] {
      close(fd);
      pump.read_fd = in_fd;
      pump.input_signal = false;
    });
    pump.input_signal = RequestInputSignal(fd).ok();  // without it, input is polled for
  }
  // Where the tty cannot be opened again, the shared descriptors are made non-blocking
  // (where they cannot be, a write waits for the terminal, and a read is polled for first).
  if (private_out < 0) static_cast<void>(shared.Hold(out_fd));
  pump.reads_block = pump.read_fd == in_fd && !shared.Hold(in_fd);
  watch.SetSharedNonBlocking(shared.held(), shared.held_count());
  setup_undo.push_back([this] {
    watch.SetSharedNonBlocking(nullptr, 0);
    shared.Forget();
  });

  pump.ForgetInput();
  pump.next_read = 0;
  ForgetShownScreen();
  resize_signal = tcgetpgrp(in_fd) >= 0;
  pump.decoder.SetEscTimeout(KeyDecoder::EscTimeoutAt(InputBaud(saved)));
  if (HoldOutcome up = TakeUp(); !up.goes_on()) {
    GiveBackHalfSetUp();
    return up;
  }
  started = true;
  return {};
}

HoldOutcome TerminalHold::TakeUp() {
  if (HoldOutcome ours = AwaitTerminal(); !ours.goes_on()) return ours;
  if (Status set = SetModes(in_fd, raw, TCSANOW); !set) return HoldOutcome::Lost(std::move(set));
  modes_set = true;
  if (!asked) AskModes();
  if (output.lost()) return HoldOutcome::Lost(Status::Failure("cannot write to the terminal"));
  if (Status sent = output.EnterModes(); !sent) {
    return HoldOutcome::Lost(Status::Failure("cannot write to the terminal", sent.error_number()));
  }
  // The restore text of the modes the output changes always fits; were it ever too long,
  // a crash would write the shorter one it had.
  static_cast<void>(watch.SetRestore(output.modes().RestoreText()));
  output.Invalidate();
  return {};
}

HoldOutcome TerminalHold::TakeUpAgain() {
  HoldOutcome up = TakeUp();
  if (up.lost()) MarkHungUp();
  return up;
}

// Asks the terminal the state of the modes and reads its answers until the status report
// that follows them (or ANSWER_WAIT).
void TerminalHold::AskModes() {
  asked = true;
  const SteadyTime deadline = clock.Monotonic() + ANSWER_WAIT;
  if (!output.Ask()) return;
  if (!pump.AwaitAnswers(deadline, termination)) output.SetLost();
}

// Gives the terminal back: the restore text (a bounded wait, see LEAVE_LIMIT), the answers
// to the questions still open (see LAST_ANSWER_WAIT), with the terminal's echo still off
// and whatever came after them thrown away, then the modes. A terminal that hung up gets
// no bytes; one that takes none still gets its modes.
void TerminalHold::GiveBack(Haste haste) {
  // From the background the terminal is the shell's: touching it would stop the process
  // (or write over the shell's lines), and the shell keeps its own modes.
  if (!SignalWatch::OwnsTerminal(in_fd)) {
    modes_set = false;
    return;
  }
  // Not taken since the last give-back (a termination signal came just after a stop's):
  // nothing to give back.
  if (!modes_set) return;
  bool hurried = haste == Haste::Hurried;
  // A termination signal during an unhurried way out hurries it from then on.
  auto stall = [&hurried] {
    if (SignalWatch::PendingTermination() != 0) hurried = true;
    return hurried ? LEAVE_STALL_SIGNALLED : LEAVE_STALL;
  };
  if (!output.lost()) {
    const SteadyTime began = clock.Monotonic();
    // A terminal that did not take the restore reads nothing: no answer is on its way.
    const bool restored = output.Leave(LEAVE_LIMIT, stall).ok();
    if (SignalWatch::PendingTermination() != 0) hurried = true;
    if (restored && !output.lost() && output.pacing().unanswered() > 0) {
      SteadyTime until = std::min(output.pacing().answer_expected_at() + LAST_ANSWER_WAIT,
                                  began + LAST_ANSWER_BOUND);
      if (hurried) until = std::min(until, began + LAST_ANSWER_WAIT_SIGNALLED);
      static_cast<void>(pump.AwaitAnswers(until, termination));  // leaving anyway
      tcflush(in_fd, TCIFLUSH);  // an answer later still is dropped, not typed at the shell
    }
  }
  // A terminal that refuses its modes back is past helping: the give-back goes on.
  static_cast<void>(SetModes(in_fd, saved, TCSANOW));
  modes_set = false;
}

void TerminalHold::RunUndo(std::vector<Undo>& steps) {
  while (!steps.empty()) {
    Undo step = std::move(steps.back());
    steps.pop_back();
    step();
  }
}

int TerminalHold::Stop() {
  if (!started) return termination;
  started = false;
  if (termination == 0) termination = watch.TakeTermination();
  GiveBackAnyway(termination != 0 ? Haste::Hurried : Haste::Unhurried);
  if (termination == 0) termination = watch.TakeTermination();  // one that came meanwhile
  RunUndo(setup_undo);
  return termination;
}

// --- Signals and hangups ---

HoldOutcome TerminalHold::Usable() const {
  if (termination != 0) return HoldOutcome::TerminatedBy(termination);
  if (output.lost()) return HoldOutcome::HungUp();
  return {};
}

void TerminalHold::MarkHungUp() {
  output.SetLost();
  watch.SetHungUp();
}

HoldOutcome TerminalHold::TakeTermination() {
  if (int sig = watch.TakeTermination(); sig != 0) {
    // A hangup's SIGHUP comes with the terminal gone; one sent from outside does not.
    if (sig == SIGHUP && HungUp(in_fd)) MarkHungUp();
    termination = sig;
    return HoldOutcome::TerminatedBy(sig);
  }
  return {};
}

// Returns once the terminal may be set up: at once in the foreground, or after `fg` for
// a background job; a termination signal meanwhile ends the hold.
HoldOutcome TerminalHold::AwaitTerminal() {
  if (SignalWatch::OwnsTerminal(in_fd)) return {};
  // The foreground job meanwhile (the shell) must find its descriptors as they were.
  shared.Release();
  const bool ours = watch.WaitForTerminal(in_fd);
  shared.Reapply();
  if (!ours) return TakeTermination();
  return {};
}

// Acts on the signals that arrived.
TerminalHold::Serviced TerminalHold::ServiceSignals() {
  if (!SignalWatch::Attention()) return {};
  watch.ClearAttention();
  pump.next_read = 0;  // the flag may have told of input: the next key poll reads
  if (HoldOutcome ended = TakeTermination(); !ended.goes_on()) return {std::move(ended)};
  bool redraw = false;
  if (watch.TakeSuspend()) {
    if (HoldOutcome resumed = Suspend(); !resumed.goes_on()) return {std::move(resumed)};
    redraw = true;
  }
  if (watch.TakeContinue()) {  // continued after a stop this program did not ask for
    shared.Reapply();          // whoever had the terminal meanwhile may have changed it
    if (HoldOutcome up = TakeUpAgain(); !up.goes_on()) return {std::move(up)};
    redraw = true;
  }
  if (watch.TakeResize()) redraw = true;
  if (redraw) ForgetShownScreen();
  if (output.lost()) return {HoldOutcome::HungUp()};
  return {{}, redraw};
}

HoldOutcome TerminalHold::Suspend() {
  GiveBack(Haste::Unhurried);
  // A termination signal during the give-back ends the program rather than stopping it.
  if (termination == 0) termination = watch.TakeTermination();
  if (termination != 0) return HoldOutcome::TerminatedBy(termination);
  shared.Release();
  watch.StopProcess();
  shared.Reapply();
  watch.TakeContinue();  // the continue that ended this stop
  // Killed while stopped (a shell's kill sends SIGCONT after it).
  if (HoldOutcome ended = TakeTermination(); !ended.goes_on()) return ended;
  return TakeUpAgain();
}

}  // namespace qs
