/*
 * Gives a test its own temporary folder, a log to put there and a tmux session that runs in it. A
 * test writes CALLERS, if it needs one, before Start(), then waits for screens and ends the
 * program through a quit helper, which also checks the exit status and the terminal.
 */
#include "e2e/e2e_test.h"

#include <signal.h>

#include <cstdlib>
#include <fstream>

#include "e2e/run_command.h"

namespace qs::e2e {

void E2eTest::SetUp() {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  std::string templ = (std::filesystem::temp_directory_path() / "qs-e2e-XXXXXX").string();
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  // Set only once the folder exists, so after a skip TearDown() finds it empty and removes
  // nothing.
  dir_ = templ;
}

void E2eTest::TearDown() {
  // The session goes before the folder it was started in.
  session_.reset();
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

void E2eTest::WriteCallers(const std::string& bytes) const {
  std::ofstream(dir_ / "CALLERS", std::ios::binary) << bytes;
}

void E2eTest::GenerateCallers(int count, int seed) const {
  CommandResult r = RunCommand({QS_MAKE_CALLERS, "-o", (dir_ / "CALLERS").string(), "--seed",
                                std::to_string(seed), std::to_string(count)});
  // A failure here ends only this helper; the calling test runs on, already marked as failed.
  ASSERT_EQ(r.status, 0) << r.output;
}

bool E2eTest::WriteSparseCallers(int64_t count,
                                 const std::vector<std::pair<int64_t, std::string>>& texts) const {
  std::error_code error;
  std::filesystem::path path = dir_ / "CALLERS";
  std::ofstream(path, std::ios::binary).close();
  // Growing the empty file fills it with NULs, 64 bytes a record: a count of 3 gives 192 bytes.
  std::filesystem::resize_file(path, static_cast<uintmax_t>(count) * 64, error);
  if (error) return false;
  // Opened for reading as well, since output alone would empty the file again.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  for (const auto& [n, text] : texts) {
    // Records count from 1, so record 3 starts at byte 128.
    file.seekp(static_cast<std::streamoff>((n - 1) * 64));
    file << Record(text);
  }
  return static_cast<bool>(file);
}

TmuxSession& E2eTest::Start(PaneOptions options) {
  // A second start destroys the session before it, and references to that one are then dead.
  session_ = std::make_unique<TmuxSession>(dir_, std::move(options));
  return *session_;
}

TmuxSession& E2eTest::StartShell() {
  PaneOptions options;
  options.interactive_shell = true;
  return Start(std::move(options));
}

void E2eTest::QuitWith(TmuxSession& s, std::string_view key) {
  s.SendKeys({key});
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.ExitStatus(), 0);
  EXPECT_TRUE(s.TerminalGivenBack());
}

void E2eTest::QuitInShellWith(TmuxSession& s, std::string_view key) {
  // Asked for before the key is sent, while the program still runs.
  pid_t pid = s.ProgramPid();
  s.SendKeys({key});
  // Signal 0 delivers nothing; the call fails once the process no longer exists, and one that has
  // ended but is not yet reaped still counts as existing.
  ASSERT_TRUE(s.WaitUntil("the program to end", [&] { return kill(pid, 0) != 0; }));
  s.RecordProgramEndInShell();
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.ExitStatus(), 0);
  EXPECT_TRUE(s.TerminalGivenBack());
}

testing::AssertionResult E2eTest::WaitForTitle(const TmuxSession& s) {
  return s.WaitFor("the title screen", [](const PaneScreen& screen) {
    // The size is tested first, so rows 15 and 25 are read only from a pane that has them.
    return screen.rows() >= 25 && screen.cols() >= 80 &&
           screen.RowText(15).find(" Esc =  quit") != std::string::npos &&
           screen.TextAt(25, 50, 30) == "For use with RBBS callers file";
  });
}

testing::AssertionResult E2eTest::WaitForPage(const TmuxSession& s, int top) {
  return s.WaitFor("a page of records " + std::to_string(top) + " down to " +
                       std::to_string(top - 22) + " on rows 1-23",
                   [top](const PaneScreen& screen) {
                     if (screen.rows() < 24) return false;
                     for (int row = 1; row <= 23; ++row) {
                       if (screen.RowNumber(row) != top - row + 1) return false;
                     }
                     return screen.RowTrimmed(24).empty();
                   });
}

}  // namespace qs::e2e
