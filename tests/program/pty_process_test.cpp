// The pseudo-terminal harness where the benchmarks lean on it: the program runs where it
// is told and on the CPU it is bound to, a terminal that knows no mode question answers
// the status report alone, and the output since the typing leaves out what came before.

#include "support/pty_process.h"

#include <gtest/gtest.h>

#include <string>

#include "support/cpu_pin.h"
#include "support/harness.h"

namespace qs::test {
namespace {

// A shell script in `dir`, run as the program.
std::filesystem::path Script(const TempDir& dir, const std::string& body) {
  dir.Write("program", "#!/bin/sh\n" + body);
  const std::filesystem::path path = dir.path() / "program";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
  return path;
}

TEST(PtyProcess, RunsInTheGivenDirectoryBoundToTheGivenCpu) {
  TempDir home;
  PtyOptions o;
  o.program = Script(home, "pwd\ngrep Cpus_allowed_list: /proc/self/status\n");
  o.dir = home.path();
  o.cpu = LastAllowedCpu();
  ASSERT_GE(o.cpu, 0);
  TempDir elsewhere;  // the test's own current directory
  PtyProcess p(o);
  ASSERT_TRUE(p.started()) << p.start_error();
  ASSERT_TRUE(p.Reap());
  const std::string& out = p.output();
  EXPECT_NE(out.find(std::filesystem::canonical(home.path()).string() + "\r\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Cpus_allowed_list:\t" + std::to_string(o.cpu) + "\r\n"), std::string::npos)
      << out;
}

TEST(PtyProcess, ATerminalThatKnowsNoModeQuestionAnswersTheStatusReportAlone) {
  const struct {
    bool reports_modes;
    const char* first_answer_bytes;  // as od -tx1 shows them
  } cases[] = {
      {true, "1b 5b 3f 32"},   // ESC [ ? 2: the report of mode 25 comes first
      {false, "1b 5b 30 6e"},  // ESC [ 0 n: the status report, nothing before it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reports_modes ? "reports modes" : "knows no mode question");
    TempDir dir;
    PtyOptions o;
    o.program = Script(dir,
                       "stty -icanon -echo min 1 time 0\n"
                       "printf '\\033[?25$p\\033[5n'\n"
                       "head -c 4 | od -An -tx1\n");
    o.answers = AnswerPolicy::OnTime();
    o.reports_modes = c.reports_modes;
    PtyProcess p(o);
    ASSERT_TRUE(p.started()) << p.start_error();
    EXPECT_TRUE(p.WaitFor(c.first_answer_bytes)) << p.output();
  }
}

TEST(PtyProcess, TheOutputSinceTheTypingLeavesOutWhatCameBefore) {
  TempDir dir;
  PtyOptions o;
  o.program = Script(dir, "printf 'before '\nread line\nprintf after\n");
  PtyProcess p(o);
  ASSERT_TRUE(p.started()) << p.start_error();
  ASSERT_TRUE(p.WaitFor("before"));
  p.Type("x\n");
  ASSERT_TRUE(p.WaitFor("after"));
  EXPECT_EQ(p.OutputSinceTyped().find("before"), std::string_view::npos) << p.OutputSinceTyped();
  EXPECT_LE(p.last_typed_at(), p.last_output_at());
}

}  // namespace
}  // namespace qs::test
