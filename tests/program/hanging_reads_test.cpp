// A log on a file system whose reads hang in a stretch below where the scan has got to
// (the tests' own FUSE file system, served through the page cache, that never answers a
// read there). Nothing read ahead may hold the program: at a pause on a match above the
// stretch, a new search, SIGTERM, SIGHUP and Ctrl-Z under a shell behave as with a log
// that reads well; once the scan itself waits on the stretch, a termination signal still
// ends the program. The read-ahead's helper, made to read into such a stretch, holds
// neither the stop nor the end of the process that started it.
//
// Every case lets the file system go first (its held reads answered with EIO, the
// connection closed), then ends what it started: no process is left asleep on it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "callers/read_ahead.h"
#include "support/hanging_fs.h"
#include "support/harness.h"
#include "support/job_shell.h"
#include "support/pty_process.h"
#include "support/records.h"
#include "support/sanitized_build.h"
#include "support/screen_texts.h"
#include "support/screen_watch.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using test::HangingFs;
using test::PtyProcess;
using test::TempDir;
using SteadyClock = std::chrono::steady_clock;

constexpr off_t MIB = off_t{1} << 20;
// A 24 MiB log, its match at 16 MiB; reads of 12-13 MiB hang: the stretch lies 3 MiB
// below the match, within the read-ahead's reach below a scan paused there.
constexpr int COUNT = static_cast<int>(24 * MIB / 64);
constexpr int MATCH = static_cast<int>(16 * MIB / 64) + 1;
constexpr off_t HANG_FROM = 12 * MIB;
constexpr off_t HANG_TO = 13 * MIB;
constexpr bool NOT_CACHED = false;  // the scan's block had to be read from the disk
constexpr const char* NAME = "TEST.ARC";
constexpr const char* MATCH_TEXT = "UPLOAD TEST.ARC BY CHESTER";
// How long an ending may take: at once, but the sanitizers' process exit is slow.
const auto PROMPTLY = test::SANITIZED_BUILD ? 3000ms : 1000ms;

HangingFs::Options LogThatHangs(bool direct_io) {
  return {test::Records(COUNT, {{MATCH, MATCH_TEXT}}), HANG_FROM, HANG_TO, false, direct_io};
}

// The file system mounted on `dir`/fs, or the reason it cannot be.
std::optional<std::string> Mount(const TempDir& dir, std::optional<HangingFs>& fs,
                                 bool direct_io = false) {
  if (std::optional<std::string> why = HangingFs::Unavailable()) return why;
  std::filesystem::create_directory(dir.path() / "fs");
  fs.emplace(dir.path() / "fs", LogThatHangs(direct_io));
  if (!fs->mounted()) return "cannot mount a FUSE file system here: " + fs->error();
  return std::nullopt;
}

bool Shows(const test::VirtualTerminal& t, const std::string& text) {
  for (int row = 1; row <= t.rows(); ++row) {
    if (t.RowTrimmed(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Waits for `pid` to end (reaped by the caller's waitpid) up to `timeout`; its status.
std::optional<int> Reaped(pid_t pid, std::chrono::milliseconds timeout, int options = 0) {
  const auto deadline = SteadyClock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG | options) == pid) return status;
    if (SteadyClock::now() >= deadline) return std::nullopt;
    poll(nullptr, 0, 1);
  }
}

// ---- The program ---------------------------------------------------------------------------

// The search paused on the match, and then what is done there.
struct AtThePause {
  const char* what;
  bool direct_io;  // each read a request of its own, interrupted by the reader's signal
  // Acts on the paused program; the signal that must end it, or 0: it must go on.
  int (*act)(PtyProcess& p, test::ScreenWatch& watch, HangingFs& fs);
};

int SearchAgain(PtyProcess& p, test::ScreenWatch& watch, HangingFs&) {
  p.Type("q");
  EXPECT_TRUE(watch.WaitUntil([](auto& t) { return Shows(t, test::MENU_STATUS); }));
  p.Type("1");
  EXPECT_TRUE(watch.WaitUntil([](auto& t) { return Shows(t, test::SEARCH_PROMPT); }));
  p.Type(std::string(NAME) + "\r");
  EXPECT_TRUE(watch.WaitUntil([](auto& t) { return Shows(t, MATCH_TEXT); }))
      << "the second search never showed the match:\n"
      << watch.Dump();
  p.Type("q");
  EXPECT_TRUE(watch.WaitUntil([](auto& t) { return Shows(t, test::MENU_STATUS); }));
  p.Type("3");
  return 0;
}

int Terminate(PtyProcess& p, test::ScreenWatch&, HangingFs&) {
  p.Signal(SIGTERM);
  return SIGTERM;
}

int HangUp(PtyProcess& p, test::ScreenWatch&, HangingFs&) {
  p.Signal(SIGHUP);
  return SIGHUP;
}

// A key goes on with the scan, which reaches the stretch and waits on it: a termination
// still ends the program (the read is interrupted, the program asks whether to go on).
// Only where the reads are requests of their own: a read through the page cache waits for
// its pages in a sleep that nothing but SIGKILL (or the answer) ends.
int TerminateInTheStretch(PtyProcess& p, test::ScreenWatch&, HangingFs& fs) {
  p.Type(" ");
  EXPECT_TRUE(p.WaitUntil([&] { return fs.held_reads() > 0; }, 10s)) << "the scan never got there";
  p.Settle(50ms);
  p.Signal(SIGTERM);
  return SIGTERM;
}

TEST(HangingReads, AtAPauseAboveTheStretchTheProgramAnswersAsOnAGoodDisk) {
  const AtThePause cases[] = {
      {"Q, and the same search again", false, SearchAgain},
      {"SIGTERM", false, Terminate},
      {"SIGHUP", false, HangUp},
      {"direct reads: a key, then SIGTERM while the scan waits on the stretch", true,
       TerminateInTheStretch},
  };
  for (const AtThePause& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<PtyProcess> p;  // ended after the file system let it go
    TempDir dir;
    std::optional<HangingFs> fs;
    if (std::optional<std::string> why = Mount(dir, fs, c.direct_io)) GTEST_SKIP() << *why;
    test::PtyOptions options;
    options.dir = dir.path() / "fs";
    p.emplace(options);
    ASSERT_TRUE(p->started()) << p->start_error();
    test::ScreenWatch watch(*p);
    ASSERT_TRUE(watch.WaitUntil([](auto& t) { return Shows(t, test::MENU_STATUS); }));
    p->Type("1");
    ASSERT_TRUE(watch.WaitUntil([](auto& t) { return Shows(t, test::SEARCH_PROMPT); }));
    p->Type(std::string(NAME) + "\r");
    ASSERT_TRUE(watch.WaitUntil([](auto& t) { return Shows(t, MATCH_TEXT); }, 20s)) << watch.Dump();
    p->Settle(200ms);  // what could be read ahead below the pause has been asked for

    const int ends_by = c.act(*p, watch, *fs);
    const auto asked = SteadyClock::now();
    ASSERT_TRUE(p->WaitEnded(10s)) << "still running 10 s on";
    if (ends_by != 0) {
      EXPECT_LT(SteadyClock::now() - asked, PROMPTLY);
    }
    std::optional<test::ProcessEnd> end = p->Reap();
    ASSERT_TRUE(end);
    if (ends_by == 0) {
      EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
    } else {
      EXPECT_TRUE(WIFSIGNALED(end->status) && WTERMSIG(end->status) == ends_by) << end->Describe();
    }
  }
}

// Ctrl-Z at the pause, under an interactive shell: the program stops and the shell gets
// its prompt; `fg` takes it up again, and it quits the usual way.
TEST(HangingReads, CtrlZAtAPauseAboveTheStretchGivesTheShellItsPrompt) {
  const std::string program = test::BuiltProgram("quillermantascope").string();
  ASSERT_FALSE(program.empty());
  std::optional<test::Shell> shell;  // ended after the file system let it go
  TempDir dir;
  std::optional<HangingFs> fs;
  if (std::optional<std::string> why = Mount(dir, fs)) GTEST_SKIP() << *why;
  shell.emplace(dir);
  PtyProcess& sh = shell->pty();
  ASSERT_TRUE(sh.started()) << sh.start_error();
  ASSERT_TRUE(shell->Run("cd " + (dir.path() / "fs").string()));
  const size_t started = sh.output().size();
  sh.Type(program + "\r");
  pid_t pid = -1;
  ASSERT_TRUE(sh.WaitUntil([&] { return (pid = shell->Child()) > 0; }));
  ASSERT_TRUE(sh.WaitFor(test::MENU_STATUS, started));
  sh.Type("1");
  ASSERT_TRUE(sh.WaitFor(test::SEARCH_PROMPT, started));
  sh.Type(std::string(NAME) + "\r");
  ASSERT_TRUE(sh.WaitUntil([&] { return fs->answered_reads() > 0; }));
  sh.Settle(500ms);  // at the pause: the scan's frames are done

  sh.Type("\x1a");
  ASSERT_TRUE(test::WaitForState(
      pid, [](char s) { return s == 'T'; }, 5000ms))
      << "never stopped, state " << test::ProcessState(pid);
  ASSERT_TRUE(shell->Run("jobs")) << "the shell never got its prompt back";
  const size_t resumed = sh.output().size();
  sh.Type("fg; echo \"STATUS[$?]\"\r");
  ASSERT_TRUE(test::WaitForState(
      pid, [](char s) { return s != 'T'; }, 5000ms));
  sh.Settle(300ms);  // redrawn
  sh.Type("q");      // the pause ends: the menu
  sh.Settle(300ms);
  sh.Type("3");
  EXPECT_TRUE(sh.WaitFor("STATUS[0]", resumed, 10s)) << "the program did not quit after fg";
  sh.Type("exit\r");
  EXPECT_TRUE(sh.WaitEnded(5s));
}

// ---- The read-ahead's helper ---------------------------------------------------------------

// A process that reads ahead into the stretch (as it would on a file system that cannot be
// told from a good one): its helper's read hangs, and still the process stops when told
// to, and ends when killed, and the helper with it. A thread asleep on the read would
// hold the stop and the end both.
TEST(HangingReads, AReadAheadIntoTheStretchHoldsNeitherTheStopNorTheEnd) {
  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  struct Child {
    pid_t pid = -1;
    ~Child() {  // runs after the file system let go: nothing can hold it then
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } child;
  TempDir dir;
  std::optional<HangingFs> fs;
  if (std::optional<std::string> why = Mount(dir, fs)) GTEST_SKIP() << *why;
  const std::string log = fs->file().string();

  child.pid = fork();
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) {  // system calls only: the test process has threads
    const int fd = open(log.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) _exit(1);
    ReadAhead ahead(fd);
    ahead.Follow(HANG_TO + 2 * MIB, NOT_CACHED);
    const pid_t helper = ahead.helper();
    if (write(report[1], &helper, sizeof helper) != sizeof helper) _exit(1);
    for (;;) pause();
  }
  close(report[1]);
  pid_t helper = 0;
  pollfd wait{report[0], POLLIN, 0};
  ASSERT_EQ(poll(&wait, 1, 5000), 1);
  ASSERT_EQ(read(report[0], &helper, sizeof helper), static_cast<ssize_t>(sizeof helper));
  close(report[0]);
  ASSERT_GT(helper, 0) << "no helper was started";
  const auto deadline = SteadyClock::now() + 10s;
  while (fs->held_reads() == 0 && SteadyClock::now() < deadline) poll(nullptr, 0, 2);
  ASSERT_GT(fs->held_reads(), 0) << "the helper never read into the stretch";

  ASSERT_EQ(kill(child.pid, SIGSTOP), 0);
  std::optional<int> stopped = Reaped(child.pid, 5000ms, WUNTRACED);
  ASSERT_TRUE(stopped) << "the stop never completed";
  EXPECT_TRUE(WIFSTOPPED(*stopped));

  ASSERT_EQ(kill(child.pid, SIGKILL), 0);
  std::optional<int> ended = Reaped(child.pid, 5000ms);
  ASSERT_TRUE(ended) << "the end never completed";
  EXPECT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGKILL);
  child.pid = -1;
  EXPECT_TRUE(test::WaitForState(
      helper, [](char s) { return s == 0 || s == 'Z'; }, 5000ms))
      << "the helper outlived the process, state " << test::ProcessState(helper);
}

}  // namespace
}  // namespace qs
