// The terminal vanishing or stalling under the real program. Vanishing: the
// pseudo-terminal's master closed at the menu, in the middle of a million-record search
// scan and while browsing, with the hangup's SIGHUP delivered, with SIGHUP ignored from the
// start, and with no signal at all; the program must end within a second, write nothing
// more and never spin. Stalling: the terminal reads nothing in the middle of a scan; a
// termination signal must still end the program at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>

#include "support/harness.h"
#include "support/log_fingerprint.h"
#include "support/long_scan_log.h"
#include "support/pty_process.h"
#include "support/sanitized_build.h"
#include "support/screen_texts.h"

namespace qs {
namespace {

using test::MENU_STATUS;
using test::SEARCH_PROMPT;

using test::LogFingerprint;
using test::PtyProcess;
using test::Session;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using test::SANITIZED_BUILD;
const std::string OLDEST = "THE OLDEST RECORD OF THE LOG";

enum class Moment {
  Menu,             // waiting at the menu
  SearchPrompt,     // a name half typed at the search prompt
  ScanStreaming,    // a search scan printing records while the terminal reads them
  ScanStalled,      // a search scan going on while the terminal reads nothing (its buffer full)
  BrowsePage,       // the browser waiting for a key
  BrowseScrolling,  // the browser paging down as fast as keys come
};

const char* Name(Moment m) {
  switch (m) {
    case Moment::Menu:
      return "Menu";
    case Moment::SearchPrompt:
      return "SearchPrompt";
    case Moment::ScanStreaming:
      return "ScanStreaming";
    case Moment::ScanStalled:
      return "ScanStalled";
    case Moment::BrowsePage:
      return "BrowsePage";
    case Moment::BrowseScrolling:
      return "BrowseScrolling";
  }
  return "?";
}

const char* Name(Session s) {
  switch (s) {
    case Session::Leader:
      return "SighupSent";
    case Session::LeaderIgnoringHangup:
      return "SighupIgnored";
    case Session::NoControllingTerminal:
      return "OnlyEio";
  }
  return "?";
}

void WriteMillionRecordLog() {
  ASSERT_TRUE(test::WriteLongScanLog(OLDEST)) << "the file system refuses the log";
}

// The terminal stops reading in the middle of a scan: true once its buffer is full (the
// program's writes take nothing) and the scan still goes on (it keeps using the CPU).
bool StallTerminal(PtyProcess& p) {
  const auto deadline = SteadyClock::now() + 10s;
  test::ProcCounters last = p.Counters();
  while (SteadyClock::now() < deadline) {
    poll(nullptr, 0, 100);
    test::ProcCounters now = p.Counters();
    const bool full = now.written == last.written && now.write_calls > last.write_calls;
    const bool scanning = now.cpu_ns > last.cpu_ns + 20'000'000;
    if (full && scanning) return true;
    last = now;
  }
  ADD_FAILURE() << "the terminal's buffer never filled while the scan went on";
  return false;
}

// From the menu, starts a million-record search that finds nothing; returns once its
// output streams.
void StartStreamingScan(PtyProcess& p) {
  p.Type("1");
  ASSERT_TRUE(p.WaitFor(SEARCH_PROMPT));
  size_t mark = p.output().size();
  p.Type("NO SUCH NAME\r");
  ASSERT_TRUE(p.WaitUntil([&] { return p.output().size() > mark + 8 * 1024; }, 10s))
      << "the scan does not stream";
}

// Starts a million-record search that finds nothing and stalls the terminal under it.
void StartStalledScan(PtyProcess& p) {
  ASSERT_TRUE(p.WaitFor(MENU_STATUS)) << "no menu";
  ASSERT_NO_FATAL_FAILURE(StartStreamingScan(p));
  ASSERT_TRUE(StallTerminal(p));
  ASSERT_EQ(p.output().find(OLDEST), std::string::npos) << "the scan ended before the stall";
}

class Hangup : public ::testing::TestWithParam<std::tuple<Moment, Session>> {};

TEST_P(Hangup, EndsInASecondSilentAndIdle) {
  const auto [moment, session] = GetParam();
  test::TempDir dir;
  const bool scan = moment == Moment::ScanStreaming || moment == Moment::ScanStalled;
  if (scan) {
    WriteMillionRecordLog();
  } else {
    dir.Write("CALLERS", test::Records(500));
  }
  test::AgeLog("CALLERS");
  const LogFingerprint log_before = LogFingerprint::Of("CALLERS");

  test::PtyOptions options;
  options.session = session;
  PtyProcess p(options);
  ASSERT_TRUE(p.started()) << p.start_error();
  ASSERT_TRUE(p.WaitFor(MENU_STATUS)) << "no menu";

  switch (moment) {
    case Moment::Menu: {
      // Just after a repaint of the status line, so that no frame is on its way out.
      size_t mark = p.output().size();
      ASSERT_TRUE(p.WaitUntil([&] { return p.output().size() > mark; }, 3s));
      break;
    }
    case Moment::SearchPrompt: {
      p.Type("1");
      ASSERT_TRUE(p.WaitFor(SEARCH_PROMPT));
      size_t mark = p.output().size();
      p.Type("PCWRI");
      ASSERT_TRUE(p.WaitFor("PCWRI", mark));
      p.Settle();
      break;
    }
    case Moment::ScanStreaming:
    case Moment::ScanStalled: {
      ASSERT_NO_FATAL_FAILURE(StartStreamingScan(p));
      if (moment == Moment::ScanStalled) {
        ASSERT_TRUE(StallTerminal(p));
      }
      break;
    }
    case Moment::BrowsePage:
    case Moment::BrowseScrolling: {
      p.Type("2");
      ASSERT_TRUE(p.WaitFor("Press any key to start.."));
      size_t mark = p.output().size();
      p.Type(" ");
      ASSERT_TRUE(p.WaitFor("RECORD 478", mark)) << "no first page";
      if (moment == Moment::BrowseScrolling) {
        std::string page_downs;
        for (int i = 0; i < 20; ++i) page_downs += "\x1b[6~";
        p.Type(page_downs);
        p.Drain();
      }
      break;
    }
  }
  if (scan) {
    ASSERT_EQ(p.output().find(OLDEST), std::string::npos)
        << "the scan reached the oldest record before the hangup";
  }

  const test::ProcCounters before = p.Counters();
  const auto hangup = SteadyClock::now();
  p.CloseTerminal();
  ASSERT_TRUE(p.WaitEnded(5s)) << "still running 5 s after the hangup";
  const auto took = SteadyClock::now() - hangup;
  const test::ProcCounters after = p.Counters();
  std::optional<test::ProcessEnd> end = p.Reap();
  ASSERT_TRUE(end);

  const auto took_ms = std::chrono::duration<double, std::milli>(took).count();
  const auto cpu_after_ms =
      (static_cast<double>(end->Cpu().count()) - static_cast<double>(before.cpu_ns)) / 1e6;
  // Write calls after the hangup, less the one-byte wake-ups of the program's own signal
  // pipe (one for each of the SIGHUP and SIGCONT a hangup sends its session leader): what
  // is left went to the terminal.
  const int64_t wakes = session == Session::NoControllingTerminal ? 0 : 2;
  const int64_t terminal_writes =
      static_cast<int64_t>(after.write_calls - before.write_calls) - wakes;
  std::printf(
      "[ figures  ] %s/%s: ended %.1f ms after the hangup, %.2f ms CPU after it, %s, "
      "%lld writes to the terminal\n",
      Name(moment), Name(session), took_ms, cpu_after_ms, end->Describe().c_str(),
      static_cast<long long>(terminal_writes));
  RecordProperty("exit_ms", std::to_string(took_ms));
  RecordProperty("cpu_after_hangup_ms", std::to_string(cpu_after_ms));

  EXPECT_LT(took, 1s) << "ended " << took_ms << " ms after the hangup";
  EXPECT_LT(cpu_after_ms, 100.0) << "spins after the hangup";
  // A frame on its way out at the hangup may still make its call, and after a partial
  // write one more that finds the terminal gone: that is how the program learns of the
  // hangup. Nothing may follow.
  const bool output_flowing =
      moment != Moment::Menu && moment != Moment::SearchPrompt && moment != Moment::BrowsePage;
  if (!SANITIZED_BUILD) {
    EXPECT_LE(terminal_writes, output_flowing ? 2 : 0) << "wrote to the terminal after it hung up";
  }
  EXPECT_TRUE(WIFSIGNALED(end->status) && WTERMSIG(end->status) == SIGHUP)
      << "a hangup ends the program by SIGHUP; it " << end->Describe();
  EXPECT_EQ(LogFingerprint::Of("CALLERS"), log_before)
      << LogFingerprint::Of("CALLERS").Describe() << " was " << log_before.Describe();
}

// The modes a new pseudo-terminal has, which the program's terminal had at its start.
void FreshPtyModes(termios& modes) {
  int fresh = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fresh, 0);
  ASSERT_EQ(tcgetattr(fresh, &modes), 0);
  close(fresh);
}

// Sends `sig` to the program and checks that it ends at once by that very signal, its
// terminal in the modes `before` again (what it finds there is left in `after`).
void ExpectEndsAtOnceBy(PtyProcess& p, int sig, const termios& before, termios& after) {
  const auto sent = SteadyClock::now();
  p.Signal(sig);
  ASSERT_TRUE(p.WaitEnded(5s)) << "still running 5 s after signal " << sig;
  const auto took = SteadyClock::now() - sent;
  const std::optional<termios> modes = p.Modes();
  std::optional<test::ProcessEnd> end = p.Reap();
  ASSERT_TRUE(end);

  const auto took_ms = std::chrono::duration<double, std::milli>(took).count();
  std::printf("[ figures  ] signal %d: ended %.1f ms after it, %s\n", sig, took_ms,
              end->Describe().c_str());
  // 100 ms, more under the sanitizers, whose process exit is slow.
  EXPECT_LT(took, SANITIZED_BUILD ? 1000ms : 100ms) << "ended " << took_ms << " ms after it";
  EXPECT_TRUE(WIFSIGNALED(end->status) && WTERMSIG(end->status) == sig) << end->Describe();
  ASSERT_TRUE(modes);
  after = *modes;
  const tcflag_t cooked = ICANON | ECHO | ISIG | IEXTEN;
  EXPECT_EQ(after.c_lflag & cooked, before.c_lflag & cooked);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

// A termination signal ends the program at once however long the terminal has read
// nothing: by that very signal, with the terminal's modes given back (the restore bytes
// cannot reach a terminal that reads nothing, so the program does not wait for them).
class Stall : public ::testing::TestWithParam<int> {};

TEST_P(Stall, TerminationSignalEndsTheProgramAtOnce) {
  const int sig = GetParam();
  test::TempDir dir;
  WriteMillionRecordLog();
  termios before{};
  ASSERT_NO_FATAL_FAILURE(FreshPtyModes(before));
  PtyProcess p;
  ASSERT_TRUE(p.started()) << p.start_error();
  ASSERT_NO_FATAL_FAILURE(StartStalledScan(p));
  ASSERT_EQ(p.Modes()->c_lflag & ICANON, 0u) << "the program runs in raw mode";

  termios after{};
  ASSERT_NO_FATAL_FAILURE(ExpectEndsAtOnceBy(p, sig, before, after));
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// How many of the program's descriptors are open on a pseudo-terminal.
int PtyDescriptors(pid_t pid) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.string().starts_with("/dev/pts/")) ++count;
  }
  return count;
}

// Run by a user who may not open the terminal again (it is another user's, as after `su`
// or `sudo -u`), the program reads and writes through the descriptors it shares with
// whoever started it. A stalled terminal must not hold it up there either, and the shared
// descriptors' flags come back as they were.
TEST(StallOnSharedDescriptors, TerminationSignalEndsItAndTheFlagsComeBack) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to run the program as a user who may not "
                    "open the test's terminal";
  test::TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  WriteMillionRecordLog();
  termios before{};
  ASSERT_NO_FATAL_FAILURE(FreshPtyModes(before));
  test::PtyOptions options;
  options.as_nobody = true;
  options.share_program_side = true;
  // The build folder may lie where that user cannot reach: run a copy from here.
  options.program = dir.path() / "quillermantascope";
  std::filesystem::copy_file(test::BuiltProgram("quillermantascope"), options.program);
  ASSERT_EQ(chmod(options.program.c_str(), 0755), 0);
  PtyProcess p(options);
  ASSERT_TRUE(p.started()) << p.start_error();
  const std::optional<int> flags_before = p.SharedFlagsAtStart();
  ASSERT_TRUE(flags_before);
  ASSERT_NO_FATAL_FAILURE(StartStalledScan(p));
  ASSERT_EQ(PtyDescriptors(p.pid()), 3) << "the program opened its terminal again";

  termios after{};
  ASSERT_NO_FATAL_FAILURE(ExpectEndsAtOnceBy(p, SIGTERM, before, after));
  EXPECT_EQ(p.SharedFlags(), flags_before) << "the shared descriptors' flags were changed";
}

INSTANTIATE_TEST_SUITE_P(Terminal, Stall, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

INSTANTIATE_TEST_SUITE_P(
    Terminal, Hangup,
    ::testing::Combine(::testing::Values(Moment::Menu, Moment::SearchPrompt, Moment::ScanStreaming,
                                         Moment::ScanStalled, Moment::BrowsePage,
                                         Moment::BrowseScrolling),
                       ::testing::Values(Session::Leader, Session::LeaderIgnoringHangup,
                                         Session::NoControllingTerminal)),
    [](const auto& info) {
      return std::string(Name(std::get<0>(info.param))) + "_" + Name(std::get<1>(info.param));
    });

}  // namespace
}  // namespace qs
