#include "terminal/terminal.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "model/key_codes.h"
#include "terminal/exits.h"
#include "terminal/input_pump.h"
#include "terminal/output.h"
#include "terminal/signals.h"
#include "terminal/size_policy.h"
#include "terminal/terminal_type.h"
#include "terminal/tty.h"

namespace qs {

namespace {

// The key that suspends the program.
constexpr PcKey CTRL_Z_KEY = PcKey::Char(KEY_CTRL_Z);

// Without a controlling terminal no SIGWINCH tells of a resize: a wait lasts at most this
// long before the size is read again.
constexpr auto UNSIGNALLED_RESIZE_CHECK = std::chrono::milliseconds(250);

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
// While output waits for the terminal, the write is tried again at least this often (a
// serial line may tell of room only once most of its buffer is free).
constexpr auto WRITE_RETRY = std::chrono::milliseconds(100);
// The steps of the set-up that are undone one by one (see Impl::setup_undo).
constexpr size_t SETUP_STEPS = 4;
// Fast-path key polls per reading of the clock: input is still read within a few
// microseconds of its due time while a scan polls, and most polls read no clock.
constexpr int POLLS_PER_CLOCK_READ = 16;

}  // namespace

struct Terminal::Impl {
  // One step of the set-up: the action that undoes it.
  using Undo = std::function<void()>;

  Impl(int in, int out, SizeNotice size_notice)
      : Impl(in, out, TerminfoFor(std::getenv("TERM")), std::move(size_notice)) {}
  Impl(int in, int out, const std::optional<TerminfoEntry>& entry, SizeNotice size_notice)
      : in_fd(in),
        out_fd(out),
        entry_size(entry ? TtySize{entry->screen_cols, entry->screen_rows} : TtySize{}),
        charset(ProcessLocaleCharacterSet()),
        language(ChooseLanguage(entry, ProcessColourEnvironment(), charset)),
        colours(language.colours),
        output(out, language),
        notice(std::move(size_notice)) {
    pump.decoder.SetCharacterSet(charset);
    output.SetNoticeText(notice.text);
  }

  static std::optional<TerminfoEntry> TerminfoFor(const char* term) {
    if (term == nullptr || *term == '\0') return std::nullopt;
    return LookUpTerminfo(term);
  }

  Status Start();
  Status SetUp();
  void GiveBackHalfSetUp() noexcept;  // after a Start() that failed half-way
  int Stop();
  Status TakeUp();
  enum class Haste { Unhurried, Hurried };  // a termination signal, a failure: hurried
  void GiveBack(Haste haste);
  void GiveBackAnyway(Haste haste) noexcept;  // GiveBack(), or the modes alone without memory
  void AskModes();
  static void RunUndo(std::vector<Undo>& steps);

  void CheckUsable() const;
  void ThrowIfTerminated();
  void AwaitTerminal();
  void MarkHungUp();  // the terminal is gone: nothing more is written to it
  [[noreturn]] void LoseTerminal();
  bool ServiceSignals();
  void Suspend();
  void ForgetShownScreen();  // the terminal's contents are unknown: redraw it all next
  bool SizeChanged();        // reads the size again; true (and all forgotten) when it changed
  bool TooSmall() const { return output.TooSmall(); }
  std::optional<PcKey> PollKeySlow();
  void WaitForInput(std::optional<SteadyTime> until);

  int in_fd, out_fd;
  SharedNonBlocking shared;    // O_NONBLOCK set on shared descriptors for the while
  bool resize_signal = false;  // SIGWINCH tells of a resize (a controlling terminal)
  TtySize size;
  TtySize entry_size;          // the terminal type's, for a terminal that tells none (0: unknown)
  LocaleCharacterSet charset;  // of the locale: what the terminal's bytes mean
  TerminalLanguage language;   // what the terminal reads: vocabulary, glyphs, colours
  ColourChoice colours;
  TerminalOutput output;
  SizeNotice notice;  // the program's: shown while the terminal is too small
  SignalWatch watch;
  InputPump pump{output, watch};

  bool started = false;
  bool modes_set = false;  // the raw modes are in force
  bool asked = false;      // the modes' states were asked for
  int termination = 0;     // the termination signal that arrived, reported at every call
  termios saved{};         // the modes Start() found
  termios raw{};
  std::vector<Undo> setup_undo;  // the process's part: signals, the private descriptors
};

namespace {
SteadyTime Now() {
  return std::chrono::steady_clock::now();
}
}  // namespace

// --- Set-up and give-back ---

Status Terminal::Impl::Start() {
  if (started) return {};
  try {
    return SetUp();
  } catch (...) {  // killed while waiting in the background, or out of memory
    GiveBackHalfSetUp();
    throw;
  }
}

void Terminal::Impl::GiveBackHalfSetUp() noexcept {
  GiveBackAnyway(Haste::Hurried);
  RunUndo(setup_undo);
}

void Terminal::Impl::GiveBackAnyway(Haste haste) noexcept {
  try {
    GiveBack(haste);
  } catch (...) {  // no memory even for the restore: the modes at least
    if (modes_set) static_cast<void>(SetModes(in_fd, saved, TCSANOW));
    modes_set = false;
  }
}

Status Terminal::Impl::SetUp() {
  termination = 0;
  asked = false;
  if (tcgetattr(in_fd, &saved) != 0) return Status::FromErrno("cannot read the terminal's modes");
  raw = RawModes(saved);
  setup_undo.reserve(SETUP_STEPS);  // so that recording a step done cannot fail
  output.Open();
  setup_undo.push_back([this] { output.Close(); });
  if (Status installed = watch.Install(output.fd(), in_fd, saved); !installed) {
    RunUndo(setup_undo);
    return installed;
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
  if (!output.private_fd()) static_cast<void>(shared.Hold(output.fd()));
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
  if (Status up = TakeUp(); !up) {
    GiveBackHalfSetUp();
    return up;
  }
  started = true;
  return {};
}

Status Terminal::Impl::TakeUp() {
  AwaitTerminal();
  if (Status set = SetModes(in_fd, raw, TCSANOW); !set) return set;
  modes_set = true;
  if (!asked) AskModes();
  if (output.lost()) return Status::Failure("cannot write to the terminal");
  if (Status sent = output.Send(output.SetUpText()); !sent) {
    return Status::Failure("cannot write to the terminal", sent.error_number());
  }
  output.KeepModes();
  // The restore text of the modes the output changes always fits; were it ever too long,
  // a crash would write the shorter one it had.
  static_cast<void>(watch.SetRestore(output.RestoreText()));
  output.Invalidate();
  return {};
}

// Asks the terminal the state of the modes and reads its answers until the status report
// that follows them (or ANSWER_WAIT).
void Terminal::Impl::AskModes() {
  asked = true;
  const SteadyTime deadline = Now() + ANSWER_WAIT;
  if (!output.Ask(Now())) return;
  if (!pump.AwaitAnswers(deadline, termination)) output.SetLost();
}

// Gives the terminal back: the restore text (a bounded wait, see LEAVE_LIMIT), the answers
// to the questions still open (see LAST_ANSWER_WAIT), with the terminal's echo still off
// and whatever came after them thrown away, then the modes. A terminal that hung up gets
// no bytes; one that takes none still gets its modes.
void Terminal::Impl::GiveBack(Haste haste) {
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
    const SteadyTime began = Now();
    // A terminal that did not take the restore reads nothing: no answer is on its way.
    const bool restored = output.Leave(LEAVE_LIMIT, stall).ok();
    if (SignalWatch::PendingTermination() != 0) hurried = true;
    if (restored && !output.lost() && output.unanswered() > 0) {
      SteadyTime until =
          std::min(output.answer_expected_at() + LAST_ANSWER_WAIT, began + LAST_ANSWER_BOUND);
      if (hurried) until = std::min(until, began + LAST_ANSWER_WAIT_SIGNALLED);
      static_cast<void>(pump.AwaitAnswers(until, termination));  // leaving anyway
      tcflush(in_fd, TCIFLUSH);  // an answer later still is dropped, not typed at the shell
    }
  }
  // A terminal that refuses its modes back is past helping: the give-back goes on.
  static_cast<void>(SetModes(in_fd, saved, TCSANOW));
  modes_set = false;
}

void Terminal::Impl::RunUndo(std::vector<Undo>& steps) {
  while (!steps.empty()) {
    Undo step = std::move(steps.back());
    steps.pop_back();
    step();
  }
}

int Terminal::Impl::Stop() {
  if (!started) return termination;
  started = false;
  if (termination == 0) termination = watch.TakeTermination();
  GiveBackAnyway(termination != 0 ? Haste::Hurried : Haste::Unhurried);
  if (termination == 0) termination = watch.TakeTermination();  // one that came meanwhile
  RunUndo(setup_undo);
  return termination;
}

// --- Signals and hangups ---

void Terminal::Impl::CheckUsable() const {
  if (termination != 0) throw TerminationSignal(termination);
  if (output.lost()) throw TerminalLost();
}

void Terminal::Impl::MarkHungUp() {
  output.SetLost();
  watch.SetHungUp();
}

void Terminal::Impl::LoseTerminal() {
  MarkHungUp();
  throw TerminalLost();
}

void Terminal::Impl::ThrowIfTerminated() {
  if (int sig = watch.TakeTermination(); sig != 0) {
    // A hangup's SIGHUP comes with the terminal gone; one sent from outside does not.
    if (sig == SIGHUP && HungUp(in_fd)) MarkHungUp();
    termination = sig;
    throw TerminationSignal(sig);
  }
}

// Returns once the terminal may be set up: at once in the foreground, or after `fg` for
// a background job; a termination signal meanwhile is thrown.
void Terminal::Impl::AwaitTerminal() {
  if (SignalWatch::OwnsTerminal(in_fd)) return;
  // The foreground job meanwhile (the shell) must find its descriptors as they were.
  shared.Release();
  const bool ours = watch.WaitForTerminal(in_fd);
  shared.Reapply();
  if (!ours) ThrowIfTerminated();
}

// Acts on the signals that arrived; true when the terminal needs a full redraw (the next
// frame makes it).
bool Terminal::Impl::ServiceSignals() {
  if (!SignalWatch::Attention()) return false;
  watch.ClearAttention();
  pump.next_read = 0;  // the flag may have told of input: the next key poll reads
  ThrowIfTerminated();
  bool redraw = false;
  if (watch.TakeSuspend()) {
    Suspend();
    redraw = true;
  }
  if (watch.TakeContinue()) {  // continued after a stop this program did not ask for
    shared.Reapply();          // whoever had the terminal meanwhile may have changed it
    if (!TakeUp()) LoseTerminal();
    redraw = true;
  }
  if (watch.TakeResize()) redraw = true;
  if (redraw) ForgetShownScreen();
  if (output.lost()) throw TerminalLost();
  return redraw;
}

void Terminal::Impl::ForgetShownScreen() {
  size = WindowSize(out_fd, entry_size);
  output.SetSize(size);
  output.Invalidate();
}

bool Terminal::Impl::SizeChanged() {
  TtySize now = WindowSize(out_fd, entry_size);
  if (now.cols == size.cols && now.rows == size.rows) return false;
  ForgetShownScreen();
  return true;
}

void Terminal::Impl::Suspend() {
  GiveBack(Haste::Unhurried);
  // A termination signal during the give-back ends the program rather than stopping it.
  if (termination == 0) termination = watch.TakeTermination();
  if (termination != 0) throw TerminationSignal(termination);
  shared.Release();
  watch.StopProcess();
  shared.Reapply();
  watch.TakeContinue();  // the continue that ended this stop
  ThrowIfTerminated();   // killed while stopped (a shell's kill sends SIGCONT after it)
  if (!TakeUp()) LoseTerminal();
}

// --- Input ---

std::optional<PcKey> Terminal::Impl::PollKeySlow() {
  if (!started) return {};
  CheckUsable();
  bool notified = SignalWatch::Attention();
  ServiceSignals();
  // Read when told of input (the flag is clear by now, so input arriving during the read
  // sets it again) or when the next read is due; keys already decoded need no read.
  if (notified || InputPump::CoarseNow() >= pump.next_read) {
    if (!pump.ReadInputNow()) LoseTerminal();
  }
  pump.ExpireHeldAnswer();
  if (auto key = pump.decoder.Next(Now())) {
    pump.decoder_busy = true;
    // Ctrl-Z suspends, as in any full-screen program run from a job-control shell, on
    // every screen and behind the notice too; it has no other use here (raw mode keeps the
    // terminal from turning it into SIGTSTP).
    if (*key == CTRL_Z_KEY) {
      if (!watch.SuspendAllowed()) return {};  // no job control to continue it
      Suspend();
      ForgetShownScreen();
      return {};
    }
    // Keys typed while the notice hides the screen are dropped, the operator cannot see
    // what they would do, but for the keys the notice names to quit.
    if (TooSmall()) {
      if (notice.Quits(*key)) throw QuitRequested();
      return {};
    }
    return *key;
  }
  pump.decoder_busy = pump.InputDeadline().has_value();
  return {};
}

// Waits for input, a signal, the clock, and while output waits for the terminal, for the
// terminal to take more: returns once the screen can go out anew, so that the caller
// presents the newest one.
void Terminal::Impl::WaitForInput(std::optional<SteadyTime> until) {
  if (!started) return;
  CheckUsable();
  if (ServiceSignals()) return;
  // Input that holds only the terminal's answers is read here and the wait goes on, so
  // that answers cost no extra pass of the caller's loop.
  for (;;) {
    if (!output.Flush()) LoseTerminal();
    const SteadyTime now = Now();
    if (output.WantsFrame(now)) return;
    pump.ExpireHeldAnswer();
    auto pending_esc = pump.InputDeadline();
    if (pump.decoder_busy && !pending_esc) return;  // keys are waiting already
    if (SignalWatch::Attention()) return;           // input arrived since the last read
    std::optional<SteadyTime> deadline = until;
    auto earlier = [&](std::optional<SteadyTime> t) {
      if (t && (!deadline || *t < *deadline)) deadline = t;
    };
    earlier(pending_esc);
    earlier(output.AnswerDeadline(now));
    const bool writing = output.WaitsForRoom();
    if (writing) earlier(now + WRITE_RETRY);
    if (!resize_signal) earlier(now + UNSIGNALLED_RESIZE_CHECK);

    timespec timeout{};
    if (deadline) {
      auto left = std::max(*deadline - Now(), SteadyTime::duration::zero());
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    pollfd fds[3] = {
        {pump.read_fd, POLLIN, 0}, {watch.wake_fd(), POLLIN, 0}, {output.fd(), POLLOUT, 0}};
    int r = ppoll(fds, writing ? 3 : 2, deadline ? &timeout : nullptr, nullptr);
    if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) LoseTerminal();
    if (writing && !output.Flush()) LoseTerminal();
    if (!resize_signal && SizeChanged()) return;  // the caller presents it anew
    if (r <= 0) {
      if (r < 0 && errno == EINTR) ServiceSignals();
      return;
    }
    if (fds[1].revents != 0) {
      ServiceSignals();
      return;
    }
    if ((fds[0].revents & POLLIN) == 0) return;
    if (!pump.ReadInputNow()) LoseTerminal();
    if (pump.decoder_busy && !pump.decoder.Deadline()) return;  // keys came
    if (ServiceSignals()) return;                               // the input signal's flag, cleared
  }
}

// --- The interface ---

std::optional<std::string> Terminal::Unusable(int in_fd, int out_fd) {
  if (!isatty(in_fd)) return "standard input is not a terminal";
  if (!isatty(out_fd)) return "standard output is not a terminal";
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    return "TERM is not set, so the kind of terminal is not known";
  }
  std::string name = term;
  auto entry =
      name == "dumb" ? std::optional<TerminfoEntry>(TerminfoEntry{}) : LookUpTerminfo(name);
  if (entry && !entry->addresses_cursor) {
    return "this terminal (TERM=" + name + ") cannot move its cursor to a given place";
  }
  return std::nullopt;  // an unknown type is taken as an ANSI terminal
}

Terminal::Terminal(int in_fd, int out_fd, SizeNotice notice)
    : impl_(std::make_unique<Impl>(in_fd, out_fd, std::move(notice))) {}

Terminal::~Terminal() {
  static_cast<void>(Stop());
}

Status Terminal::Start() {
  EndQuiet();  // quiet before a stop says nothing of what was typed since
  return impl_->Start();
}

int Terminal::Stop() {
  return impl_->Stop();
}

std::optional<PcKey> Terminal::PollKeyNow() {
  Impl& t = *impl_;
  // The common case while a scan polls once a record: nothing arrived and no read is due.
  // No system call, and the polls after it ask nothing until a signal or the clock's next
  // reading, one poll in POLLS_PER_CLOCK_READ.
  if (!SignalWatch::Attention() && !t.pump.decoder_busy && t.pump.next_read != 0 &&
      InputPump::CoarseNow() < t.pump.next_read) {
    PromiseQuiet(POLLS_PER_CLOCK_READ - 1, signal_detail::attention);
    return {};
  }
  return t.PollKeySlow();
}

void Terminal::WaitForInput(std::optional<SteadyTime> until) {
  EndQuiet();  // the wait may read keys
  impl_->WaitForInput(until);
}

void Terminal::DiscardTypeAhead() {
  EndQuiet();
  // What waits is read, so that the answers in it are still taken; the keys are dropped.
  Impl& t = *impl_;
  if (t.started && !t.pump.ReadInput()) t.MarkHungUp();
  t.pump.decoder.Reset();
  t.pump.decoder_busy = false;
}

bool Terminal::Present(const Screen& screen, int bells) {
  Impl& t = *impl_;
  if (!t.started) return true;
  t.CheckUsable();
  EndQuiet();          // input the signals tell of is read at the next key poll
  t.ServiceSignals();  // a redraw it asks for is this frame
  t.SizeChanged();     // one ioctl: a resize no signal told of is drawn too
  bool taken = t.output.Present(screen, bells, Now());
  if (t.output.lost()) t.LoseTerminal();
  return taken;
}

int Terminal::ColourCount() const {
  return impl_->colours.count;
}

uint64_t Terminal::bytes_written() const {
  return impl_->output.bytes();
}

}  // namespace qs
