// The program started without a terminal, and its command-line arguments.

#include <gtest/gtest.h>

#include <string>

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

TEST(Arguments, HelpVersionAndUnknownArguments) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string starts_with;
  } cases[] = {
      {{"--help"}, 0, "Usage: quillermantascope"},
      {{"-h"}, 0, "Usage: quillermantascope"},
      {{"--version"}, 0, "Quillermantascope Ver 1.6\n"},
      {{"--frobnicate"}, 2, "quillermantascope: unknown argument '--frobnicate'\nUsage:"},
      {{"--help", "extra"}, 2, "quillermantascope: unexpected argument 'extra'\nUsage:"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {QS_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CommandResult r = RunCommand(argv);
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.output.starts_with(c.starts_with)) << r.output;
    EXPECT_EQ(r.output.find('\x1b'), std::string::npos);
  }
}

}  // namespace
}  // namespace qs::e2e
