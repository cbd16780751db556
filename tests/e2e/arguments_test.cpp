// The program started without a terminal, and its command-line arguments.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/run_command.h"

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

TEST(Arguments, HelpListsBothOptions) {
  CommandResult r = RunCommand(ProgramWith({"--help"}), SEPARATE_ERROR);
  EXPECT_NE(r.output.find("-h, --help"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("-V, --version"), std::string::npos) << r.output;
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
      {{"--\x9b" "2J"}, "unknown option '--\\2332J'"},
      {{"-\x07"}, "unknown option '-\\007'"},
      {{"\xc2\x9b" "1"}, "unexpected argument '\\302\\2331'"},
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

// The command line is answered before the program looks for room to start. The limit is
// first shown to be in force: the program alone refuses to start under it.
TEST(Arguments, AnsweredEvenWithoutRoomToStart) {
  auto limited = [](const std::string& args) {
    return RunCommand({"sh", "-c", "ulimit -v 6000 && exec " + ShellQuote(QS_BINARY) + args},
                      SEPARATE_ERROR);
  };
  CommandResult alone = limited("");
  if (alone.error != "quillermantascope: not enough memory to start\n") {
    GTEST_SKIP() << "the limit does not leave just room to start: " << alone.error;
  }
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

}  // namespace
}  // namespace qs::e2e
