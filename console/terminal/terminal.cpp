#include "terminal/terminal.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "model/key_codes.h"
#include "terminal/descriptor_wait.h"
#include "terminal/exits.h"
#include "terminal/input_pump.h"
#include "terminal/output.h"
#include "terminal/signals.h"
#include "terminal/size_policy.h"
#include "terminal/terminal_hold.h"
#include "terminal/terminal_type.h"
#include "terminal/tty.h"

namespace qs {

namespace {

// The key that suspends the program.
constexpr PcKey CTRL_Z_KEY = PcKey::Char(KEY_CTRL_Z);

// Without a controlling terminal no SIGWINCH tells of a resize: a wait lasts at most this
// long before the size is read again.
constexpr auto UNSIGNALLED_RESIZE_CHECK = std::chrono::milliseconds(250);

// While output waits for the terminal, the write is tried again at least this often (a
// serial line may tell of room only once most of its buffer is free).
constexpr auto WRITE_RETRY = std::chrono::milliseconds(100);

// Where the layer meets the program: a Status that tells an end becomes the program's way
// out (terminal/exits.h), a termination signal's or the terminal's loss; success, nothing.
void ThrowIfEnded(const Status& status) {
  if (int sig = status.termination(); sig != 0) throw TerminationSignal(sig);
  if (!status) throw TerminalLost();
}

}  // namespace

struct Terminal::Impl {
  Impl(int in, int out, SizeNotice size_notice, Clock& clock)
      : Impl(in, out, TerminfoFor(std::getenv("TERM")), std::move(size_notice), clock) {}
  Impl(int in, int out, const std::optional<TerminfoEntry>& entry, SizeNotice size_notice,
       Clock& clock)
      : clock(clock),
        in_fd(in),
        out_fd(out),
        entry_size(entry ? TtySize{entry->screen_cols, entry->screen_rows} : TtySize{}),
        charset(ProcessLocaleCharacterSet()),
        language(ChooseLanguage(entry, ProcessColourEnvironment(), charset)),
        colours(language.colours),
        output(out, language, clock),
        notice(std::move(size_notice)) {
    output.SetNoticeText(notice.text);
  }

  static std::optional<TerminfoEntry> TerminfoFor(const char* term) {
    if (term == nullptr || *term == '\0') return std::nullopt;
    return LookUpTerminfo(term);
  }

  void ForgetShownScreen();  // the terminal's contents are unknown: redraw it all next
  void TakeInput(const TerminalInput& input);  // a new hold: where the pump reads from
  bool SizeChanged();  // reads the size again; true (and all forgotten) when it changed
  bool TooSmall() const { return qs::TooSmall(size); }
  std::optional<PcKey> PollKeySlow();
  void WaitForInput(std::optional<SteadyTime> until);
  // The hold's answers at the layer's edge: an end is thrown to the program.
  void CheckUsable() const { ThrowIfEnded(hold.Usable()); }
  bool ActOnSignals();  // true: the terminal needs a full redraw
  [[noreturn]] void LoseTerminal() {
    hold.MarkHungUp();
    throw TerminalLost();
  }

  Clock& clock;
  int in_fd, out_fd;
  TtySize size;
  TtySize entry_size;          // the terminal type's, for a terminal that tells none (0: unknown)
  LocaleCharacterSet charset;  // of the locale: what the terminal's bytes mean
  TerminalLanguage language;   // what the terminal reads: vocabulary, glyphs, colours
  ColourChoice colours;
  TerminalOutput output;
  SizeNotice notice;  // the program's: shown while the terminal is too small
  SignalWatch watch;
  InputPump pump{output, watch, clock, charset};
  TerminalHold hold{in_fd,
                    out_fd,
                    output,
                    watch,
                    clock,
                    [this](const TerminalInput& input) { TakeInput(input); },
                    [this](SteadyTime deadline) { return pump.AwaitAnswers(deadline); }};
};

void Terminal::Impl::TakeInput(const TerminalInput& input) {
  pump.Attach(input);
  if (input.fd < 0) return;  // the hold gives the terminal up
  ForgetShownScreen();
}

bool Terminal::Impl::ActOnSignals() {
  const TerminalHold::Report report = hold.ActOnSignals();
  if (report.arrived) pump.ReadAtNextPoll();  // the flag may have told of input
  if (report.redraw) ForgetShownScreen();
  ThrowIfEnded(report.status);
  return report.redraw;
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

// --- Input ---

std::optional<PcKey> Terminal::Impl::PollKeySlow() {
  if (!hold.held()) return {};
  CheckUsable();
  bool notified = SignalWatch::Attention();
  ActOnSignals();
  // Read when told of input (the flag is clear by now, so input arriving during the read
  // sets it again) or when the next read is due.
  if (!pump.ReadIfDue(notified)) LoseTerminal();
  if (auto key = pump.NextKey()) {
    // Ctrl-Z suspends, as in any full-screen program run from a job-control shell, on
    // every screen and behind the notice too; it has no other use here (raw mode keeps the
    // terminal from turning it into SIGTSTP).
    if (*key == CTRL_Z_KEY) {
      const TerminalHold::Report stop = hold.StopJob();
      if (stop.redraw) ForgetShownScreen();
      ThrowIfEnded(stop.status);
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
  return {};
}

// Waits for input, a signal, the clock, and while output waits for the terminal, for the
// terminal to take more: returns once the screen can go out anew, so that the caller
// presents the newest one.
void Terminal::Impl::WaitForInput(std::optional<SteadyTime> until) {
  if (!hold.held()) return;
  CheckUsable();
  if (ActOnSignals()) return;
  // Input that holds only the terminal's answers is read here and the wait goes on, so
  // that answers cost no extra pass of the caller's loop.
  for (;;) {
    if (!output.Flush()) LoseTerminal();
    const SteadyTime now = clock.Monotonic();
    if (output.WantsFrame(now)) return;
    if (pump.KeyReady()) return;           // keys are waiting already
    if (SignalWatch::Attention()) return;  // input arrived since the last read
    std::optional<SteadyTime> deadline = until;
    auto earlier = [&](std::optional<SteadyTime> t) {
      if (t && (!deadline || *t < *deadline)) deadline = t;
    };
    earlier(pump.Deadline());
    earlier(output.AnswerDeadline(now));
    const bool writing = output.WaitsForRoom();
    if (writing) earlier(now + WRITE_RETRY);
    if (!hold.resize_signalled()) earlier(now + UNSIGNALLED_RESIZE_CHECK);

    timespec timeout{};
    if (deadline) {
      auto left = std::max(*deadline - clock.Monotonic(), SteadyTime::duration::zero());
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    pollfd fds[3] = {
        {pump.fd(), POLLIN, 0}, {watch.wake_fd(), POLLIN, 0}, {output.fd(), POLLOUT, 0}};
    int r = WaitOnDescriptors(fds, writing ? 3 : 2, deadline ? &timeout : nullptr);
    if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) LoseTerminal();
    if (writing && !output.Flush()) LoseTerminal();
    if (!hold.resize_signalled() && SizeChanged()) return;  // the caller presents it anew
    if (r <= 0) {
      if (r < 0 && errno == EINTR) ActOnSignals();
      return;
    }
    if (fds[1].revents != 0) {
      ActOnSignals();
      return;
    }
    if ((fds[0].revents & POLLIN) == 0) return;
    if (!pump.Read()) LoseTerminal();
    if (pump.KeyReady()) return;  // keys came
    if (ActOnSignals()) return;   // the input signal's flag, cleared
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

Terminal::Terminal(int in_fd, int out_fd, SizeNotice notice, Clock& clock)
    : impl_(std::make_unique<Impl>(in_fd, out_fd, std::move(notice), clock)) {}

Terminal::~Terminal() {
  static_cast<void>(Stop());
}

Status Terminal::Start() {
  throttle().AskNextPoll();  // quiet before a stop says nothing of what was typed since
  Status started = impl_->hold.Take();
  if (int sig = started.termination(); sig != 0) throw TerminationSignal(sig);
  return started;
}

int Terminal::Stop() {
  return impl_->hold.Release();
}

std::optional<PcKey> Terminal::PollKeyNow() {
  Impl& t = *impl_;
  // The common case while a scan polls once a record: nothing arrived, nothing waits in
  // the decoder and no read is due. No system call, and the polls after it ask nothing
  // until a signal or the throttle's countdown has run out.
  const SteadyTime now = t.clock.Monotonic();
  if (!SignalWatch::Attention() && t.pump.Quiet(now)) {
    throttle().ArmQuiet(now, signal_detail::attention);
    return {};
  }
  return t.PollKeySlow();
}

void Terminal::WaitForInput(std::optional<SteadyTime> until) {
  throttle().AskNextPoll();  // the wait may read keys
  impl_->WaitForInput(until);
}

void Terminal::DiscardTypeAhead() {
  throttle().AskNextPoll();
  // What waits is read, so that the answers in it are still taken; the keys are dropped.
  Impl& t = *impl_;
  if (t.hold.held() && !t.pump.DiscardTypeAhead()) t.hold.MarkHungUp();
}

void Terminal::AfterInterruptedCall() {
  if (int sig = SignalWatch::PendingTermination(); sig != 0) throw TerminationSignal(sig);
}

bool Terminal::Present(const Screen& screen, int bells) {
  Impl& t = *impl_;
  if (!t.hold.held()) return true;
  t.CheckUsable();
  throttle().AskNextPoll();  // input the signals tell of is read at the next key poll
  t.ActOnSignals();          // a redraw it asks for is this frame
  t.SizeChanged();           // one ioctl: a resize no signal told of is drawn too
  const TerminalOutput::Presented presented = t.output.Present(screen, bells, t.clock.Monotonic());
  if (!presented.status) t.LoseTerminal();
  return presented.frame;
}

int Terminal::ColourCount() const {
  return impl_->colours.count;
}

uint64_t Terminal::bytes_written() const {
  return impl_->output.bytes();
}

}  // namespace qs
