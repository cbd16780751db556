// Every way the program ends, in a real terminal: the exit status the shell sees and the
// terminal given back (the same `stty -g` before and after, the main screen, the cursor
// shown, autowrap on, the colours reset for what comes after).

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/e2e_test.h"
#include "support/emulated_run.h"

namespace qs::e2e {
namespace {

using namespace std::chrono_literals;

// Sends `key` until the program ends: a wait for "any key" may throw away what was typed
// ahead of it, so the first key can be lost on purpose.
testing::AssertionResult KeyUntilItEnds(TmuxSession& s, std::string_view key) {
  return s.WaitUntil("the program to end after a key", [&] {
    if (s.ExitStatus()) return true;
    s.SendKeys({key});
    return static_cast<bool>(s.WaitUntil(
        "the end", [&] { return s.ExitStatus().has_value(); }, 300ms));
  });
}

// The process's state letter from /proc (R, S, T for stopped, ...).
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

using Exit = E2eTest;

TEST_F(Exit, NotFoundScreenThenAKey) {
  TmuxSession& s = Start();
  ASSERT_TRUE(s.WaitForRow(15, "  press any key to continue..."));
  PaneScreen screen = s.Settled();
  SCOPED_TRACE(screen.Dump());
  EXPECT_EQ(screen.RowTrimmed(13), "  CALLERS file not found...");
  EXPECT_EQ(screen.RowTrimmed(12), "");
  EXPECT_EQ(screen.RowTrimmed(14), "");
  EXPECT_EQ(ShownAsPc(screen.At(13, 3)), (PcColours{7, 0}));
  EXPECT_TRUE(s.State().alternate_on);

  ASSERT_NO_FATAL_FAILURE(QuitWith(s, "z"));
  EXPECT_FALSE(std::filesystem::exists(dir() / "CALLERS"));
}

class ExitKey : public E2eTest, public testing::WithParamInterface<const char*> {};

TEST_P(ExitKey, AtTheMenuEndsWithStatusZero) {
  GenerateCallers(200);
  TmuxSession& s = Start();
  ASSERT_TRUE(WaitForTitle(s));
  QuitWith(s, GetParam());
}

INSTANTIATE_TEST_SUITE_P(E2e, ExitKey, testing::Values("q", "x", "3", "Escape"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           const std::string key = info.param;
                           if (key == "Escape") return std::string("Esc");
                           return key == "3" ? std::string("Digit3") : key;
                         });

TEST_F(Exit, ErrorScreenOfAnEmptyLogThenAKey) {
  WriteCallers("");
  TmuxSession& s = Start();
  ASSERT_TRUE(WaitForTitle(s));
  s.SendKeys({"1"});
  ASSERT_TRUE(s.WaitForText("Input filename to search for: ?"));
  s.SendText("PKZIP");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForRow(15, "  press any key to continue..."));
  PaneScreen screen = s.Settled();
  SCOPED_TRACE(screen.Dump());
  EXPECT_EQ(screen.RowTrimmed(13), "  error  63  in line  20");
  EXPECT_EQ(ShownAsPc(screen.At(13, 3)), (PcColours{15, 1}));  // the colours in force

  ASSERT_NO_FATAL_FAILURE(QuitWith(s, "Enter"));
  EXPECT_EQ(std::filesystem::file_size(dir() / "CALLERS"), 0u);
}

TEST_F(Exit, CtrlCAtTheSearchPromptBreaksOut) {
  GenerateCallers(200);
  TmuxSession& s = Start();
  ASSERT_TRUE(WaitForTitle(s));
  s.SendKeys({"1"});
  ASSERT_TRUE(s.WaitForRow(21, "   Input filename to search for: ?"));
  s.SendText("PCW");
  s.SendKeys({"C-c"});
  ASSERT_TRUE(s.WaitForText("Hit any key to return to system"));
  PaneScreen screen = s.Settled();
  SCOPED_TRACE(screen.Dump());
  EXPECT_EQ(screen.RowTrimmed(21), "   Input filename to search for: ? PCW*Break*");
  EXPECT_EQ(screen.RowTrimmed(22), "Hit any key to return to system");

  ASSERT_TRUE(KeyUntilItEnds(s, "z"));
  EXPECT_EQ(s.ExitStatus(), 0);
  EXPECT_TRUE(s.TerminalGivenBack());
}

struct SignalCase {
  const char* name;
  int sig;
  const char* where;  // "menu", "prompt" (the search's line input) or "browser"
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << c.name;
}

class SignalFromOutside : public E2eTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(SignalFromOutside, GivesTheTerminalBackAndEndsByIt) {
  const SignalCase& c = GetParam();
  if (test::UNDER_EMULATION && c.sig >= SIGRTMIN) {
    GTEST_SKIP() << "qemu-user keeps the lowest real-time signals of the system for itself: "
                    "outside the emulated program a real-time signal has another number";
  }
  WriteCallers(Records(100));
  TmuxSession& s = Start();
  ASSERT_TRUE(WaitForTitle(s));
  std::string where = c.where;
  if (where == "prompt") {
    s.SendKeys({"1"});
    ASSERT_TRUE(s.WaitForRow(21, "   Input filename to search for: ?"));
    ASSERT_TRUE(s.State().cursor_visible);
  } else if (where == "browser") {
    s.SendKeys({"2"});
    ASSERT_TRUE(s.WaitForRow(14, "   Press any key to start.."));
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForRow(1, " 100    RECORD 100"));
  }
  s.Signal(c.sig);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.ExitStatus(), 128 + c.sig);
  EXPECT_TRUE(s.TerminalGivenBack());
}

INSTANTIATE_TEST_SUITE_P(E2e, SignalFromOutside,
                         testing::Values(SignalCase{"TermAtTheMenu", SIGTERM, "menu"},
                                         SignalCase{"HupAtTheMenu", SIGHUP, "menu"},
                                         SignalCase{"IntAtTheMenu", SIGINT, "menu"},
                                         SignalCase{"TermAtThePrompt", SIGTERM, "prompt"},
                                         SignalCase{"HupInTheBrowser", SIGHUP, "browser"},
                                         SignalCase{"SegvAtTheMenu", SIGSEGV, "menu"},
                                         SignalCase{"AbrtAtThePrompt", SIGABRT, "prompt"},
                                         SignalCase{"SegvInTheBrowser", SIGSEGV, "browser"},
                                         // every other signal whose default action ends
                                         // the process
                                         SignalCase{"Usr1AtTheMenu", SIGUSR1, "menu"},
                                         SignalCase{"Usr2AtThePrompt", SIGUSR2, "prompt"},
                                         SignalCase{"AlrmAtTheMenu", SIGALRM, "menu"},
                                         SignalCase{"VtalrmInTheBrowser", SIGVTALRM, "browser"},
                                         SignalCase{"ProfAtTheMenu", SIGPROF, "menu"},
                                         SignalCase{"PwrAtTheMenu", SIGPWR, "menu"},
                                         SignalCase{"StkfltAtTheMenu", SIGSTKFLT, "menu"},
                                         SignalCase{"XcpuAtThePrompt", SIGXCPU, "prompt"},
                                         SignalCase{"RtminAtTheMenu", SIGRTMIN, "menu"},
                                         SignalCase{"RtmaxInTheBrowser", SIGRTMAX, "browser"}),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.name);
                         });

// Signals ignored by whoever started the program stay ignored; SIGWINCH, which the
// program works by, is acted on even so.
TEST_F(Exit, SignalsIgnoredAtTheStartStayIgnored) {
  GenerateCallers(200);
  TmuxSession& s = StartShell();
  ASSERT_TRUE(s.WaitForRow(1, "$"));
  s.ShellLine("trap '' TERM USR1 ALRM WINCH");
  s.StartProgramInShell();
  ASSERT_TRUE(WaitForTitle(s));
  pid_t pid = s.ProgramPid();
  for (int sig : {SIGTERM, SIGUSR1, SIGALRM}) s.Signal(sig);
  // The resize is acted on after the signals have come: the program still runs.
  s.Resize(80, 24);
  ASSERT_TRUE(s.WaitForText("Enlarge it, or press q or Ctrl-C to quit."));
  EXPECT_EQ(kill(pid, 0), 0) << "an ignored signal ended the program";
  s.Resize(80, 25);
  ASSERT_TRUE(WaitForTitle(s));
  QuitInShellWith(s, "q");
}

TEST_F(Exit, TerminalClosedUnderTheProgramEndsIt) {
  GenerateCallers(200);
  TmuxSession& s = Start();
  ASSERT_TRUE(WaitForTitle(s));
  pid_t pid = s.ProgramPid();
  ASSERT_GT(pid, 0);
  s.ClosePane();
  EXPECT_TRUE(s.WaitUntil("the program to end with its terminal gone", [&] {
    char state = ProcessState(pid);
    return state == '?' || state == 'Z';
  }));
}

// The program run as a job of an interactive shell, so that job control works.
class JobControl : public E2eTest {
 protected:
  TmuxSession& StartTheShell() {
    GenerateCallers(200);
    TmuxSession& s = StartShell();
    EXPECT_TRUE(s.WaitForRow(1, "$"));
    return s;
  }

  TmuxSession& StartUnderTheShell() {
    TmuxSession& s = StartTheShell();
    s.StartProgramInShell();
    EXPECT_TRUE(WaitForTitle(s));
    return s;
  }

  // Kills the job as a user would (the shell's kill sends SIGCONT after SIGTERM to a
  // stopped job); it must end by SIGTERM at once, leaving the terminal as the shell had it.
  void KillTheJob(TmuxSession& s) {
    pid_t pid = s.ProgramPid();
    auto sent = std::chrono::steady_clock::now();
    // The shell's wait gives a stopped job's status (128 + the stop signal) until the job
    // has gone on: wait again until it is its end's.
    s.ShellLine(
        "kill %1; while wait %1; st=$?; [ $st -eq 148 ] || [ $st -eq 150 ]; do :; done;"
        " (exit $st)");
    ASSERT_TRUE(s.WaitUntil("the job to end", [&] { return kill(pid, 0) != 0; }));
    auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_LT(took, 3s) << "the job outlived its kill";
    s.RecordProgramEndInShell();
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.ExitStatus(), 128 + SIGTERM);
    EXPECT_TRUE(s.TerminalGivenBack());
  }

  // A background job that wants the terminal: stopped, as the kernel stops one that
  // writes to it, and nothing of the program on the shell's screen.
  void ExpectWaitingForTheTerminal(TmuxSession& s) {
    pid_t pid = s.ProgramPid();
    ASSERT_TRUE(s.WaitUntil("the job to stop", [&] { return ProcessState(pid) == 'T'; }));
    s.ShellLine("jobs");
    ASSERT_TRUE(s.WaitForText("Stopped"));
    PaneState state = s.State();
    EXPECT_FALSE(state.alternate_on) << state.Describe();
    EXPECT_TRUE(state.cursor_visible) << state.Describe();
    EXPECT_EQ(s.ShellModesNow(), s.ReadState("before"));
  }

  // Stopped: the shell has the terminal as it was before the program.
  void ExpectTerminalBackWhileStopped(TmuxSession& s) {
    ASSERT_TRUE(s.WaitForText("Stopped"));
    pid_t pid = s.ProgramPid();
    ASSERT_TRUE(s.WaitUntil("the program to stop", [&] { return ProcessState(pid) == 'T'; }));
    PaneState stopped = s.State();
    EXPECT_FALSE(stopped.alternate_on) << stopped.Describe();
    EXPECT_TRUE(stopped.cursor_visible) << stopped.Describe();
    EXPECT_TRUE(stopped.autowrap) << stopped.Describe();
    EXPECT_EQ(s.ShellModesNow(), s.ReadState("before"));
  }
};

TEST_F(JobControl, StopAtTheMenuGivesTheTerminalBackAndFgRedraws) {
  TmuxSession& s = StartUnderTheShell();
  PaneScreen title = s.Settled();
  s.Signal(SIGTSTP);
  ExpectTerminalBackWhileStopped(s);

  s.ShellLine("fg");
  ASSERT_TRUE(WaitForTitle(s));  // the alternate screen comes back empty: all redrawn
  PaneScreen again = s.Settled();
  EXPECT_TRUE(again.RowsEqual(title, 1, 24)) << "before the stop:\n"
                                             << title.Dump() << "after fg:\n"
                                             << again.Dump();
  PaneState resumed = s.State();
  EXPECT_TRUE(resumed.alternate_on);
  EXPECT_FALSE(resumed.cursor_visible);
  QuitInShellWith(s, "q");  // the keys still work after the resume
}

TEST_F(JobControl, StopAtTheSearchPromptKeepsTheLineAndItsCursor) {
  TmuxSession& s = StartUnderTheShell();
  s.SendKeys({"1"});
  const std::string prompt = "   Input filename to search for: ?";
  ASSERT_TRUE(s.WaitForRow(21, prompt));
  s.SendText("ABC");
  ASSERT_TRUE(s.WaitForRow(21, prompt + " ABC"));
  s.Signal(SIGTSTP);
  ExpectTerminalBackWhileStopped(s);

  s.ShellLine("fg");
  ASSERT_TRUE(s.WaitForRow(21, prompt + " ABC"));
  ASSERT_TRUE(s.WaitUntil("the cursor back after the typed text", [&] {
    PaneState state = s.State();
    return state.alternate_on && state.cursor_visible && state.cursor_row == 21 &&
           state.cursor_col == 39;
  }));
  EXPECT_EQ(s.Capture().RowTrimmed(17), "   Searches for a specified file and returns");
  s.SendText("D");  // the line input goes on where it was
  ASSERT_TRUE(s.WaitForRow(21, prompt + " ABCD"));
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForRow(21, prompt));
  s.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForTitle(s));
  QuitInShellWith(s, "q");
}

TEST_F(JobControl, KilledWhileStoppedEndsBySigterm) {
  TmuxSession& s = StartUnderTheShell();
  s.Signal(SIGTSTP);
  ExpectTerminalBackWhileStopped(s);
  KillTheJob(s);
}

TEST_F(JobControl, SentToTheBackgroundWaitsForTheTerminalAndCanBeKilled) {
  TmuxSession& s = StartUnderTheShell();
  s.SendKeys({"C-z"});
  ExpectTerminalBackWhileStopped(s);
  s.ShellLine("bg");
  ExpectWaitingForTheTerminal(s);
  KillTheJob(s);
}

TEST_F(JobControl, StartedInTheBackgroundRunsOnceBroughtToTheForeground) {
  TmuxSession& s = StartTheShell();
  s.ShellLine("stty -g > " + s.Script("before") + "; " + s.Script("run-program") + " &");
  ExpectWaitingForTheTerminal(s);
  s.ShellLine("fg");
  ASSERT_TRUE(WaitForTitle(s));
  EXPECT_TRUE(s.State().alternate_on);
  QuitInShellWith(s, "q");
}

TEST_F(JobControl, StartedInTheBackgroundAndKilled) {
  TmuxSession& s = StartTheShell();
  s.ShellLine("stty -g > " + s.Script("before") + "; " + s.Script("run-program") + " &");
  ExpectWaitingForTheTerminal(s);
  KillTheJob(s);
}

// timeout(1) runs the program in a process group of its own, in the background: it waits
// for the terminal, and the SIGTERM (and SIGCONT) of the timeout end it.
TEST_F(JobControl, UnderTimeoutEndsWhenTheTimeIsUp) {
  TmuxSession& s = StartTheShell();
  auto started = std::chrono::steady_clock::now();
  s.ShellLine("stty -g > " + s.Script("before") + "; bash -c 'timeout 2 " +
              s.Script("run-program") + "'; " + s.Script("after-program") + " $?");
  ASSERT_TRUE(s.WaitForExit(15s));
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(s.ExitStatus(), 124) << "timeout's status when the time is up";
  EXPECT_GT(took, 1500ms);
  EXPECT_LT(took, 8s) << "the program outlived the timeout";
  EXPECT_TRUE(s.TerminalGivenBack());
}

TEST_F(JobControl, ContinuedAfterAStopItCouldNotCatchRedraws) {
  TmuxSession& s = StartUnderTheShell();
  PaneScreen title = s.Settled();
  s.Signal(SIGSTOP);  // no chance to give the terminal back: the shell writes over it
  ASSERT_TRUE(s.WaitForText("Stopped"));
  s.ShellLine("fg");
  ASSERT_TRUE(s.WaitFor("the title redrawn over the shell's lines",
                        [&](const PaneScreen& now) { return now.RowsEqual(title, 1, 24); }));
  EXPECT_TRUE(s.State().alternate_on);
  EXPECT_FALSE(s.State().cursor_visible);
  QuitInShellWith(s, "q");
}

}  // namespace
}  // namespace qs::e2e
