#include "console/terminal.h"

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

#include "console/key_codes.h"
#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/runtime_error.h"
#include "console/signals.h"
#include "console/terminal_type.h"
#include "console/tty.h"

namespace qs {

namespace {

// The terminal modes the program sets with escape sequences, in the order they are set;
// they are undone in the reverse order.
struct EscapeMode {
  const char* set;
  const char* undo;
};
constexpr EscapeMode ESCAPE_MODES[] = {
    {"\x1b[?1049h", "\x1b[?1049l"},  // the alternate screen
    {"\x1b[?1036h", "\x1b[?1036l"},  // Alt with a key sent as ESC + the key
    {"\x1b[?7l", "\x1b[?7h"},        // autowrap off
    {"\x1b[?25l", "\x1b[?25h"},      // the cursor hidden
    {"", "\x1b[0m"},                 // the colours, which the frames set
};

std::string SetText() {
  std::string s;
  for (const auto& m : ESCAPE_MODES) s += m.set;
  return s;
}

std::string UndoText() {
  std::string s;
  for (auto m = std::rbegin(ESCAPE_MODES); m != std::rend(ESCAPE_MODES); ++m) s += m->undo;
  return s;
}

// The key that suspends the program.
constexpr std::string_view CTRL_Z_KEY = "\x1a";

// The keys that end the program from the too-small notice: the ones it names, and Esc,
// which ends it from the menu too.
bool QuitsFromNotice(const std::string& key) {
  return key.size() == 1 &&
         (key[0] == 'q' || key[0] == 'Q' || key[0] == KEY_CTRL_C || key[0] == KEY_ESC);
}

// Without a controlling terminal no SIGWINCH tells of a resize: a wait lasts at most this
// long before the size is read again.
constexpr auto UNSIGNALLED_RESIZE_CHECK = std::chrono::milliseconds(250);

// Input is read at least this often even when no input signal came.
constexpr int64_t READ_INTERVAL_NS = 50'000'000;
// ... and this often when input arrives without a signal.
constexpr int64_t UNSIGNALLED_READ_INTERVAL_NS = 10'000'000;

// Fast-path key polls per reading of the clock: input is still read within a few
// microseconds of its due time while a scan polls, and most polls read no clock.
constexpr int POLLS_PER_CLOCK_READ = 16;

// A cheap monotonic clock (a few milliseconds coarse), for the key poll's fast path.
int64_t CoarseNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// The notice shown in place of the screen while the terminal is too small: its words
// wrapped to the terminal's width, as many lines as fit (a word longer than a line is cut).
std::string NoticeText(TtySize size) {
  const std::string text = "Quillermantascope needs a terminal of at least 80x25 (this one is " +
                           std::to_string(size.cols) + "x" + std::to_string(size.rows) +
                           "). Enlarge it, or press q or Ctrl-C to quit.";
  const size_t width = static_cast<size_t>(std::max(size.cols, 1));
  const int rows = std::max(size.rows, 1);
  std::vector<std::string> lines(1);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, std::min(end - pos, width));
    std::string& line = lines.back();
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(word);
    } else {
      line += (line.empty() ? "" : " ") + word;
    }
    pos = end + 1;
  }
  std::string out = "\x1b[0m\x1b[?25l\x1b[2J";
  for (int i = 0; i < rows && i < static_cast<int>(lines.size()); ++i) {
    out += "\x1b[" + std::to_string(i + 1) + ";1H" + lines[static_cast<size_t>(i)];
  }
  return out;
}

}  // namespace

struct Terminal::Impl {
  // One step of the set-up: the bytes and the action that undo it (bytes first).
  struct Undo {
    std::string bytes;
    std::function<void()> action;
  };

  Impl(int in, int out)
      : in_fd(in),
        out_fd(out),
        colours(ChooseColours(TerminfoFor(std::getenv("TERM")), ProcessColourEnvironment())),
        renderer(colours.style) {}

  static std::optional<TerminfoEntry> TerminfoFor(const char* term) {
    if (term == nullptr || *term == '\0') return std::nullopt;
    return LookUpTerminfo(term);
  }

  bool Start(std::string& error);
  void Stop();
  bool TakeUp(std::string& error);
  void GiveBack();
  void RunUndo(std::vector<Undo>& steps);
  void Send(std::string_view bytes);

  void CheckUsable() const;
  void ThrowIfTerminated();
  void AwaitTerminal();
  [[noreturn]] void LoseTerminal();
  bool ServiceSignals();
  void Suspend();
  void ForgetShownScreen();  // the terminal's contents are unknown: redraw it all next
  bool SizeChanged();        // reads the size again; true (and all forgotten) when it changed
  void Redraw();
  void Draw(const Screen& screen, int bells);
  void ReadInput();
  bool TooSmall() const {
    return size.cols > 0 && size.rows > 0 && (size.cols < SCREEN_COLS || size.rows < SCREEN_ROWS);
  }
  std::string PollKeySlow();
  void WaitForInput(std::optional<SteadyTime> until);

  int in_fd, out_fd;
  int read_fd = -1;            // where input is read: a private non-blocking open, or in_fd
  bool input_signal = false;   // SIGIO tells when input arrives on read_fd
  bool resize_signal = false;  // SIGWINCH tells of a resize (a controlling terminal)
  ColourChoice colours;
  Renderer renderer;
  KeyDecoder decoder;
  SignalWatch watch;

  bool started = false;
  bool lost = false;    // the terminal hung up: write nothing more
  int termination = 0;  // the termination signal that arrived, reported at every call
  termios saved{};      // the modes Start() found
  termios raw{};
  std::vector<Undo> setup_undo;  // the process's part: signals, the private descriptor
  std::vector<Undo> mode_undo;   // the terminal's modes

  TtySize size;
  bool notice_shown = false;
  std::optional<Screen> last;  // the last screen presented, for redrawing it whole
  std::string frame;
  std::string input;
  uint64_t bytes = 0;

  bool decoder_busy = false;  // keys, or a pending ESC, may be waiting in the decoder
  int64_t next_read = 0;      // CoarseNow() by which input is read even without a signal
  // Fast-path polls left before the clock is read again.
  int polls_before_clock = 1;
};

// --- Set-up and give-back ---

bool Terminal::Impl::Start(std::string& error) {
  if (started) return true;
  lost = false;
  termination = 0;
  bytes = 0;
  if (tcgetattr(in_fd, &saved) != 0) {
    error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  raw = RawModes(saved);
  if (!watch.Install(out_fd, in_fd, saved, UndoText(), error)) return false;
  setup_undo.push_back({"", [this] { watch.Uninstall(); }});

  read_fd = in_fd;
  input_signal = false;
  if (int fd = OpenPrivateInput(in_fd); fd >= 0) {
    read_fd = fd;
    setup_undo.push_back({"", [this, fd] {
                            close(fd);
                            read_fd = in_fd;
                            input_signal = false;
                          }});
    input_signal = RequestInputSignal(fd);
  }

  size = ReadSize(out_fd);
  resize_signal = tcgetpgrp(in_fd) >= 0;
  decoder.SetEscTimeout(KeyDecoder::EscTimeoutAt(InputBaud(saved)));
  bool up = false;
  try {
    up = TakeUp(error);
  } catch (const TerminationSignal&) {  // killed while waiting in the background
    RunUndo(setup_undo);
    throw;
  }
  if (!up) {
    RunUndo(mode_undo);
    RunUndo(setup_undo);
    return false;
  }
  started = true;
  decoder.Reset();
  decoder_busy = false;
  next_read = 0;
  notice_shown = false;
  renderer.Invalidate();
  return true;
}

bool Terminal::Impl::TakeUp(std::string& error) {
  AwaitTerminal();
  if (!SetModes(in_fd, raw, TCSADRAIN)) {
    error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  mode_undo.push_back({"", [this] { SetModes(in_fd, saved, TCSADRAIN); }});
  std::string set;
  for (const auto& mode : ESCAPE_MODES) {
    set += mode.set;
    mode_undo.push_back({mode.undo, nullptr});
  }
  if (!WriteAll(out_fd, set, bytes)) {
    lost = true;
    error = std::string("cannot write to the terminal: ") + std::strerror(errno);
    return false;
  }
  return true;
}

void Terminal::Impl::GiveBack() {
  // From the background the terminal is the shell's: touching it would stop the process
  // (or write over the shell's lines), and the shell keeps its own modes.
  if (!SignalWatch::OwnsTerminal(in_fd)) mode_undo.clear();
  RunUndo(mode_undo);
}

void Terminal::Impl::RunUndo(std::vector<Undo>& steps) {
  std::string pending;
  while (!steps.empty()) {
    Undo step = std::move(steps.back());
    steps.pop_back();
    pending += step.bytes;
    if (step.action) {
      Send(pending);
      pending.clear();
      step.action();
    }
  }
  Send(pending);
}

void Terminal::Impl::Send(std::string_view bytes_to_send) {
  if (lost || bytes_to_send.empty()) return;
  if (!WriteAll(out_fd, bytes_to_send, bytes)) {
    lost = true;
    watch.SetHungUp();
  }
}

void Terminal::Impl::Stop() {
  if (!started) return;
  started = false;
  GiveBack();
  RunUndo(setup_undo);
}

// --- Signals and hangups ---

void Terminal::Impl::CheckUsable() const {
  if (termination != 0) throw TerminationSignal(termination);
  if (lost) throw TerminalLost();
}

void Terminal::Impl::LoseTerminal() {
  lost = true;
  watch.SetHungUp();
  throw TerminalLost();
}

void Terminal::Impl::ThrowIfTerminated() {
  if (int sig = watch.TakeTermination(); sig != 0) {
    // A hangup's SIGHUP comes with the terminal gone; one sent from outside does not.
    if (sig == SIGHUP && HungUp(in_fd)) {
      lost = true;
      watch.SetHungUp();
    }
    termination = sig;
    throw TerminationSignal(sig);
  }
}

// Returns once the terminal may be set up: at once in the foreground, or after `fg` for
// a background job; a termination signal meanwhile is thrown.
void Terminal::Impl::AwaitTerminal() {
  if (!watch.WaitForTerminal(in_fd)) ThrowIfTerminated();
}

// Acts on the signals that arrived; true when the terminal needs a full redraw.
bool Terminal::Impl::ServiceSignals() {
  if (!SignalWatch::Attention()) return false;
  watch.ClearAttention();
  ThrowIfTerminated();
  bool redraw = false;
  if (watch.TakeSuspend()) {
    Suspend();
    redraw = true;
  }
  if (watch.TakeContinue()) {  // continued after a stop this program did not ask for
    AwaitTerminal();
    if (!SetModes(in_fd, raw, TCSADRAIN)) LoseTerminal();
    Send(SetText());
    redraw = true;
  }
  if (watch.TakeResize()) redraw = true;
  if (redraw) ForgetShownScreen();
  if (lost) throw TerminalLost();
  return redraw;
}

void Terminal::Impl::ForgetShownScreen() {
  size = ReadSize(out_fd);
  renderer.Invalidate();
  notice_shown = false;
}

bool Terminal::Impl::SizeChanged() {
  TtySize now = ReadSize(out_fd);
  if (now.cols == size.cols && now.rows == size.rows) return false;
  ForgetShownScreen();
  return true;
}

void Terminal::Impl::Suspend() {
  GiveBack();
  watch.StopProcess();
  watch.TakeContinue();  // the continue that ended this stop
  ThrowIfTerminated();   // killed while stopped (a shell's kill sends SIGCONT after it)
  std::string error;
  if (!TakeUp(error)) LoseTerminal();
}

// --- Output ---

void Terminal::Impl::Redraw() {
  if (last) Draw(*last, 0);
}

void Terminal::Impl::Draw(const Screen& screen, int bells) {
  frame.clear();
  if (TooSmall()) {
    if (!notice_shown) {
      frame = NoticeText(size);
      notice_shown = true;
      renderer.Invalidate();  // the screen comes back whole once the terminal is enlarged
    }
  } else {
    renderer.Frame(screen, frame);
  }
  if (bells > 0) frame += '\a';
  if (frame.empty()) return;
  if (!WriteAll(out_fd, frame, bytes)) LoseTerminal();
}

// --- Input ---

void Terminal::Impl::ReadInput() {
  bool blocking_fd = read_fd == in_fd;
  for (;;) {
    input.clear();
    switch (ReadWaiting(read_fd, blocking_fd, input)) {
      case ReadStatus::HungUp:
        LoseTerminal();
      case ReadStatus::Empty:
        return;
      case ReadStatus::Data:
        decoder.Feed(input, std::chrono::steady_clock::now());
        decoder_busy = true;
        break;
    }
    if (blocking_fd) return;  // one read per poll() there
  }
}

std::string Terminal::Impl::PollKeySlow() {
  if (!started) return {};
  CheckUsable();
  bool notified = SignalWatch::Attention();
  if (ServiceSignals()) Redraw();
  // Read when told of input (the flag is clear by now, so input arriving during the read
  // sets it again) or when the next read is due; keys already decoded need no read.
  if (notified || CoarseNow() >= next_read) {
    ReadInput();
    next_read = CoarseNow() + (input_signal ? READ_INTERVAL_NS : UNSIGNALLED_READ_INTERVAL_NS);
  }
  if (auto key = decoder.Next(std::chrono::steady_clock::now())) {
    decoder_busy = true;
    // Keys typed while the notice hides the screen are dropped, the operator cannot see
    // what they would do, but for the keys the notice names to quit.
    if (TooSmall()) {
      if (QuitsFromNotice(*key)) throw QuitRequested();
      return {};
    }
    // Ctrl-Z suspends, as in any full-screen program run from a job-control shell; it has
    // no other use here (raw mode keeps the terminal from turning it into SIGTSTP).
    if (*key == CTRL_Z_KEY) {
      if (!watch.SuspendAllowed()) return {};  // no job control to continue it
      Suspend();
      ForgetShownScreen();
      Redraw();
      return {};
    }
    return *key;
  }
  decoder_busy = decoder.Deadline().has_value();
  return {};
}

void Terminal::Impl::WaitForInput(std::optional<SteadyTime> until) {
  if (!started) return;
  CheckUsable();
  if (ServiceSignals()) Redraw();
  auto pending_esc = decoder.Deadline();
  if (decoder_busy && !pending_esc) return;  // keys are waiting already
  if (SignalWatch::Attention()) return;      // input arrived since the last read
  std::optional<SteadyTime> deadline = until;
  if (pending_esc && (!deadline || *pending_esc < *deadline)) deadline = pending_esc;
  if (!resize_signal) {
    auto check = std::chrono::steady_clock::now() + UNSIGNALLED_RESIZE_CHECK;
    if (!deadline || check < *deadline) deadline = check;
  }

  timespec timeout{};
  if (deadline) {
    auto left = std::max(*deadline - std::chrono::steady_clock::now(),
                         std::chrono::steady_clock::duration::zero());
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  }
  pollfd fds[2] = {{read_fd, POLLIN, 0}, {watch.wake_fd(), POLLIN, 0}};
  int r = ppoll(fds, 2, deadline ? &timeout : nullptr, nullptr);
  if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) LoseTerminal();
  if (!resize_signal && SizeChanged()) Redraw();
  if (r <= 0) {
    if (r < 0 && errno == EINTR && ServiceSignals()) Redraw();
    return;
  }
  if ((fds[0].revents & POLLIN) != 0) next_read = 0;  // the next poll reads it
  if (fds[1].revents != 0 && ServiceSignals()) Redraw();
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

Terminal::Terminal(int in_fd, int out_fd) : impl_(std::make_unique<Impl>(in_fd, out_fd)) {}

Terminal::~Terminal() {
  Stop();
}

bool Terminal::Start(std::string& error) {
  return impl_->Start(error);
}

void Terminal::Stop() {
  impl_->Stop();
}

std::string Terminal::PollKey() {
  Impl& t = *impl_;
  // The fast path, taken by a scan once per record: no system call at all, and the clock
  // read at one call in POLLS_PER_CLOCK_READ only.
  if (!SignalWatch::Attention() && !t.decoder_busy && t.next_read != 0) {
    if (--t.polls_before_clock > 0) return {};
    t.polls_before_clock = POLLS_PER_CLOCK_READ;
    if (CoarseNow() < t.next_read) return {};
  }
  return t.PollKeySlow();
}

void Terminal::WaitForInput(std::optional<SteadyTime> until) {
  impl_->WaitForInput(until);
}

void Terminal::DiscardTypeAhead() {
  tcflush(impl_->in_fd, TCIFLUSH);
  impl_->decoder.Reset();
  impl_->decoder_busy = false;
}

void Terminal::Present(Screen& screen) {
  Impl& t = *impl_;
  if (!t.started) return;
  t.CheckUsable();
  t.ServiceSignals();  // a redraw it asks for is this frame
  t.SizeChanged();     // one ioctl: a resize no signal told of is drawn too
  int bells = screen.TakeBells();
  t.last = screen;
  t.Draw(*t.last, bells);
  screen.ClearDamage();
}

int Terminal::ColourCount() const {
  return impl_->colours.count;
}

uint64_t Terminal::bytes_written() const {
  return impl_->bytes;
}

}  // namespace qs
