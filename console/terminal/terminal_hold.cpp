#include "terminal/terminal_hold.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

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
// The steps of the set-up that are undone one by one (see TerminalHold::undo_).
constexpr size_t SETUP_STEPS = 4;

constexpr const char* CANNOT_WRITE = "cannot write to the terminal";

}  // namespace

TerminalHold::TerminalHold(int in_fd, int out_fd, TerminalOutput& output, SignalWatch& signals,
                           Clock& clock, InputTaker take_input, AnswerWait await_answers)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      output_(output),
      signals_(signals),
      jobs_(signals),
      clock_(clock),
      take_input_(std::move(take_input)),
      await_answers_(std::move(await_answers)) {}

// --- Taking the terminal and giving it back ---

Status TerminalHold::Take() {
  if (held_) return {};
  try {
    return SetUp();
  } catch (...) {  // out of memory
    UndoPartialTake();
    throw;
  }
}

void TerminalHold::UndoPartialTake() noexcept {
  RestoreTerminalOrModes(Patience::Short);
  RunUndo(undo_);
}

void TerminalHold::RestoreTerminalOrModes(Patience patience) noexcept {
  try {
    RestoreTerminal(patience);
  } catch (...) {  // no memory even for the restore: the modes at least
    if (modes_set_) static_cast<void>(SetModes(in_fd_, saved_, TCSANOW));
    modes_set_ = false;
  }
}

Status TerminalHold::SetUp() {
  termination_ = 0;
  asked_ = false;
  if (tcgetattr(in_fd_, &saved_) != 0) return Status::FromErrno("cannot read the terminal's modes");
  raw_ = RawModes(saved_);
  undo_.reserve(SETUP_STEPS);  // so that recording a step done cannot fail

  // Output goes through a private non-blocking open of the tty where it can be opened
  // again; else through the caller's descriptor, made non-blocking below where it can be.
  const int own_output = OpenPrivateOutput(out_fd_);
  output_.Attach(own_output >= 0 ? own_output : out_fd_);
  undo_.push_back([this, own_output] {
    output_.Detach();
    if (own_output >= 0) close(own_output);
  });
  if (Status installed = signals_.Install(output_.fd(), in_fd_, saved_); !installed) {
    RunUndo(undo_);
    return installed;
  }
  undo_.push_back([this] { signals_.Uninstall(); });

  input_ = {in_fd_, false, false, InputBaud(saved_)};
  if (int fd = OpenPrivateInput(in_fd_); fd >= 0) {
    input_.fd = fd;
    undo_.push_back([fd] { close(fd); });
    input_.signals_input = RequestInputSignal(fd).ok();  // without it, input is polled for
  }
  // Where the tty cannot be opened again, the shared descriptors are made non-blocking
  // (where they cannot be, a write waits for the terminal, and a read is polled for first).
  if (own_output < 0) static_cast<void>(shared_.Hold(out_fd_));
  input_.may_block = input_.fd == in_fd_ && !shared_.Hold(in_fd_);
  signals_.SetSharedNonBlocking(shared_.held(), shared_.held_count());
  undo_.push_back([this] {
    take_input_(TerminalInput{});  // read no more: the descriptor closes next
    signals_.SetSharedNonBlocking(nullptr, 0);
    shared_.Forget();
  });
  take_input_(input_);

  resize_signalled_ = tcgetpgrp(in_fd_) >= 0;
  if (Status up = EnterProgramModes(); !up) {
    UndoPartialTake();
    return up;
  }
  held_ = true;
  return {};
}

// Returns once the terminal is the program's (a background job waits for it), then puts
// it into the program's modes.
Status TerminalHold::EnterProgramModes() {
  if (Status ours = AwaitForeground(); !ours) return ours;
  if (Status set = SetModes(in_fd_, raw_, TCSANOW); !set) return set;
  modes_set_ = true;
  // Ctrl-C and Ctrl-\ are bytes again: what they sent meanwhile was typed.
  NoteKeySignalSent(SignalWatch::ReleaseKeySignals());
  if (!asked_) AskModes();
  if (output_.lost()) return Status::Failure(CANNOT_WRITE);
  if (Status sent = output_.EnterModes(); !sent) {
    return Status::Failure(CANNOT_WRITE, sent.error_number());
  }
  // The restore text of the modes the output changes always fits; were it ever too long,
  // a crash would write the shorter one it had.
  static_cast<void>(signals_.SetRestore(output_.modes().RestoreText()));
  output_.Invalidate();
  return {};
}

Status TerminalHold::ReenterProgramModes() {
  Status up = EnterProgramModes();
  if (!up && up.termination() == 0) MarkHungUp();
  return up;
}

// Asks the terminal the state of the modes and reads its answers until the status report
// that follows them (or ANSWER_WAIT).
void TerminalHold::AskModes() {
  asked_ = true;
  const SteadyTime deadline = clock_.Monotonic() + ANSWER_WAIT;
  if (!output_.Ask()) return;
  Status answered = await_answers_(deadline);
  if (answered.termination() != 0 && termination_ == 0) termination_ = answered.termination();
  if (!answered && answered.termination() == 0) output_.SetLost();
}

// Gives the terminal back: the restore text (a bounded wait, see LEAVE_LIMIT), the answers
// to the questions still open (see LAST_ANSWER_WAIT), with the terminal's echo still off
// and whatever came after them thrown away, then the modes. A terminal that hung up gets
// no bytes; one that takes none still gets its modes.
void TerminalHold::RestoreTerminal(Patience patience) {
  // From the background the terminal is the shell's: touching it would stop the process
  // (or write over the shell's lines), and the shell keeps its own modes.
  if (!OwnsTerminal(in_fd_)) {
    modes_set_ = false;
    return;
  }
  // Not taken since the last give-back (a termination signal came just after a stop's):
  // nothing to give back.
  if (!modes_set_) return;
  bool hurried = patience == Patience::Short;
  // A termination signal during an unhurried way out hurries it from then on.
  auto stall = [&hurried] {
    if (SignalWatch::PendingTermination() != 0) hurried = true;
    return hurried ? LEAVE_STALL_SIGNALLED : LEAVE_STALL;
  };
  if (!output_.lost()) {
    const SteadyTime began = clock_.Monotonic();
    // A terminal that did not take the restore reads nothing: no answer is on its way.
    const bool restored = output_.Leave(LEAVE_LIMIT, stall).ok();
    if (SignalWatch::PendingTermination() != 0) hurried = true;
    if (restored && !output_.lost() && output_.pacing().unanswered() > 0) {
      SteadyTime until = std::min(output_.pacing().answer_expected_at() + LAST_ANSWER_WAIT,
                                  began + LAST_ANSWER_BOUND);
      if (hurried) until = std::min(until, began + LAST_ANSWER_WAIT_SIGNALLED);
      Status answered = await_answers_(until);  // leaving anyway
      if (answered.termination() != 0 && termination_ == 0) termination_ = answered.termination();
      tcflush(in_fd_, TCIFLUSH);  // an answer later still is dropped, not typed at the shell
    }
  }
  // From here the terminal's keys send signals again: held, so that a Ctrl-C typed now
  // is a key typed too late, not an end by SIGINT.
  SignalWatch::HoldKeySignals();
  // A terminal that refuses its modes back is past helping: the give-back goes on.
  static_cast<void>(SetModes(in_fd_, saved_, TCSANOW));
  modes_set_ = false;
}

void TerminalHold::RunUndo(std::vector<Undo>& steps) {
  while (!steps.empty()) {
    Undo step = std::move(steps.back());
    steps.pop_back();
    step();
  }
}

int TerminalHold::Release() {
  if (!held_) return termination_;
  held_ = false;
  if (termination_ == 0) termination_ = signals_.TakeTermination();
  RestoreTerminalOrModes(termination_ != 0 ? Patience::Short : Patience::Full);
  if (termination_ == 0) termination_ = signals_.TakeTermination();  // one that came meanwhile
  RunUndo(undo_);
  NoteKeySignalSent(SignalWatch::DropTypedKeySignals());
  return termination_;
}

// --- Signals, hangups and stops ---

Status TerminalHold::Usable() const {
  if (termination_ != 0) return Status::TerminatedBy(termination_);
  if (output_.lost()) return Status::HungUp();
  return {};
}

void TerminalHold::MarkHungUp() {
  output_.SetLost();
  signals_.SetHungUp();
}

void TerminalHold::NoteKeySignalSent(int sig) {
  if (sig != 0 && termination_ == 0) termination_ = sig;
}

Status TerminalHold::TakeTermination() {
  if (int sig = signals_.TakeTermination(); sig != 0) {
    // A hangup's SIGHUP comes with the terminal gone; one sent from outside does not.
    if (sig == SIGHUP && HungUp(in_fd_)) MarkHungUp();
    termination_ = sig;
  }
  if (termination_ != 0) return Status::TerminatedBy(termination_);
  return {};
}

Status TerminalHold::AwaitForeground() {
  if (OwnsTerminal(in_fd_)) return {};
  // A background job gets no signal from the terminal's keys.
  NoteKeySignalSent(SignalWatch::ReleaseKeySignals());
  if (termination_ != 0) return Status::TerminatedBy(termination_);
  // The foreground job meanwhile (the shell) must find its descriptors as they were.
  shared_.Release();
  Status ours = jobs_.WaitForTerminal(in_fd_);
  shared_.Reapply();
  if (!ours) return TakeTermination();
  return {};
}

TerminalHold::Report TerminalHold::ActOnSignals() {
  if (!SignalWatch::Attention()) return {};
  signals_.ClearAttention();
  Report report{{}, true, false};
  if (report.status = TakeTermination(); !report.status) return report;
  if (signals_.TakeStopRequest()) {
    const Report stop = StopJob();
    report.status = stop.status;
    report.redraw = stop.redraw;
    if (!report.status) return report;
  }
  if (signals_.TakeContinue()) {  // continued after a stop this program did not ask for
    shared_.Reapply();            // whoever had the terminal meanwhile may have changed it
    report.redraw = true;
    if (report.status = ReenterProgramModes(); !report.status) return report;
  }
  if (signals_.TakeResize()) report.redraw = true;
  if (output_.lost()) report.status = Status::HungUp();
  return report;
}

TerminalHold::Report TerminalHold::StopJob() {
  // An orphaned job's stop is dropped by the kernel: the terminal stays the program's.
  if (!jobs_.MayStop()) return {};
  RestoreTerminal(Patience::Full);
  // A termination signal during the give-back ends the program rather than stopping it.
  // A Ctrl-C typed meanwhile is dropped here, so that the stop's watcher does not take it
  // for one sent to the stopped program.
  NoteKeySignalSent(SignalWatch::DropTypedKeySignals());
  if (Status ended = TakeTermination(); !ended) return {ended, false, false};
  shared_.Release();
  NoteKeySignalSent(jobs_.StopJob());
  shared_.Reapply();
  signals_.TakeContinue();  // the continue that ended this stop
  // Killed while stopped (a shell's kill sends SIGCONT after it).
  NoteKeySignalSent(SignalWatch::DropTypedKeySignals());
  if (Status ended = TakeTermination(); !ended) return {ended, false, true};
  return {ReenterProgramModes(), false, true};
}

}  // namespace qs
