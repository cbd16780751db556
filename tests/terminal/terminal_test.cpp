#include "terminal/terminal.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "model/input_decoder.h"
#include "model/key_codes.h"
#include "model/sequence_cut.h"
#include "support/key_text.h"
#include "support/virtual_terminal.h"
#include "terminal/exits.h"
#include "terminal/flight_pacing.h"
#include "terminal/output.h"
#include "terminal/signals.h"
#include "terminal/system_clock.h"
#include "terminal/terminal_type.h"
#include "terminal/tty.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::KeyText;

// Sets (or, with nullptr, unsets) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// What a terminal that tells nothing of its modes is set to, and given back: the modes the
// program needs (the alternate screen, the cursor hidden, insert, origin and margin modes
// off), then the whole screen as the scroll region and ASCII shifted in.
constexpr const char* SET_UP_UNTOLD =
    "\x1b[?1049h\x1b[?25l\x1b[4l\x1b[?6l\x1b[?69l\x1b[r\x1b(B\x0f";
constexpr const char* RESTORE_UNTOLD = "\x1b[0m\x1b[?69l\x1b[?6l\x1b[4l\x1b[?25h\x1b[?1049l";

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// A pseudo-terminal: the program's side (slave) and the terminal's side (master).
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave_, 0);
    SetSize(80, 25);
    ASSERT_EQ(tcgetattr(slave_, &original_), 0);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(slave_);
  }

  void SetSize(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
  }

  // What the terminal receives, read until `needle` has come (or two seconds passed).
  std::string ReadUntil(std::string_view needle) {
    auto deadline = Clock::now() + 2s;
    while (received_.find(needle) == std::string::npos && Clock::now() < deadline) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[8192];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) received_.append(buf, static_cast<size_t>(n));
      }
    }
    return std::exchange(received_, {});
  }

  // Exactly the next `count` bytes the terminal receives (fewer after two seconds).
  std::string ReadCount(size_t count) {
    auto deadline = Clock::now() + 2s;
    while (received_.size() < count && Clock::now() < deadline) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[8192];
        ssize_t n = read(master_, buf, std::min(sizeof buf, count - received_.size()));
        if (n > 0) received_.append(buf, static_cast<size_t>(n));
      }
    }
    return std::exchange(received_, {});
  }

  bool Received(std::string_view needle) {
    std::string got = ReadUntil(needle);
    return got.find(needle) != std::string::npos;
  }

  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // As a terminal that answers: reads what `t` writes, answering each status question,
  // until `t` has written nothing more for 100 ms with every question answered. Returns
  // what was read and counts the answers in `answered`.
  std::string ReadAnswering(Terminal& t, int* answered = nullptr) {
    std::string seen;
    const auto deadline = Clock::now() + 5s;
    auto quiet_since = Clock::now();
    while (Clock::now() < deadline && Clock::now() - quiet_since < 100ms) {
      t.WaitForInput(Clock::now() + 10ms);  // takes the answers; the next flights go
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buf[8192];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      const size_t from = seen.size() < 3 ? 0 : seen.size() - 3;
      seen.append(buf, static_cast<size_t>(n));
      for (size_t q = seen.find("\x1b[5n", from); q != std::string::npos;
           q = seen.find("\x1b[5n", q + 1)) {
        Type("\x1b[0n");
        if (answered != nullptr) ++*answered;
      }
      quiet_since = Clock::now();
    }
    return seen;
  }

  // Types the terminal's answers before the program asks (they wait in its input): the
  // terminal first set not to echo them, as it is after the program's start.
  void TypeAnswersAhead(std::string_view bytes) {
    termios quiet = original_;
    quiet.c_lflag &= ~(ECHO | ICANON);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &quiet), 0);
    original_ = quiet;
    Type(bytes);
    pollfd p{slave_, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
  }

  // The next key, waiting for it as the program does (up to two seconds).
  static std::string NextKey(Terminal& t) {
    auto deadline = Clock::now() + 2s;
    for (;;) {
      std::string key = KeyText(t.PollKey());
      if (!key.empty() || Clock::now() >= deadline) return key;
      t.WaitForInput(deadline);
    }
  }

  // Presents as the console does: the damage and the bells are spent when the frame is
  // taken.
  static bool Show(Terminal& t, Screen& screen) {
    bool taken = t.Present(screen, screen.TakeBells());
    if (taken) screen.ClearDamage();
    return taken;
  }

  void Start(Terminal& t) {
    Status started = t.Start();
    ASSERT_TRUE(started.ok()) << started.text();
  }

  ScopedEnv term_{"TERM", "xterm-256color"};
  SystemClock clock_;
  int master_ = -1;
  int slave_ = -1;
  termios original_{};
  std::string received_;
};

TEST_F(TerminalTest, UnusableWithoutATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto why = Terminal::Unusable(fds[0], slave_);
  ASSERT_TRUE(why);
  EXPECT_NE(why->find("standard input is not a terminal"), std::string::npos) << *why;
  why = Terminal::Unusable(slave_, fds[1]);
  ASSERT_TRUE(why);
  EXPECT_NE(why->find("standard output is not a terminal"), std::string::npos) << *why;
  close(fds[0]);
  close(fds[1]);
}

TEST_F(TerminalTest, UnusableByTerminalType) {
  struct Case {
    const char* term;
    bool usable;
  };
  const Case cases[] = {
      {nullptr, false}, {"", false},
      {"dumb", false},  {"xterm-256color", true},
      {"linux", true},  {"no-such-terminal-type-qs", true},  // taken as ANSI
  };
  for (const Case& c : cases) {
    ScopedEnv env("TERM", c.term);
    auto why = Terminal::Unusable(slave_, slave_);
    EXPECT_EQ(!why.has_value(), c.usable) << (c.term ? c.term : "(unset)");
    if (why) {
      EXPECT_FALSE(why->empty());
    }
  }
  pollfd p{master_, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 50), 0) << "not one byte written";
}

TEST_F(TerminalTest, StartThenStopGivesTheTerminalBackAsItWas) {
  Terminal t(slave_, slave_, {}, clock_);
  Start(t);
  termios during{};
  ASSERT_EQ(tcgetattr(slave_, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(during.c_iflag & (IXON | ICRNL), 0u);
  std::string entered = ReadCount(t.bytes_written());
  // This terminal tells nothing of its modes: only those the program needs are changed.
  EXPECT_TRUE(entered.ends_with(SET_UP_UNTOLD)) << entered;

  t.Stop();
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_TRUE(SameModes(after, original_));
  std::string left = ReadUntil("\x1b[?1049l");
  EXPECT_NE(left.find(RESTORE_UNTOLD), std::string::npos);
  t.Stop();  // a second Stop does nothing
  pollfd p{master_, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 20), 0);
}

TEST_F(TerminalTest, ASecondTerminalCannotStartAndChangesNothing) {
  Terminal first(slave_, slave_, {}, clock_);
  Start(first);
  uint64_t written = first.bytes_written();
  Terminal second(slave_, slave_, {}, clock_);
  Status started = second.Start();
  EXPECT_FALSE(started.ok());
  EXPECT_FALSE(started.text().empty());
  EXPECT_EQ(second.bytes_written(), 0u);
  second.Stop();
  Type("k");  // the first still has its input and its signals
  EXPECT_EQ(NextKey(first), "k");
  EXPECT_EQ(first.bytes_written(), written);
}

TEST_F(TerminalTest, KeysTypedComeOutOfThePoll) {
  Terminal t(slave_, slave_, {}, clock_);
  Start(t);
  EXPECT_EQ(KeyText(t.PollKey()), "");
  Type("ab\x03\r");  // Ctrl-C is a key, and Enter stays a carriage return
  EXPECT_EQ(NextKey(t), "a");
  EXPECT_EQ(NextKey(t), "b");
  EXPECT_EQ(NextKey(t), "\x03");
  EXPECT_EQ(NextKey(t), "\r");
  EXPECT_EQ(KeyText(t.PollKey()), "");
}

// The system's monotonic clock, which the test can stop: while stopped it moves only as the
// test moves it, so that the test, not the machine's speed, decides when a wait has run out.
class StoppableClock final : public qs::Clock {
 public:
  WallTime Now() override { return std::chrono::system_clock::now(); }
  SteadyTime Monotonic() override {
    return stopped_ ? *stopped_ : std::chrono::steady_clock::now() + offset_;
  }
  void Sleep(std::chrono::milliseconds) override {}
  void Stop() { stopped_ = Monotonic(); }
  void Advance(std::chrono::milliseconds by) { *stopped_ += by; }
  // Runs on from where it stands (the terminal's way out waits by it).
  void Run() {
    offset_ = *stopped_ - std::chrono::steady_clock::now();
    stopped_.reset();
  }

 private:
  std::optional<SteadyTime> stopped_;
  SteadyTime::duration offset_{};
};

// A lone ESC waits for what may follow it by the terminal's clock, not the system's: however
// long the test waits in real time, it is decided only once the given clock has moved on.
TEST_F(TerminalTest, TheEscWaitRunsOnTheTerminalsClock) {
  StoppableClock clock;
  Terminal t(slave_, slave_, {}, clock);
  Start(t);
  ReadAnswering(t);  // no answer awaited: the ESC cannot be the start of one
  clock.Stop();
  Type("\x1b");
  const auto until = Clock::now() + 200ms;  // many times the longest Esc wait of a pty
  while (Clock::now() < until) {
    ASSERT_EQ(KeyText(t.PollKey()), "") << "decided on the system's clock";
    t.WaitForInput(clock.Monotonic() + 10ms);
    usleep(1000);
  }
  clock.Advance(InputDecoder::ESC_TIMEOUT);
  EXPECT_EQ(KeyText(t.PollKey()), KeyText(ESC_KEY));
  clock.Run();
}

// While a question is open, a lone ESC may be the start of its answer: it is held until
// the answer is no longer waited for, by the terminal's clock, and then is the Esc key.
TEST_F(TerminalTest, AnEscWhileAQuestionIsOpenWaitsForItsDeadlineOnTheClock) {
  StoppableClock clock;
  Terminal t(slave_, slave_, {}, clock);
  Start(t);  // the start-up question is never answered: it stays open
  ReadCount(t.bytes_written());
  clock.Stop();
  Type("\x1b");
  pollfd p{slave_, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  const auto until = Clock::now() + 100ms;
  while (Clock::now() < until) {
    ASSERT_EQ(KeyText(t.PollKey()), "") << "decided on the system's clock";
    t.WaitForInput(clock.Monotonic() + 10ms);
  }
  clock.Advance(4 * InputDecoder::ESC_TIMEOUT);
  t.WaitForInput(clock.Monotonic());
  EXPECT_EQ(KeyText(t.PollKey()), "")
      << "the Esc wait alone decided it: the answer was not waited for";
  clock.Advance(FlightPacing::ANSWER_PATIENCE);
  std::string key;
  for (int i = 0; i < 3 && key.empty(); ++i) {
    t.WaitForInput(clock.Monotonic());
    key = KeyText(t.PollKey());
  }
  EXPECT_EQ(key, KeyText(ESC_KEY));
  clock.Run();
}

// The way out waits for the answer to a question still open until a while after it can
// have come, by the terminal's clock: once that clock is past it, the way out waits no
// more, though the system's clock says the answer could still come.
TEST_F(TerminalTest, TheWayOutsWaitForAnOpenQuestionRunsOnTheTerminalsClock) {
  StoppableClock clock;
  Terminal t(slave_, slave_, {}, clock);
  Start(t);  // the start-up question is never answered
  ReadCount(t.bytes_written());
  clock.Stop();
  // Past the wait for the answer (a second after it can have come), short of the time
  // after which the question is given up altogether.
  clock.Advance(1200ms);
  const auto began = Clock::now();
  t.Stop();
  EXPECT_LT(Clock::now() - began, 500ms) << "waited by the system's clock (about a second)";
  EXPECT_TRUE(ReadUntil("\x1b[?1049l").ends_with(RESTORE_UNTOLD));
  clock.Run();
}

// A scan polls once a record, and most of those polls ask the terminal nothing; a key
// typed meanwhile still comes out of the very next poll (Esc stops a scan at once). That
// holds too when a frame comes between the key and the poll: the frame acts on the
// signals that came, the input signal among them.
TEST_F(TerminalTest, KeyTypedBetweenPollsComesOutOfTheNextOne) {
  for (const bool frame_between : {false, true}) {
    SCOPED_TRACE(frame_between ? "a frame between" : "no frame between");
    Terminal t(slave_, slave_, {}, clock_);
    Start(t);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(KeyText(t.PollKey()), "");
    Type("k");
    // In the terminal's input queue, and its input signal handled (the queue may show the
    // key a moment before the signal is sent).
    pollfd p{slave_, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    const auto deadline = Clock::now() + 2s;
    while (!SignalWatch::Attention() && Clock::now() < deadline) usleep(100);
    ASSERT_TRUE(SignalWatch::Attention()) << "no input signal came";
    if (frame_between) {
      Screen screen;
      Show(t, screen);
    }
    EXPECT_EQ(KeyText(t.PollKey()), "k");
  }
}

// Started again, the terminal gives what was typed while it was stopped at the first poll:
// the polls it had found quiet before the stop promise nothing now.
TEST_F(TerminalTest, KeyTypedWhileStoppedComesOutOfTheFirstPollAfterTheNextStart) {
  Terminal t(slave_, slave_, {}, clock_);
  Start(t);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(KeyText(t.PollKey()), "");
  t.Stop();
  TypeAnswersAhead("k");  // waiting in the input when the terminal starts again
  Start(t);
  EXPECT_EQ(KeyText(t.PollKey()), "k");
}

TEST_F(TerminalTest, WaitEndsAtItsDeadlineWithoutInput) {
  Terminal t(slave_, slave_, {}, clock_);
  Start(t);
  auto until = Clock::now() + 30ms;
  t.WaitForInput(until);
  EXPECT_GE(Clock::now(), until);
  EXPECT_EQ(KeyText(t.PollKey()), "");
}

TEST_F(TerminalTest, DiscardedTypeAheadNeverArrives) {
  Terminal t(slave_, slave_, {}, clock_);
  Start(t);
  Type("xyz");
  pollfd p{slave_, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);  // the bytes are in the terminal's input queue
  t.DiscardTypeAhead();
  Type("k");
  EXPECT_EQ(NextKey(t), "k");
}

TEST_F(TerminalTest, PresentSendsDifferencesOnly) {
  Terminal t(slave_, slave_, {}, clock_);
  Start(t);
  ReadCount(t.bytes_written());
  Screen screen;
  screen.Locate(3, 5);
  screen.PrintText("Hello");
  uint64_t before = t.bytes_written();
  Show(t, screen);
  EXPECT_FALSE(screen.AnyDamage());
  std::string frame = ReadCount(t.bytes_written() - before);
  EXPECT_NE(frame.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(frame.find("Hello"), std::string::npos);

  uint64_t after_first = t.bytes_written();
  Show(t, screen);
  EXPECT_EQ(t.bytes_written(), after_first) << "an unchanged screen writes nothing";

  screen.PrintText("!");
  screen.Bell();
  screen.Bell();
  Show(t, screen);
  EXPECT_EQ(ReadCount(t.bytes_written() - after_first), "\x1b[3;10H!\a")
      << "the change and one bell";
}

TEST_F(TerminalTest, ModesAreAskedAndGivenBackAsTheTerminalTold) {
  // The terminal's answers, waiting before the program asks: autowrap was off and the
  // cursor hidden before the program ran, and this terminal answers status reports.
  TypeAnswersAhead(
      "\x1b[?1049;2$y\x1b[?7;2$y\x1b[?25;2$y\x1b[4;2$y\x1b[?6;2$y\x1b[?69;2$y\x1b[0nk");
  Terminal t(slave_, slave_, {}, clock_);
  Start(t);
  std::string entered = ReadCount(t.bytes_written());
  EXPECT_TRUE(entered.starts_with("\x1b[?1049$p\x1b[?7$p\x1b[?25$p\x1b[4$p")) << entered;
  EXPECT_TRUE(entered.ends_with("\x1b[5n\x1b[?1049h\x1b[?25l\x1b[r\x1b(B\x0f"))
      << "autowrap left off: " << entered;
  EXPECT_EQ(NextKey(t), "k") << "a key typed with the answers is kept";
  EXPECT_EQ(KeyText(t.PollKey()), "");
  t.Stop();
  EXPECT_TRUE(ReadUntil("\x1b[?1049l").ends_with("\x1b[0m\x1b[?25l\x1b[?1049l"))
      << "the cursor stays hidden, autowrap off";
}

// A terminal that answers: each frame ends with a status question, and with two frames
// unanswered a screen waits; the answer brings the difference to the newest screen.
TEST_F(TerminalTest, FramesWaitForTheLastTwoAnswersThenShowTheNewestScreen) {
  TypeAnswersAhead("\x1b[0n");  // answers the start-up question
  Terminal t(slave_, slave_, {}, clock_);
  Start(t);
  ReadCount(t.bytes_written());
  Screen screen;
  ASSERT_TRUE(Show(t, screen));
  ReadAnswering(t);  // the first frame, whole
  for (const char* text : {"zero ", "one  "}) {
    screen.Locate(1, 1);
    screen.PrintText(text);
    ASSERT_TRUE(Show(t, screen)) << text;
    const std::string frame = ReadUntil("\x1b[5n");
    EXPECT_TRUE(frame.starts_with("\x1b[H" + std::string(text).substr(0, 3))) << frame;
    EXPECT_EQ(frame.find("\x1b[5n"), frame.size() - 4) << "one question, after it";
  }
  for (const char* text : {"two  ", "three"}) {
    screen.Locate(1, 1);
    screen.PrintText(text);
    EXPECT_FALSE(Show(t, screen)) << "no answer yet: " << text << " waits";
  }
  pollfd p{master_, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 50), 0) << "nothing sent while the answers are awaited";

  Type("\x1b[0n");
  auto deadline = Clock::now() + 2s;
  bool taken = false;
  while (!taken && Clock::now() < deadline) {
    t.WaitForInput(deadline);
    EXPECT_EQ(KeyText(t.PollKey()), "") << "an answer is no key";
    taken = Show(t, screen);
  }
  ASSERT_TRUE(taken);
  std::string frame = ReadUntil("\x1b[5n");
  EXPECT_EQ(frame, "\x1b[Hthree\x1b[5n") << "the difference to the newest screen";
}

// A frame larger than a flight goes out a flight at a time, each ending with a question,
// the next only once the answers allow; a question never cuts a sequence or a character.
TEST_F(TerminalTest, AFrameLargerThanAFlightGoesOutAFlightPerAnswer) {
  TypeAnswersAhead("\x1b[0n");
  Terminal t(slave_, slave_, {}, clock_);
  Start(t);
  ReadCount(t.bytes_written());
  Screen screen;
  for (int row = 1; row <= TEXT_ROWS; ++row) {
    screen.Locate(row, 1);
    screen.SetColours(1 + row % 14, 0);
    screen.PrintText(std::string(79, static_cast<char>('A' + row % 26)));
  }
  const uint64_t before = t.bytes_written();
  ASSERT_TRUE(Show(t, screen));
  int answered = 0;
  const std::string seen = ReadAnswering(t, &answered);
  EXPECT_EQ(seen.size(), t.bytes_written() - before) << "the whole frame went";
  EXPECT_NE(seen.find(std::string(79, static_cast<char>('A' + TEXT_ROWS % 26))), std::string::npos);
  EXPECT_GE(answered, 2) << "the first flights are small, so a slow line is measured early";
  for (size_t q = seen.find("\x1b[5n"); q != std::string::npos; q = seen.find("\x1b[5n", q + 1)) {
    EXPECT_EQ(BytesToFinishCut(seen.substr(0, q), seen.substr(q)), 0u)
        << "a question inside a sequence or character at " << q;
  }
}

// Answers to the start-up questions that come after start-up stopped waiting for them:
// they are no keys, and the modes are put back as they were set up, whatever the late
// answers say (the alternate screen left, the cursor shown again).
TEST_F(TerminalTest, LateStartUpAnswersAreNoKeysAndChangeNoRestore) {
  Terminal t(slave_, slave_, {}, clock_);
  Start(t);
  ReadCount(t.bytes_written());
  Type("\x1b[?1049;1$y\x1b[?7;1$y\x1b[?25;2$y\x1b[0nk");
  EXPECT_EQ(NextKey(t), "k");
  EXPECT_EQ(KeyText(t.PollKey()), "");
  t.Stop();
  EXPECT_TRUE(ReadUntil("\x1b[?1049l").ends_with(RESTORE_UNTOLD));
}

// The way out waits for the answer to a question still open (here the start-up's, which
// this terminal never gives), with a bound; a termination signal during that wait ends it
// at once and is reported to the caller, who ends by it.
TEST_F(TerminalTest, ASignalDuringTheWaitForAnAnswerEndsItAtOnce) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Terminal t(slave_, slave_, {}, clock_);
    if (!t.Start()) _exit(2);
    _exit(t.Stop() == SIGTERM ? 0 : 1);
  }
  ASSERT_TRUE(Received("\x1b[?1049l"));  // the restore went out: the wait has begun
  const auto sent = Clock::now();
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const auto took = Clock::now() - sent;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "Stop() reports the signal";
  // The wait would last until a second after the question, some 800 ms from here.
  EXPECT_LT(took, 500ms);
}

// The terminal reads nothing while frames stream: the program is never held up, and once
// the terminal reads again the newest screen arrives, exactly, with the screens between
// dropped.
TEST_F(TerminalTest, AStalledTerminalHoldsNothingUpAndGetsTheNewestScreenAtLast) {
  Terminal t(slave_, slave_, {}, clock_);
  Start(t);
  Screen screen;
  int presented = 0;
  bool waiting = false;
  const auto stop = Clock::now() + 10s;
  while (!waiting && Clock::now() < stop) {
    for (int row = 1; row <= TEXT_ROWS; ++row) {
      screen.Locate(row, 1);
      screen.PrintText("frame " + std::to_string(presented) + " row " + std::to_string(row) +
                       std::string(40, static_cast<char>('a' + presented % 26)));
    }
    const uint64_t before = t.bytes_written();
    Show(t, screen);
    ++presented;
    if (t.bytes_written() != before) continue;
    // The terminal took none of it. The pseudo-terminal may still move what it holds on
    // to its reader's side a moment later and take a little more: the stall is sure only
    // once the next screen, a while on, is not taken either.
    std::this_thread::sleep_for(50ms);
    screen.Locate(1, 1);
    screen.PrintText("after a while " + std::to_string(presented));
    const uint64_t after_while = t.bytes_written();
    Show(t, screen);
    waiting = t.bytes_written() == after_while;
  }
  ASSERT_TRUE(waiting) << "the terminal's buffer never filled";
  for (int i = 0; i < 50; ++i) {
    screen.Locate(25, 1);
    screen.PrintText("LAST " + std::to_string(i) + " ");
    Show(t, screen);  // returns at once: the frame waits, or replaces what was not sent
  }

  // The terminal reads again; the program waits for a key, presenting as the console does.
  // A frame that replaced a cut one sends only what differs from what the terminal shows
  // then, so the screen is read as a terminal reads it.
  std::string seen;
  test::VirtualTerminal vt;
  auto shown = [&] {
    std::string rows;
    for (int row = 1; row <= SCREEN_ROWS; ++row) rows += vt.RowTrimmed(row) + "\n";
    return rows;
  };
  std::string newest;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    std::string text;
    for (int col = 1; col <= SCREEN_COLS; ++col)
      text += std::max(static_cast<char>(screen.At(row, col).code), ' ');  // text: ASCII or blank
    newest += text.substr(0, text.find_last_not_of(' ') + 1) + "\n";
  }
  const auto deadline = Clock::now() + 5s;
  while (shown() != newest && Clock::now() < deadline) {
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 10) > 0) {
      char buf[8192];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<size_t>(n));
      vt.Feed(std::string_view(buf, static_cast<size_t>(n)));
    }
    if (!t.PollKey()) Show(t, screen);
    t.WaitForInput(Clock::now() + 20ms);
  }
  EXPECT_EQ(shown(), newest) << "the newest screen never arrived";
  EXPECT_EQ(seen.find("LAST 48 "), std::string::npos) << "a screen in between was drawn";
  EXPECT_LT(seen.size(), static_cast<size_t>(64 * 1024)) << "more than the buffer and a frame";
}

// The terminal stops reading with frames in the kernel's buffer: the way out throws that
// output away (the questions in it must never reach the terminal once the program has
// gone), and the restore, which then fits, is what the terminal gets when it reads again
// (behind at most what the pseudo-terminal's own reader held already, 4 KB).
TEST_F(TerminalTest, AWayOutFromAStalledTerminalThrowsAwayTheOutputThatNeverLeft) {
  Terminal t(slave_, slave_, {}, clock_);
  Start(t);
  ReadCount(t.bytes_written());
  Screen screen;
  bool full = false;
  for (int presented = 0; !full && presented < 10000; ++presented) {
    for (int row = 1; row <= TEXT_ROWS; ++row) {
      screen.Locate(row, 1);
      screen.PrintText(std::string(60, static_cast<char>('a' + (presented + row) % 26)));
    }
    const uint64_t before = t.bytes_written();
    Show(t, screen);
    full = t.bytes_written() == before;
  }
  ASSERT_TRUE(full) << "the terminal's buffer never filled";
  const uint64_t buffered = t.bytes_written();
  t.Stop();
  const std::string after = ReadUntil("\x1b[?1049l");
  EXPECT_TRUE(after.ends_with("\x1b[?1049l")) << "the restore never came";
  constexpr size_t PTY_READER_HOLDS = 4096;
  EXPECT_LT(after.size(), PTY_READER_HOLDS + 64) << "of " << buffered << " bytes buffered";
}

// A program's notice, as the program would give it: its words, and the keys that quit.
SizeNotice TestNotice() {
  SizeNotice notice;
  notice.text = [](TtySize size) {
    return "Longwordprogram needs a terminal of at least 80x25 (this one is " +
           std::to_string(size.cols) + "x" + std::to_string(size.rows) +
           "). Enlarge it, or press q or Ctrl-C to quit.";
  };
  notice.quit_keys = {PcKey::Char('q'), PcKey::Char('Q'), PcKey::Char(KEY_CTRL_C), ESC_KEY};
  return notice;
}

TEST_F(TerminalTest, TooSmallTerminalShowsANoticeUntilEnlarged) {
  SetSize(100, 20);
  Terminal t(slave_, slave_, TestNotice(), clock_);
  Start(t);
  Screen screen;
  screen.PrintText("Menu");
  Show(t, screen);
  std::string notice = ReadCount(t.bytes_written());
  EXPECT_NE(notice.find("Longwordprogram needs a terminal of at least 80x25 (this one is 100x20)"),
            std::string::npos)
      << notice;
  EXPECT_EQ(notice.find("Menu"), std::string::npos);

  SetSize(40, 10);  // narrower: the notice's words wrap to fit
  raise(SIGWINCH);
  uint64_t before = t.bytes_written();
  Show(t, screen);
  notice = ReadCount(t.bytes_written() - before);
  EXPECT_TRUE(
      notice.ends_with("\x1b[1;1HLongwordprogram needs a terminal of at"
                       "\x1b[2;1Hleast 80x25 (this one is 40x10). Enlarge"
                       "\x1b[3;1Hit, or press q or Ctrl-C to quit."))
      << notice;

  // Keys typed while the screen is hidden do nothing (x would quit from the menu).
  Type("x");
  EXPECT_EQ(NextKey(t), "");

  SetSize(80, 25);  // enlarged: the wait ends, and the next frame redraws all of it
  raise(SIGWINCH);
  before = t.bytes_written();
  t.WaitForInput(Clock::now() + 2s);
  Show(t, screen);
  std::string redraw = ReadCount(t.bytes_written() - before);
  EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(redraw.find("Menu"), std::string::npos);
  Type("z");
  EXPECT_EQ(NextKey(t), "z");
}

// The keys the notice names, and Esc, end the program from behind it; the program then
// leaves the usual way.
TEST_F(TerminalTest, QuitKeysEndTheProgramFromBehindTheNotice) {
  for (const char* key : {"q", "Q", "\x03", "\x1b"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(key)));
    SetSize(80, 24);
    Terminal t(slave_, slave_, TestNotice(), clock_);
    Start(t);
    Screen screen;
    Show(t, screen);
    Type(key);
    EXPECT_THROW(NextKey(t), QuitRequested);
  }
}

// The quit keys are the program's: with others given, q is dropped like any key.
TEST_F(TerminalTest, OnlyTheQuitKeysTheProgramGaveActBehindTheNotice) {
  SetSize(80, 24);
  SizeNotice notice = TestNotice();
  notice.quit_keys = {PcKey::Char('x')};
  Terminal t(slave_, slave_, notice, clock_);
  Start(t);
  Screen screen;
  Show(t, screen);
  Type("q");
  EXPECT_EQ(NextKey(t), "");
  Type("x");
  EXPECT_THROW(NextKey(t), QuitRequested);
}

TEST_F(TerminalTest, NoticeInATinyTerminalStaysInsideIt) {
  SetSize(12, 2);
  Terminal t(slave_, slave_, TestNotice(), clock_);
  Start(t);
  Screen screen;
  Show(t, screen);
  std::string notice = ReadCount(t.bytes_written());
  EXPECT_TRUE(notice.ends_with("\x1b[1;1HLongwordprog\x1b[2;1Hneeds a")) << notice;
}

TEST_F(TerminalTest, HangupWritesNothingMore) {
  Terminal t(slave_, slave_, {}, clock_);
  Start(t);
  Screen screen;
  Show(t, screen);
  ReadUntil("\x1b[2J");
  close(master_);
  master_ = -1;
  uint64_t written = t.bytes_written();
  auto deadline = Clock::now() + 2s;
  bool lost = false;
  while (!lost && Clock::now() < deadline) {
    try {
      t.PollKey();
      t.WaitForInput(Clock::now() + 100ms);
    } catch (const TerminalLost&) {
      lost = true;
    }
  }
  EXPECT_TRUE(lost);
  screen.PrintText("more");
  EXPECT_THROW(Show(t, screen), TerminalLost);
  EXPECT_THROW(t.PollKey(), TerminalLost);
  t.Stop();
  EXPECT_EQ(t.bytes_written(), written);
}

TEST_F(TerminalTest, TerminationSignalIsReportedAndTheTerminalGivenBack) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    Terminal t(slave_, slave_, {}, clock_);
    Start(t);
    raise(sig);
    try {
      t.WaitForInput(std::nullopt);  // must not block
      t.PollKey();
      ADD_FAILURE() << "no TerminationSignal for " << sig;
    } catch (const TerminationSignal& s) {
      EXPECT_EQ(s.signal_number(), sig);
    }
    EXPECT_THROW(t.PollKey(), TerminationSignal);
    t.Stop();  // a SIGHUP from outside, with the terminal still there: given back too
    EXPECT_TRUE(Received("\x1b[?1049l")) << sig;
    termios after{};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_TRUE(SameModes(after, original_));
  }
}

TEST_F(TerminalTest, ContinueReappliesTheModesAndRedraws) {
  Terminal t(slave_, slave_, {}, clock_);
  Start(t);
  Screen screen;
  screen.PrintText("Title");
  Show(t, screen);
  ReadCount(t.bytes_written());
  tcsetattr(slave_, TCSANOW, &original_);  // as a shell would while the program was stopped
  raise(SIGCONT);
  uint64_t before = t.bytes_written();
  t.PollKey();
  Show(t, screen);
  std::string again = ReadCount(t.bytes_written() - before);
  EXPECT_NE(again.find("Title"), std::string::npos);
  EXPECT_NE(again.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
  termios now{};
  ASSERT_EQ(tcgetattr(slave_, &now), 0);
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);
}

// A stop from outside (SIGTSTP) or by the Ctrl-Z key gives the terminal back; the
// continue takes it up and redraws.
class SuspendTest : public TerminalTest, public testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(ByKeyOrSignal, SuspendTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "CtrlZ" : "SIGTSTP"; });

TEST_P(SuspendTest, SuspendAndResume) {
  const bool by_key = GetParam();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);  // a job of its own: the stop is not discarded
    Terminal t(slave_, slave_, {}, clock_);
    if (!t.Start()) _exit(2);
    Screen screen;
    screen.PrintText("Shown");
    try {
      for (;;) {
        Show(t, screen);
        t.WaitForInput(std::nullopt);
        t.PollKey();
      }
    } catch (const TerminationSignal&) {
      t.Stop();
      _exit(0);
    }
    _exit(3);
  }
  ASSERT_TRUE(Received("Shown"));
  if (by_key) {
    Type("\x1a");
  } else {
    kill(child, SIGTSTP);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  EXPECT_TRUE(Received("\x1b[?1049l"));
  termios stopped{};
  ASSERT_EQ(tcgetattr(slave_, &stopped), 0);
  EXPECT_TRUE(SameModes(stopped, original_));

  kill(child, SIGCONT);
  std::string resumed = ReadUntil("Shown");
  EXPECT_NE(resumed.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(resumed.find("\x1b[2J"), std::string::npos);

  kill(child, SIGTERM);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(Received("\x1b[?1049l"));
}

TEST_F(TerminalTest, CrashGivesTheTerminalBackAndDiesByTheSignal) {
  EXPECT_EXIT(
      {
        Terminal t(slave_, slave_, {}, clock_);
        if (t.Start()) raise(SIGSEGV);
        _exit(1);
      },
      testing::KilledBySignal(SIGSEGV), "");
  EXPECT_TRUE(Received(RESTORE_UNTOLD));
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_TRUE(SameModes(after, original_));
}

// Run by a user who may not open the terminal again, the program makes the descriptors it
// shares with its shell non-blocking while it holds the terminal: they must be blocking
// again whenever it lets the terminal go, by Stop(), a suspend or a crash.
TEST_F(TerminalTest, SharedDescriptorsBlockAgainOnEveryWayOut) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to become a user who may not open the pty";
  enum class Way { Stop, Suspend, Crash };
  for (Way way : {Way::Stop, Way::Suspend, Way::Crash}) {
    SCOPED_TRACE(static_cast<int>(way));
    auto blocking = [&] { return (fcntl(slave_, F_GETFL) & O_NONBLOCK) == 0; };
    ASSERT_TRUE(blocking());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setpgid(0, 0);  // a job of its own: a stop is not discarded
      constexpr uid_t NOBODY = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(4);
      Terminal t(slave_, slave_, {}, clock_);
      if (!t.Start()) _exit(2);
      if (blocking()) _exit(5);  // the shared description was not made non-blocking
      if (way == Way::Stop) {
        t.Stop();
        _exit(0);
      }
      if (way == Way::Crash) raise(SIGSEGV);
      try {
        for (;;) {
          t.WaitForInput(std::nullopt);
          t.PollKey();
        }
      } catch (const TerminationSignal&) {
        t.Stop();
        _exit(0);
      }
      _exit(3);
    }
    int status = 0;
    if (way == Way::Suspend) {
      ASSERT_TRUE(Received("\x1b[?1049h"));
      kill(child, SIGTSTP);
      ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
      ASSERT_TRUE(WIFSTOPPED(status)) << status;
      EXPECT_TRUE(blocking()) << "non-blocking while stopped";
      kill(child, SIGCONT);
      ASSERT_TRUE(Received("\x1b[?1049h"));
      EXPECT_FALSE(blocking()) << "blocking again once continued";
      kill(child, SIGTERM);
    }
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (way == Way::Crash) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_TRUE(Received("\x1b[?1049l"));
    EXPECT_TRUE(blocking()) << "left non-blocking";
    fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) & ~O_NONBLOCK);  // for the next way
  }
}

// The line's input speed, as the Esc wait reads it: an input speed of 0 means "the same
// as the output speed".
TEST(Tty, InputBaudReadsTheLineSpeed) {
  struct Case {
    speed_t in, out;
    int baud;
  };
  const Case cases[] = {{B300, B9600, 300},
                        {B38400, B38400, 38400},
                        {B0, B1200, 1200},
                        {B0, B0, 0},
                        {B110, B110, 110}};
  for (const Case& c : cases) {
    termios t{};
    cfsetospeed(&t, c.out);
    cfsetispeed(&t, c.in);
    EXPECT_EQ(InputBaud(t), c.baud) << c.baud;
  }
}

TEST(TerminalType, ColourChoice) {
  struct Case {
    std::optional<int> colours;  // nothing: no terminfo entry; -1: an entry without colours
    const char* term;
    const char* no_color;
    const char* colorterm;
    int count;
    ColourStyle style;
  };
  const Case cases[] = {
      {256, "xterm-256color", nullptr, nullptr, 256, ColourStyle::Ansi16},
      {16, "rxvt", nullptr, nullptr, 16, ColourStyle::Ansi16},
      {8, "xterm", nullptr, nullptr, 8, ColourStyle::Ansi8},
      {16, "linux", nullptr, nullptr, 16, ColourStyle::Ansi8},
      {256, "xterm-256color", nullptr, "truecolor", 256, ColourStyle::TrueColour},
      {8, "xterm", nullptr, "24bit", 8, ColourStyle::TrueColour},
      {256, "xterm-256color", nullptr, "yes", 256, ColourStyle::Ansi16},
      {-1, "vt100", nullptr, "truecolor", 2, ColourStyle::Mono},
      {256, "xterm-256color", "1", "truecolor", 2, ColourStyle::Mono},
      {256, "xterm-256color", "", nullptr, 256, ColourStyle::Ansi16},  // empty: not set
      {std::nullopt, "no-such-type", nullptr, nullptr, 8, ColourStyle::Ansi8},
  };
  for (const Case& c : cases) {
    std::optional<TerminfoEntry> entry;
    if (c.colours) entry = TerminfoEntry{true, *c.colours};
    ColourChoice got = ChooseColours(entry, {c.term, c.no_color, c.colorterm});
    EXPECT_EQ(got.count, c.count) << c.term;
    EXPECT_EQ(got.style, c.style) << c.term;
  }
}

TEST(TerminalType, LooksUpTheTerminfoDatabase) {
  auto xterm = LookUpTerminfo("xterm-256color");
  ASSERT_TRUE(xterm);
  EXPECT_TRUE(xterm->addresses_cursor);
  EXPECT_EQ(xterm->colours, 256);
  auto vt100 = LookUpTerminfo("vt100");
  ASSERT_TRUE(vt100);
  EXPECT_EQ(vt100->colours, -1);
  EXPECT_EQ(vt100->screen_cols, 80);
  EXPECT_EQ(vt100->screen_rows, 24);
  auto linux_console = LookUpTerminfo("linux");
  ASSERT_TRUE(linux_console);
  EXPECT_EQ(linux_console->screen_rows, 0) << "its entry gives no size: none is guessed";
  auto dumb = LookUpTerminfo("dumb");
  ASSERT_TRUE(dumb);
  EXPECT_FALSE(dumb->addresses_cursor);
  EXPECT_FALSE(LookUpTerminfo("no-such-terminal-type-qs"));
}

TEST_F(TerminalTest, NoColorMakesTheDisplayMonochrome) {
  ScopedEnv no_color("NO_COLOR", "1");
  EXPECT_LT(Terminal(slave_, slave_, {}, clock_).ColourCount(), 8);
  ScopedEnv empty("NO_COLOR", "");
  EXPECT_EQ(Terminal(slave_, slave_, {}, clock_).ColourCount(), 256);
}

}  // namespace
}  // namespace qs
