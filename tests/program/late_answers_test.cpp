// The terminal's answers to the program's questions over a delayed link: whenever the
// program ends, an answer on its way must not reach the shell (typed at its prompt, and
// echoed once the terminal's modes are back). The real program in a pseudo-terminal whose
// side answers late.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "support/harness.h"
#include "support/long_scan_log.h"
#include "support/pty_process.h"
#include "support/records.h"
#include "support/sanitized_build.h"
#include "support/screen_texts.h"

namespace qs {
namespace {

using test::MENU_STATUS;
using test::SEARCH_PROMPT;

using test::PtyProcess;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* RESTORED = "\x1b[?1049l";  // the last step of the way out
// How a terminal with echo on shows an ESC typed at it.
constexpr const char* ECHOED_ESC = "^[";

using test::SANITIZED_BUILD;

enum class Exit { QuitKey, Sigterm };

struct Case {
  const char* what;
  std::chrono::milliseconds answer_after;
  bool mid_scan;  // ended in the middle of a search scan, or at the menu
  Exit exit;
};

TEST(LateAnswers, NeverReachTheShellWhateverEndsTheProgram) {
  const Case cases[] = {
      // The start-up questions are answered after the program has stopped waiting for them.
      {"start-up answers late, q at the menu", 300ms, false, Exit::QuitKey},
      // Every frame of a scan asks for a status report; the last one's answer is on its way.
      {"frame answers on their way, SIGTERM mid-scan", 15ms, true, Exit::Sigterm},
      {"start-up answers late, SIGTERM at the menu, the answer within the signal's wait", 230ms,
       false, Exit::Sigterm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    if (c.mid_scan) {
      ASSERT_TRUE(test::WriteLongScanLog("THE OLDEST RECORD")) << "the file system refuses the log";
    } else {
      dir.Write("CALLERS", test::Records(50));
    }
    test::PtyOptions options;
    options.answer_after = c.answer_after;
    PtyProcess p(options);
    ASSERT_TRUE(p.started()) << p.start_error();
    ASSERT_TRUE(p.WaitFor(MENU_STATUS)) << "no menu";
    if (c.mid_scan) {
      p.Type("1");
      ASSERT_TRUE(p.WaitFor(SEARCH_PROMPT));
      const size_t mark = p.output().size();
      p.Type("NO SUCH NAME\r");
      ASSERT_TRUE(p.WaitUntil([&] { return p.output().size() > mark + 8 * 1024; }, 10s))
          << "the scan does not stream";
      ASSERT_EQ(p.output().find("RECORD 1 "), std::string::npos) << "the scan ended already";
    }
    const auto asked_to_end = SteadyClock::now();
    if (c.exit == Exit::QuitKey) {
      p.Type("q");
    } else {
      p.Signal(SIGTERM);
    }
    ASSERT_TRUE(p.WaitEnded(5s)) << "still running 5 s after it was asked to end";
    const auto took = SteadyClock::now() - asked_to_end;
    const std::optional<termios> modes = p.Modes();
    std::optional<test::ProcessEnd> end = p.Reap();
    ASSERT_TRUE(end);
    // What the terminal still owes arrives at a shell now: it would echo.
    p.GiveOwedAnswers();
    p.Settle(100ms);

    if (c.exit == Exit::QuitKey) {
      EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
    } else {
      EXPECT_TRUE(WIFSIGNALED(end->status) && WTERMSIG(end->status) == SIGTERM) << end->Describe();
      // At once: within its 50 ms wait for answers, not the second a key's way out waits
      // (the bound leaves room for a loaded machine).
      EXPECT_LT(took, SANITIZED_BUILD ? 1000ms : 400ms) << "a signal ends the program at once";
    }
    ASSERT_TRUE(modes);
    ASSERT_NE(modes->c_lflag & ECHO, 0u) << "echo is back on";
    const size_t restored = p.output().rfind(RESTORED);
    ASSERT_NE(restored, std::string::npos) << "the terminal was not given back";
    const std::string after = p.output().substr(restored + std::string(RESTORED).size());
    EXPECT_EQ(after.find(ECHOED_ESC), std::string::npos)
        << "an answer reached the shell: " << testing::PrintToString(after);
  }
}

}  // namespace
}  // namespace qs
