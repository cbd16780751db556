// The conversation with the terminal, tried as a hostile terminal would: the real program
// in a pseudo-terminal whose side answers the program's questions by a chosen policy (on
// time, late, split after the ESC, never, no more after start-up) and may read its output
// as a slow line does. Each case ends the program and then checks what a shell would find:
// the terminal's modes as a fresh one has them, nothing left unread in its input (an
// answer there would be typed at the shell's prompt) and the exit status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "support/harness.h"
#include "support/pty_process.h"
#include "support/records.h"
#include "support/sanitized_build.h"
#include "support/screen_texts.h"
#include "support/virtual_terminal.h"

namespace qs {
namespace {

using test::MENU_STATUS;
using test::SEARCH_PROMPT;

using test::AnswerPolicy;
using test::PtyProcess;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char CTRL_C = '\x03';
constexpr const char* ESC = "\x1b";

// The modes of a terminal no program has changed: those the program must leave.
termios FreshModes() {
  termios t{};
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return t;
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave >= 0) {
    tcgetattr(slave, &t);
    close(slave);
  }
  close(master);
  return t;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The model terminal's rows, joined, as it shows the program's output so far.
std::string Shown(const PtyProcess& p) {
  test::VirtualTerminal vt;
  vt.Feed(p.output());
  std::string rows;
  for (int r = 1; r <= vt.rows(); ++r) rows += vt.RowTrimmed(r) + "\n";
  return rows;
}

// The row of the search prompt, as shown.
std::string PromptRow(const PtyProcess& p) {
  test::VirtualTerminal vt;
  vt.Feed(p.output());
  for (int r = 1; r <= vt.rows(); ++r) {
    std::string row = vt.RowTrimmed(r);
    if (row.find(SEARCH_PROMPT) != std::string::npos) return row;
  }
  return {};
}

// Types `key` and reads until the prompt row shows `shown` at its end; how long that took.
std::optional<SteadyClock::duration> TypeAtPrompt(PtyProcess& p, const std::string& key,
                                                  const std::string& shown) {
  const auto typed = SteadyClock::now();
  p.Type(key);
  if (!p.WaitUntil([&] { return PromptRow(p).ends_with(shown); })) return std::nullopt;
  return SteadyClock::now() - typed;
}

void OpenPrompt(PtyProcess& p) {
  const size_t mark = p.output().size();
  p.Type("1");
  ASSERT_TRUE(p.WaitFor(SEARCH_PROMPT, mark)) << "no prompt";
}

// Ctrl-C at the prompt, then the key the *Break* line waits for (after its pause, which
// throws away what was typed during it): the program ends.
void BreakOut(PtyProcess& p) {
  const size_t mark = p.output().size();
  p.Type(std::string(1, CTRL_C));
  ASSERT_TRUE(p.WaitFor("Hit any key", mark)) << "no *Break*";
  p.Settle(400ms);
  p.Type("x");
}

struct Case {
  const char* what;
  AnswerPolicy answers;
  double line_rate = 0;  // bytes a second (0: as fast as the program writes)
  // Drives the program from its menu to its end.
  std::function<void(PtyProcess&)> run;
  int signal = 0;  // the signal it must end by (0: exit status 0)
};

// Runs one case, from the program's start to the checks after its end.
void RunCase(const Case& c, const termios& fresh) {
  test::TempDir dir;
  dir.Write("CALLERS", test::Records(50));
  test::PtyOptions options;
  options.answers = c.answers;
  options.line_rate = c.line_rate;
  options.share_program_side = true;  // held open, as by the shell: what comes later waits
  PtyProcess p(options);
  ASSERT_TRUE(p.started()) << p.start_error();
  ASSERT_TRUE(p.WaitFor(MENU_STATUS, 0, 30s)) << "no menu";
  ASSERT_NO_FATAL_FAILURE(c.run(p));
  ASSERT_TRUE(p.WaitEnded(10s)) << "still running:\n" << Shown(p);
  const std::optional<termios> modes = p.Modes();
  std::optional<test::ProcessEnd> end = p.Reap();
  ASSERT_TRUE(end);
  // What the terminal still owes arrives now, at a shell.
  p.GiveOwedAnswers();
  p.Settle(200ms);

  ASSERT_TRUE(modes);
  EXPECT_TRUE(SameModes(*modes, fresh)) << "the terminal's modes were not given back";
  EXPECT_EQ(testing::PrintToString(p.TakeUnreadInput()), testing::PrintToString(std::string()))
      << "left for the shell to read";
  if (c.signal == 0) {
    EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
  } else {
    EXPECT_TRUE(WIFSIGNALED(end->status) && WTERMSIG(end->status) == c.signal) << end->Describe();
  }
}

TEST(TerminalConversation, NoAnswerReachesTheShellAndEveryWayOutRestores) {
  const termios fresh = FreshModes();
  const auto slack = test::SANITIZED_BUILD ? 3 : 1;
  const Case cases[] = {
      {"answers split 40 ms after their ESC: start-up goes on to the menu",
       AnswerPolicy::SplitAfterEsc(40ms), 0,
       [&](PtyProcess& p) {
         p.Settle(400ms);
         ASSERT_FALSE(p.WaitEnded(0ms)) << "the split answer was read as Esc";
         EXPECT_EQ(Shown(p).find("$y"), std::string::npos) << Shown(p);
         p.Type("q");
       }},
      {"answers split 40 ms after their ESC: keys at the prompt echo as typed",
       AnswerPolicy::SplitAfterEsc(40ms), 0,
       [&](PtyProcess& p) {
         ASSERT_NO_FATAL_FAILURE(OpenPrompt(p));
         std::string typed;
         for (const char* key : {"A", "B", "C", "D"}) {
           typed += key;
           ASSERT_TRUE(TypeAtPrompt(p, key, typed)) << PromptRow(p);
           p.Settle(100ms);  // the frame's split answer arrives meanwhile
         }
         EXPECT_TRUE(PromptRow(p).ends_with("? ABCD")) << PromptRow(p);
         ASSERT_NO_FATAL_FAILURE(BreakOut(p));
       }},
      {"an Esc typed while the start-up question is open still acts, within its deadline",
       AnswerPolicy::Never(), 0,
       [&](PtyProcess& p) {
         const auto typed = SteadyClock::now();
         p.Type(ESC);
         ASSERT_TRUE(p.WaitEnded(5s));
         EXPECT_LT(SteadyClock::now() - typed, slack * 2500ms) << "Esc waited too long";
       }},
      {"a truncated answer swallows none of the keys after it", AnswerPolicy::OnTime(), 0,
       [&](PtyProcess& p) {
         p.Type("\x1b[0");
         p.Settle(300ms);
         const size_t mark = p.output().size();
         p.Type("1");
         ASSERT_TRUE(p.WaitFor(SEARCH_PROMPT, mark)) << "the 1 after it was lost";
         ASSERT_TRUE(TypeAtPrompt(p, "A", " A")) << "A read as Up: " << PromptRow(p);
         ASSERT_NO_FATAL_FAILURE(BreakOut(p));
       }},
      {"Ctrl-C at the prompt with answers 0.9 s late: the way out waits for them",
       AnswerPolicy::Late(900ms), 0,
       [&](PtyProcess& p) {
         ASSERT_NO_FATAL_FAILURE(OpenPrompt(p));
         ASSERT_TRUE(TypeAtPrompt(p, "A", "A"));
         ASSERT_TRUE(TypeAtPrompt(p, "B", "AB"));  // frames close together: each asks
         ASSERT_NO_FATAL_FAILURE(BreakOut(p));
       }},
      {"a terminal that stops answering after start-up: keys echo at once again",
       AnswerPolicy::StopsAfterStartUp(), 0,
       [&](PtyProcess& p) {
         ASSERT_NO_FATAL_FAILURE(OpenPrompt(p));
         std::string typed;
         for (const char* key : {"A", "B", "C"}) {  // frames unanswered; one waits, then none
           typed += key;
           ASSERT_TRUE(TypeAtPrompt(p, key, typed)) << PromptRow(p);
         }
         for (const char* key : {"D", "E", "F"}) {
           typed += key;
           auto took = TypeAtPrompt(p, key, typed);
           ASSERT_TRUE(took) << PromptRow(p);
           EXPECT_LT(*took, slack * 1000ms) << key << " echoed late: frames still wait";
         }
         ASSERT_NO_FATAL_FAILURE(BreakOut(p));
       }},
      {"SIGTERM right after a key's echo, answers 30 ms late: taken within the signal's wait",
       AnswerPolicy::Late(30ms), 0,
       [&](PtyProcess& p) {
         ASSERT_NO_FATAL_FAILURE(OpenPrompt(p));
         ASSERT_TRUE(TypeAtPrompt(p, "A", "A"));
         p.Signal(SIGTERM);
       },
       SIGTERM},
      {"a line of 1,200 bytes a second, q at once: the last answer comes before the shell",
       AnswerPolicy::OnTime(), 1200, [&](PtyProcess& p) { p.Type("q"); }},
      {"a line of 1,200 bytes a second, keys at the prompt, then Break: the same",
       AnswerPolicy::OnTime(), 1200,
       [&](PtyProcess& p) {
         ASSERT_NO_FATAL_FAILURE(OpenPrompt(p));
         p.Type("A");
         p.Settle(30ms);
         p.Type("B");
         ASSERT_NO_FATAL_FAILURE(BreakOut(p));
       }},
      {"a line of 2,400 bytes a second, q at once: the same", AnswerPolicy::OnTime(), 2400,
       [&](PtyProcess& p) { p.Type("q"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunCase(c, fresh);  // a case that fails fatally ends, and the next one runs
  }
}

}  // namespace
}  // namespace qs
