// The program started without a terminal, and its command-line arguments.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_command.h"
#include "support/emulated_run.h"
#include "support/sanitized_build.h"

namespace qs::e2e {
namespace {

TEST(NoTerminal, OneLineOnStandardErrorStatus1AndNoEscapeByte) {
  // Standard input is /dev/null and standard output a pipe: no terminal at all.
  CommandResult r = RunCommand({QS_BINARY});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "quillermantascope: standard input is not a terminal\n");
  EXPECT_EQ(r.output.find('\x1b'), std::string::npos);
}

std::vector<std::string> ProgramWith(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {QS_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

const CommandOptions SEPARATE_ERROR = {.separate_error = true, .output_file = ""};
constexpr const char* TRY_HELP = "Try 'quillermantascope --help' for more information.\n";

TEST(Arguments, HelpAndVersionGoToStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string starts_with;
  } cases[] = {
      {{"--help"}, "Usage: quillermantascope [OPTION]\n"},
      {{"-h"}, "Usage: quillermantascope [OPTION]\n"},
      {{"--version"}, "quillermantascope 1.6\n"},
      {{"-V"}, "quillermantascope 1.6\n"},
      {{"--vers"}, "quillermantascope 1.6\n"},  // a unique prefix of a long option
      {{"-Vh"}, "quillermantascope 1.6\n"},     // the first request wins
      {{"--help", "--"}, "Usage: quillermantascope"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    CommandResult r = RunCommand(ProgramWith(c.args), SEPARATE_ERROR);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.output.starts_with(c.starts_with)) << r.output;
    EXPECT_EQ(r.error, "");
  }
}

TEST(Arguments, HelpNamesTheOptionsTheExitStatusesAndTheManualPage) {
  CommandResult r = RunCommand(ProgramWith({"--help"}), SEPARATE_ERROR);
  for (const char* part :
       {"-h, --help", "-V, --version", "\n  --  ", "abbreviated", "bundled", "Exit status: 0",
        "1 when", "2 for", "70 for", "man quillermantascope"}) {
    EXPECT_NE(r.output.find(part), std::string::npos) << part << " in:\n" << r.output;
  }
  // One screen of 80 columns: no line is wider.
  size_t start = 0;
  for (size_t end; (end = r.output.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << r.output.substr(start, end - start);
  }
}

TEST(Arguments, WrongArgumentIsNamedOnStandardErrorWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string complaint;
  } cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-hx"}, "unknown option '-x'"},  // refused as a whole: no help printed first
      {{"--help=yes"}, "option '--help' takes no value"},
      {{"extra"}, "unexpected argument 'extra'"},
      {{"-"}, "unexpected argument '-'"},
      {{"--help", "extra"}, "unexpected argument 'extra'"},
      {{"--", "--help"}, "unexpected argument '--help'"},
      {{"extra", "--help"}, "unexpected argument 'extra'"},
      // Controls in an argument are named, never sent: the complaint stays one line and
      // cannot act on the terminal. Printable UTF-8 stays as typed.
      {{"\x1b[2J"}, "unexpected argument '\\033[2J'"},
      {{"a\nb"}, "unexpected argument 'a\\012b'"},
      {{"--\x9b"
        "2J"},
       "unknown option '--\\2332J'"},
      {{"-\x07"}, "unknown option '-\\007'"},
      {{"\xc2\x9b"
        "1"},
       "unexpected argument '\\302\\2331'"},
      {{"caf\xc3\xa9"}, "unexpected argument 'caf\xc3\xa9'"},
      // Bytes of no well-formed character (an overlong form, a surrogate) are named too.
      {{"\xe0\x80\xbb"}, "unexpected argument '\\340\\200\\273'"},
      {{"\xed\xa0\x80"}, "unexpected argument '\\355\\240\\200'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    CommandResult r = RunCommand(ProgramWith(c.args), SEPARATE_ERROR);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.error, "quillermantascope: " + c.complaint + "\n" + TRY_HELP);
  }
}

TEST(Arguments, DoubleDashAloneRunsTheProgram) {
  // Without a terminal the program refuses to start, exactly as without arguments.
  CommandResult r = RunCommand(ProgramWith({"--"}), SEPARATE_ERROR);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.error, "quillermantascope: standard input is not a terminal\n");
}

TEST(Arguments, FailedWriteOfHelpOrVersionIsToldWithStatus1) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    CommandResult r =
        RunCommand(ProgramWith({option}), {.separate_error = true, .output_file = "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.error,
              "quillermantascope: cannot write to standard output: No space left on device\n");
  }
}

// An address-space limit (in KiB) under which the program loads but finds no room to
// start, found on this machine: the lowest the dynamic loader accepts, then upward from
// there until the program's own allocation is what fails. 0 when there is none.
int NoRoomLimit() {
  auto run = [](int kib) {
    return RunCommand(
        {"sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec " + ShellQuote(QS_BINARY)},
        SEPARATE_ERROR);
  };
  constexpr int LOADER_EXIT = 127;  // the shell's status when the exec itself fails
  int refused = 1024, loads = 1024 * 1024;
  if (run(loads).status == LOADER_EXIT) return 0;
  while (loads - refused > 1) {
    const int mid = (refused + loads) / 2;
    (run(mid).status == LOADER_EXIT ? refused : loads) = mid;
  }
  for (int kib = loads; kib < loads + 1024; kib += 4) {
    if (run(kib).error == "quillermantascope: not enough memory to start\n") return kib;
  }
  return 0;
}

// The command line is answered before the program looks for room to start. The limit is
// first shown to be in force: the program alone refuses to start under it.
TEST(Arguments, AnsweredEvenWithoutRoomToStart) {
  if (test::SANITIZED_BUILD) {
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
  }
  if (test::UNDER_EMULATION) {
    GTEST_SKIP() << "the limit falls on the emulator, which reserves the guest's address space";
  }
  const int kib = NoRoomLimit();
  ASSERT_NE(kib, 0) << "no address-space limit lets the program load but not start";
  SCOPED_TRACE("ulimit -v " + std::to_string(kib));
  auto limited = [kib](const std::string& args) {
    return RunCommand(
        {"sh", "-c",
         "ulimit -v " + std::to_string(kib) + " && exec " + ShellQuote(QS_BINARY) + args},
        SEPARATE_ERROR);
  };
  CommandResult alone = limited("");
  EXPECT_EQ(alone.status, 70);
  EXPECT_EQ(alone.output, "");
  CommandResult version = limited(" --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "quillermantascope 1.6\n");
  CommandResult help = limited(" --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: quillermantascope")) << help.error;
  CommandResult wrong = limited(" --frobnicate");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.error,
            std::string("quillermantascope: unknown option '--frobnicate'\n") + TRY_HELP);
}

// With too few descriptors the start-up's look for the log fails: a log that is there is
// not "not found"; the cause is said in one line, status 1, the terminal given back.
using LogCheck = E2eTest;

TEST_F(LogCheck, TooFewDescriptorsAreSaidNotTakenForAMissingLog) {
  if (test::SANITIZED_BUILD) {
    // The sanitizers' runtime needs descriptors of its own: its check of an object's type
    // makes a pipe, and without one it reports every virtual call as a fault.
    GTEST_SKIP() << "the sanitizers' runtime cannot run with so few descriptors";
  }
  for (int descriptors : {6, 7}) {
    SCOPED_TRACE("ulimit -n " + std::to_string(descriptors));
    GenerateCallers(50);
    PaneOptions options;
    options.interactive_shell = true;
    TmuxSession s(dir(), options);
    ASSERT_TRUE(s.WaitForRow(1, "$"));
    // The limit is set just before the program, not its start-up script: a shell moves
    // the script it reads to a high descriptor, which the limit refuses.
    s.ShellLine("stty -g > " + s.Script("before") + "; (ulimit -n " + std::to_string(descriptors) +
                " && exec env -i LANG=C.UTF-8 TERM=xterm-256color " + ShellQuote(QS_BINARY) +
                ") 2> " + s.Script("error") + "; " + s.Script("after-program") + " $?");
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.ExitStatus(), 1);
    EXPECT_EQ(s.ReadState("error"),
              "quillermantascope: cannot look for CALLERS: Too many open files\n");
    EXPECT_TRUE(s.ModesGivenBack());
  }
}

}  // namespace
}  // namespace qs::e2e
