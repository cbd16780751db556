// The ways out of the program's corners, with the real program in a pseudo-terminal: a
// quit from behind the too-small notice on the error and *Break* screens, a time zone that
// blocks, a termination signal while the way out waits for a stalled terminal, the cursor
// a VT52 is left with, full blocks on an 8-colour terminal, Ctrl-C and Ctrl-\ typed as the
// program leaves; under an interactive shell, a stopped program that a plain termination
// signal (no SIGCONT after it) must end at once, and Ctrl-Z stopping a wrapping script with
// the program; as a session leader, Ctrl-Z that keeps the terminal. Each case ends with
// the exit status checked, most with the terminal's modes and its input queue too.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/job_shell.h"
#include "support/pty_process.h"
#include "support/records.h"
#include "support/sanitized_build.h"
#include "support/screen_texts.h"

namespace qs {
namespace {

using test::MENU_STATUS;
using test::SEARCH_PROMPT;

using test::ProcessState;
using test::PtyProcess;
using test::SANITIZED_BUILD;
using test::Shell;
using test::WaitForState;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* NOTICE = "Enlarge it";
constexpr const char* PRESS_ANY_KEY = "press any key to continue";
// What the program says on standard error when a quit goes astray.
constexpr const char* STRAY_QUIT = "quit asked for";
constexpr const char* UTF8_FULL_BLOCK = "\u2588";
// How long a termination signal may take to end the program: at once, but the sanitizers'
// process exit is slow.
const auto AT_ONCE = SANITIZED_BUILD ? 1000ms : 100ms;

void Sleep(std::chrono::milliseconds ms) {
  poll(nullptr, 0, static_cast<int>(ms.count()));
}

// The modes a new pseudo-terminal has, which the program's terminal had at its start.
termios FreshPtyModes() {
  termios modes{};
  int fresh = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(fresh, 0);
  EXPECT_EQ(tcgetattr(fresh, &modes), 0);
  close(fresh);
  return modes;
}

void ExpectSameModes(const std::optional<termios>& after, const termios& before) {
  ASSERT_TRUE(after) << "the terminal is gone";
  EXPECT_EQ(after->c_iflag, before.c_iflag);
  EXPECT_EQ(after->c_oflag, before.c_oflag);
  EXPECT_EQ(after->c_cflag, before.c_cflag);
  EXPECT_EQ(after->c_lflag, before.c_lflag);
  EXPECT_EQ(std::memcmp(after->c_cc, before.c_cc, sizeof before.c_cc), 0) << "control characters";
}

// The terminal's input queue, through a descriptor of the terminal that `pid` has as its
// standard input (opened while it runs, so that it stays readable after the end).
class InputQueue {
 public:
  explicit InputQueue(pid_t pid)
      : fd_(open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(),
                 O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
  ~InputQueue() {
    if (fd_ >= 0) close(fd_);
  }
  InputQueue(const InputQueue&) = delete;
  InputQueue& operator=(const InputQueue&) = delete;
  // Bytes typed and read by nobody; -1 when it cannot tell.
  int Waiting() const {
    int n = -1;
    if (fd_ < 0 || ioctl(fd_, FIONREAD, &n) != 0) return -1;
    return n;
  }

 private:
  int fd_;
};

// Where a VT52 leaves its cursor after `bytes`, from the top left corner: its cursor
// moves, home, CR and LF; a printed character moves one right, and stays at column 80.
std::pair<int, int> Vt52CursorAfter(const std::string& bytes) {
  int row = 1, col = 1;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1b' && i + 1 < bytes.size()) {
      const char op = bytes[++i];
      if (op == 'Y' && i + 2 < bytes.size()) {
        row = bytes[i + 1] - ' ' + 1;
        col = bytes[i + 2] - ' ' + 1;
        i += 2;
      } else if (op == 'H') {
        row = col = 1;
      }
    } else if (c == '\r') {
      col = 1;
    } else if (c == '\n') {
      ++row;
    } else if (static_cast<unsigned char>(c) >= ' ') {
      col = std::min(col + 1, 80);
    }
  }
  return {row, col};
}

struct Expected {
  int exit_status = -1;  // or
  int signal = 0;
  std::chrono::milliseconds within;  // after the request to end
};

struct WayOut {
  const char* what;
  std::function<void(test::TempDir&, test::PtyOptions&)> prepare;
  // Brings the program to the case's moment and asks it to end: the time of that request.
  std::function<SteadyClock::time_point(PtyProcess&)> drive;
  Expected end;
  std::function<void(const std::string& output)> check;  // of everything it wrote
};

SteadyClock::time_point Now() {
  return SteadyClock::now();
}

// A search from the menu, up to the screen that follows the name.
void Search(PtyProcess& p, const std::string& name) {
  ASSERT_TRUE(p.WaitFor(MENU_STATUS)) << "no menu";
  p.Type("1");
  ASSERT_TRUE(p.WaitFor(SEARCH_PROMPT));
  p.Type(name);
}

// Makes the terminal too small for the screen in front, then types the notice's q.
SteadyClock::time_point QuitBehindTheNotice(PtyProcess& p) {
  const size_t mark = p.output().size();
  p.Resize(80, 24);
  EXPECT_TRUE(p.WaitFor(NOTICE, mark));
  p.Type("q");
  return Now();
}

void ExpectNoStrayQuit(const std::string& output) {
  EXPECT_EQ(output.find(STRAY_QUIT), std::string::npos);
}

TEST(WaysOut, EachEndsAsItShouldWithTheTerminalAsItWas) {
  const WayOut cases[] = {
      {"q behind the too-small notice on the error screen",
       [](test::TempDir& dir, test::PtyOptions&) { dir.Write("CALLERS", test::Records(50)); },
       [](PtyProcess& p) {
         EXPECT_TRUE(p.WaitFor(MENU_STATUS)) << "no menu";
         // A log that turns into a directory: the search's open fails, an error screen.
         EXPECT_TRUE(unlink("CALLERS") == 0 && mkdir("CALLERS", 0755) == 0);
         Search(p, "NAME\r");
         EXPECT_TRUE(p.WaitFor(PRESS_ANY_KEY)) << "no error screen";
         return QuitBehindTheNotice(p);
       },
       {0, 0, 1500ms},
       ExpectNoStrayQuit},
      {"q behind the too-small notice on the *Break* screen",
       [](test::TempDir& dir, test::PtyOptions&) { dir.Write("CALLERS", test::Records(50)); },
       [](PtyProcess& p) {
         Search(p, "PART");
         p.Type("\x03");
         EXPECT_TRUE(p.WaitFor("Hit any key to return to system"));
         Sleep(400ms);  // past the pause that drops what was typed ahead
         return QuitBehindTheNotice(p);
       },
       {0, 0, 1500ms},
       ExpectNoStrayQuit},
      {"SIGTERM while the time zone's file blocks its open (a FIFO)",
       [](test::TempDir& dir, test::PtyOptions& options) {
         dir.Write("CALLERS", test::Records(50));
         ASSERT_EQ(mkfifo("zone", 0644), 0);
         options.extra_env.push_back("TZ=:" + (dir.path() / "zone").string());
       },
       [](PtyProcess& p) {
         p.Settle(300ms);
         EXPECT_EQ(p.output().find(MENU_STATUS), std::string::npos) << "the zone did not block";
         EXPECT_NE(p.Modes()->c_lflag & ICANON, 0u) << "the terminal was taken before the zone";
         p.Signal(SIGTERM);
         return Now();
       },
       {-1, SIGTERM, AT_ONCE},
       nullptr},
      {"SIGTERM while the way out after q waits for a stalled terminal",
       [](test::TempDir& dir, test::PtyOptions&) { dir.Write("CALLERS", test::Records(50)); },
       [](PtyProcess& p) {
         EXPECT_TRUE(p.WaitFor(MENU_STATUS)) << "no menu";
         p.Settle();
         // The terminal takes nothing more (as after an XOFF): the restore cannot go out.
         const int tty = open(("/proc/" + std::to_string(p.pid()) + "/fd/1").c_str(),
                              O_WRONLY | O_NOCTTY | O_CLOEXEC);
         EXPECT_EQ(tcflow(tty, TCOOFF), 0);
         close(tty);
         p.Type("q");
         Sleep(300ms);  // the way out waits for the terminal to take the restore
         p.Signal(SIGTERM);
         return Now();
       },
       {-1, SIGTERM, AT_ONCE},
       nullptr},
      {"q on a VT52: the cursor ends at the start of the last row",
       [](test::TempDir& dir, test::PtyOptions& options) {
         dir.Write("CALLERS", test::Records(50));
         options.term = "vt52";
       },
       [](PtyProcess& p) {
         EXPECT_TRUE(p.WaitFor(MENU_STATUS)) << "no menu";
         p.Settle();
         p.Type("q");
         return Now();
       },
       {0, 0, 1500ms},
       [](const std::string& out) { EXPECT_EQ(Vt52CursorAfter(out), std::make_pair(25, 1)); }},
      {"full blocks in a record on an 8-colour terminal: bold reverse blanks",
       [](test::TempDir& dir, test::PtyOptions& options) {
         dir.Write("CALLERS", test::Records(50, {{50, "BLOCKS \xDB\xDB\xDB\xDB END"}}));
         options.term = "xterm";  // 8 colours, the bright ones as bold
         options.extra_env.push_back("LC_ALL=C.UTF-8");
       },
       [](PtyProcess& p) {
         EXPECT_TRUE(p.WaitFor(MENU_STATUS)) << "no menu";
         p.Type("2");
         EXPECT_TRUE(p.WaitFor("Press any key to start.."));
         p.Type(" ");
         EXPECT_TRUE(p.WaitFor(" END"));
         const size_t mark = p.output().size();
         p.Type("\x1b");
         EXPECT_TRUE(p.WaitFor(MENU_STATUS, mark));
         p.Type("q");
         return Now();
       },
       {0, 0, 1500ms},
       [](const std::string& out) {
         EXPECT_EQ(out.find(UTF8_FULL_BLOCK), std::string::npos) << "a block glyph went out";
         const size_t from = out.find("BLOCKS");
         const size_t to = out.find(" END", from);
         ASSERT_NE(to, std::string::npos);
         const std::string blocks = out.substr(from, to - from);
         EXPECT_TRUE(std::regex_search(blocks, std::regex("\x1b\\[[0-9;]*;7[;m]")))
             << "no reverse video for the blocks: " << testing::PrintToString(blocks);
       }},
  };
  const termios fresh = FreshPtyModes();
  for (const WayOut& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    test::PtyOptions options;
    options.answer_after = 0ms;
    ASSERT_NO_FATAL_FAILURE(c.prepare(dir, options));
    PtyProcess p(options);
    ASSERT_TRUE(p.started()) << p.start_error();
    InputQueue queue(p.pid());

    const SteadyClock::time_point asked = c.drive(p);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(p.WaitEnded(5s)) << "still running 5 s after it was asked to end";
    const auto took = SteadyClock::now() - asked;
    std::optional<test::ProcessEnd> end = p.Reap();
    ASSERT_TRUE(end);
    p.Settle(50ms);
    const auto took_ms = std::chrono::duration<double, std::milli>(took).count();
    std::printf("[ figures  ] %s: ended %.1f ms after it was asked to, %s\n", c.what, took_ms,
                end->Describe().c_str());

    if (c.end.signal != 0) {
      EXPECT_TRUE(WIFSIGNALED(end->status) && WTERMSIG(end->status) == c.end.signal)
          << end->Describe();
    } else {
      EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == c.end.exit_status)
          << end->Describe();
    }
    EXPECT_LT(took, c.end.within) << "ended " << took_ms << " ms after it was asked to";
    ExpectSameModes(p.Modes(), fresh);
    EXPECT_EQ(queue.Waiting(), 0) << "input left in the terminal's queue";
    if (c.check) c.check(p.output());
  }
}

// --- Under an interactive shell ---

struct StoppedCase {
  const char* what;
  bool too_small = false;   // in a terminal smaller than 80x25: behind the notice
  bool background = false;  // started with &: it stops waiting for the terminal
  const char* stop_key = "";
  int sig = SIGTERM;  // the plain kill
};

// A stopped program cannot run a handler: a plain kill (no SIGCONT after it, as from
// another terminal) must end it by the signal's default action, at once, the terminal
// given back before the stop. SIGINT too, which the stop holds back from the terminal's
// keys but not from another process.
TEST(StoppedUnderAShell, APlainTerminationSignalEndsItAtOnce) {
  const StoppedCase cases[] = {
      {"Ctrl-Z at the menu", false, false, "\x1a"},
      {"Ctrl-Z as xterm's modifyOtherKeys sends it", false, false, "\x1b[27;5;122~"},
      {"Ctrl-Z behind the too-small notice", true, false, "\x1a"},
      {"Ctrl-Z at the menu, then a plain SIGINT", false, false, "\x1a", SIGINT},
      {"started in the background, stopped waiting for the terminal", false, true, ""},
  };
  const std::string program = test::BuiltProgram("quillermantascope").string();
  ASSERT_FALSE(program.empty());
  for (const StoppedCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    dir.Write("CALLERS", test::Records(50));
    Shell shell(dir);
    PtyProcess& sh = shell.pty();
    ASSERT_TRUE(sh.started()) << sh.start_error();
    InputQueue queue(sh.pid());
    ASSERT_TRUE(shell.Run("cd " + dir.path().string())) << "the shell did not come back";
    if (c.too_small) {
      ASSERT_TRUE(shell.Resize(80, 24)) << "the shell never saw the new size";
    }
    const std::string modes_before = shell.Modes();

    const size_t started = sh.output().size();
    sh.Type(program + (c.background ? " &\r" : "\r"));
    pid_t pid = -1;
    ASSERT_TRUE(sh.WaitUntil([&] { return (pid = shell.Child()) > 0; }));
    if (!c.background) {
      ASSERT_TRUE(sh.WaitFor(c.too_small ? NOTICE : MENU_STATUS, started)) << "no screen";
      sh.Type(c.stop_key);
    }
    ASSERT_TRUE(sh.WaitUntil([&] { return ProcessState(pid) == 'T'; })) << "it never stopped";
    sh.Settle(100ms);

    const size_t ended = sh.output().size();
    const auto sent = SteadyClock::now();
    ASSERT_EQ(kill(pid, c.sig), 0);
    const bool gone = WaitForState(
        pid, [](char s) { return s == 0 || s == 'Z'; }, 5s);
    const auto took = SteadyClock::now() - sent;
    ASSERT_TRUE(gone) << "still there 5 s after the signal, state " << ProcessState(pid);
    const auto took_ms = std::chrono::duration<double, std::milli>(took).count();
    std::printf("[ figures  ] %s: gone %.1f ms after a plain kill\n", c.what, took_ms);
    EXPECT_LT(took, AT_ONCE) << "gone " << took_ms << " ms after the signal";
    EXPECT_EQ(queue.Waiting(), 0) << "input left in the terminal's queue";

    // The shell's word on how the job ended: 128 + the signal that ended it. Asked once the
    // shell has reaped it: before that it still holds the job as stopped, and says so.
    EXPECT_TRUE(WaitForState(
        pid, [](char s) { return s == 0; }, 5s))
        << "never reaped";
    ASSERT_TRUE(shell.Run("wait " + std::to_string(pid) + "; echo \"STATUS[$?]\""))
        << "the shell did not come back";
    EXPECT_NE(sh.output().find("STATUS[" + std::to_string(128 + c.sig) + "]", ended),
              std::string::npos)
        << "not ended by the signal: " << testing::PrintToString(sh.output().substr(ended));
    EXPECT_EQ(shell.Modes(), modes_before);
    sh.Type("exit\r");
    EXPECT_TRUE(sh.WaitEnded(5s));
  }
}

// Whether the program's terminal is in the shell's modes (echo on, the keys' signals on).
bool GivenBack(const PtyProcess& p) {
  const std::optional<termios> modes = p.Modes();
  return modes && (modes->c_lflag & (ISIG | ECHO)) != 0;
}

// The program's Ctrl-Z stops the whole job, as the terminal's own does: started through a
// wrapping script, the script stops with it, so that the shell hears of the stop, `fg`
// brings both back and the script goes on once the program ends.
TEST(StoppedUnderAShell, CtrlZStopsAWrappingScriptWithTheProgram) {
  const std::string program = test::BuiltProgram("quillermantascope").string();
  ASSERT_FALSE(program.empty());
  test::TempDir dir;
  dir.Write("CALLERS", test::Records(50));
  Shell shell(dir);
  PtyProcess& sh = shell.pty();
  ASSERT_TRUE(sh.started()) << sh.start_error();
  ASSERT_TRUE(shell.Run("cd " + dir.path().string())) << "the shell did not come back";
  const std::string modes_before = shell.Modes();

  // The wrapper's word comes from the shell it runs, so the echo of the typed line does
  // not hold it.
  size_t mark = sh.output().size();
  sh.Type("sh -c '" + program + "; echo \"WRAPPER-$((6*7))\"'\r");
  ASSERT_TRUE(sh.WaitFor(MENU_STATUS, mark)) << "no menu";
  const pid_t wrapper = shell.Child();
  ASSERT_GT(wrapper, 0);
  mark = sh.output().size();
  sh.Type("\x1a");
  ASSERT_TRUE(sh.WaitFor("Stopped", mark))
      << "the shell never heard of a stop: " << testing::PrintToString(sh.output().substr(mark));
  EXPECT_EQ(ProcessState(wrapper), 'T') << "the wrapper goes on while the program is stopped";
  sh.Settle(100ms);

  mark = sh.output().size();
  sh.Type("fg\r");
  ASSERT_TRUE(sh.WaitFor(MENU_STATUS, mark)) << "not back after fg";
  mark = sh.output().size();
  sh.Type("q");
  EXPECT_TRUE(sh.WaitFor("WRAPPER-42\r\n", mark)) << "the wrapper did not go on after the end";
  EXPECT_EQ(shell.Modes(), modes_before);
  sh.Type("exit\r");
  EXPECT_TRUE(sh.WaitEnded(5s));
}

// A Ctrl-C typed the instant Ctrl-Z has given the terminal back (the terminal sends SIGINT
// to the job for it from then on) is a key typed too late: the program stays stopped, and
// what ends it afterwards (a plain SIGTERM) is what it ends by.
TEST(StoppedUnderAShell, CtrlCRightAfterCtrlZEndsNothing) {
  const std::string program = test::BuiltProgram("quillermantascope").string();
  ASSERT_FALSE(program.empty());
  constexpr int TRIES = 5;
  for (int i = 0; i < TRIES; ++i) {
    SCOPED_TRACE("try " + std::to_string(i));
    test::TempDir dir;
    dir.Write("CALLERS", test::Records(50));
    Shell shell(dir);
    PtyProcess& sh = shell.pty();
    ASSERT_TRUE(sh.started()) << sh.start_error();
    ASSERT_TRUE(shell.Run("cd " + dir.path().string())) << "the shell did not come back";
    size_t mark = sh.output().size();
    sh.Type(program + "\r");
    ASSERT_TRUE(sh.WaitFor(MENU_STATUS, mark)) << "no menu";
    const pid_t pid = shell.Child();
    ASSERT_GT(pid, 0);
    sh.Settle(50ms);
    sh.Type("\x1a");
    const auto until = SteadyClock::now() + 5s;
    while (!GivenBack(sh) && SteadyClock::now() < until) sh.Drain();
    sh.Type("\x03");
    ASSERT_TRUE(sh.WaitUntil([&] { return ProcessState(pid) == 'T'; }))
        << "not stopped after Ctrl-Z and Ctrl-C, state " << ProcessState(pid);
    sh.Settle(100ms);
    ASSERT_EQ(ProcessState(pid), 'T') << "not stopped once the shell has the terminal";
    mark = sh.output().size();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(sh.WaitUntil([&] {
      const char state = ProcessState(pid);
      return state == 0 || state == 'Z';
    })) << "still there after SIGTERM, state "
        << ProcessState(pid);
    // The shell's word on how its job ended ("Interrupt" for SIGINT), told before its next
    // prompt. (A Ctrl-C that reached the shell itself may cost it the next key typed: the
    // line typed to see the word may be lost, the word is not.)
    ASSERT_TRUE(shell.Run("true")) << "the shell did not come back";
    const auto told_how = [&] {
      const std::string told = sh.output().substr(mark);
      return told.find("Terminated") != std::string::npos ||
             told.find("Interrupt") != std::string::npos;
    };
    EXPECT_TRUE(sh.WaitUntil(told_how)) << "the shell told nothing of its job's end";
    const std::string told = sh.output().substr(mark);
    EXPECT_NE(told.find("Terminated"), std::string::npos) << testing::PrintToString(told);
    EXPECT_EQ(told.find("Interrupt"), std::string::npos) << testing::PrintToString(told);
    sh.Type("exit\r");
    EXPECT_TRUE(sh.WaitEnded(5s));
  }
}

// A session leader (as under `xterm -e` or `ssh -t`) is a process group nobody can
// continue: the kernel drops its stops. There Ctrl-Z keeps the terminal (as the terminal's
// own Ctrl-Z does nothing), so a Ctrl-C right after it is a key, never an end by SIGINT.
TEST(SessionLeader, CtrlZKeepsTheTerminalAndCtrlCAfterItEndsNothing) {
  test::TempDir dir;
  dir.Write("CALLERS", test::Records(50));
  test::PtyOptions options;
  options.dir = dir.path();
  options.answer_after = 0ms;
  PtyProcess p(options);  // a session of its own, led by the program
  ASSERT_TRUE(p.started()) << p.start_error();
  ASSERT_TRUE(p.WaitFor(MENU_STATUS)) << "no menu";
  p.Settle();
  const size_t mark = p.output().size();
  constexpr int TRIES = 20;
  for (int i = 0; i < TRIES; ++i) {
    p.Type("\x1a");
    // The instant a given-back terminal would take Ctrl-C as SIGINT.
    const auto until = SteadyClock::now() + 20ms;
    bool given_back = false;
    while (!given_back && SteadyClock::now() < until) {
      p.Drain();
      given_back = GivenBack(p);
    }
    p.Type("\x03");
    ASSERT_FALSE(given_back) << "Ctrl-Z gave the terminal away, try " << i;
  }
  p.Settle();
  EXPECT_EQ(ProcessState(p.pid()), 'S') << "not waiting for keys";
  EXPECT_EQ(p.output().find("\x1b[?1049l", mark), std::string::npos) << "the screen was left";
  p.Type("q");
  ASSERT_TRUE(p.WaitEnded(5s));
  std::optional<test::ProcessEnd> end = p.Reap();
  ASSERT_TRUE(end);
  EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
}

// Ctrl-C or Ctrl-\ typed the instant the program gives the terminal back on its way out
// (the terminal sends SIGINT or SIGQUIT for them from then on) are keys typed too late:
// the program ends with its own status, never by the signal.
TEST(WaysOut, CtrlCOrCtrlBackslashTypedAsTheProgramLeavesEndsNothing) {
  struct Case {
    const char* what;
    std::function<void(PtyProcess&)> leave;  // brings the program to its way out
    const char* key;
  };
  const auto quit_at_menu = [](PtyProcess& p) {
    ASSERT_TRUE(p.WaitFor(MENU_STATUS)) << "no menu";
    p.Settle();
    p.Type("q");
  };
  const auto after_break = [](PtyProcess& p) {
    Search(p, "PART");
    p.Type("\x03");
    ASSERT_TRUE(p.WaitFor("Hit any key to return to system"));
    Sleep(400ms);  // past the pause that drops what was typed ahead
    p.Type(" ");
  };
  const auto quit_behind_the_notice = [](PtyProcess& p) {
    ASSERT_TRUE(p.WaitFor(MENU_STATUS)) << "no menu";
    p.Settle();
    QuitBehindTheNotice(p);
  };
  const Case cases[] = {
      {"q at the menu, then Ctrl-C", quit_at_menu, "\x03"},
      {"q behind the too-small notice, then Ctrl-C", quit_behind_the_notice, "\x03"},
      {"q at the menu, then Ctrl-\\", quit_at_menu, "\x1c"},
      {"a key after *Break*, then Ctrl-C", after_break, "\x03"},
      {"a key after *Break*, then Ctrl-\\", after_break, "\x1c"},
  };
  constexpr int TRIES = 5;
  for (const Case& c : cases) {
    for (int i = 0; i < TRIES; ++i) {
      SCOPED_TRACE(std::string(c.what) + ", try " + std::to_string(i));
      test::TempDir dir;
      dir.Write("CALLERS", test::Records(50));
      test::PtyOptions options;
      options.dir = dir.path();
      options.answer_after = 0ms;
      PtyProcess p(options);
      ASSERT_TRUE(p.started()) << p.start_error();
      ASSERT_NO_FATAL_FAILURE(c.leave(p));
      // Typed as soon as the terminal has its modes back, while the program still runs.
      const auto until = SteadyClock::now() + 5s;
      while (!GivenBack(p) && ProcessState(p.pid()) != 'Z' && SteadyClock::now() < until) {
        p.Drain();
      }
      p.Type(c.key);
      ASSERT_TRUE(p.WaitEnded(5s));
      std::optional<test::ProcessEnd> end = p.Reap();
      ASSERT_TRUE(end);
      EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
    }
  }
}

}  // namespace
}  // namespace qs
