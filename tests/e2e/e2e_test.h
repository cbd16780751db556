#pragma once
// The fixture of every end-to-end test: a fresh folder for the program to run in (with or
// without a CALLERS log) and the tmux session that runs it. Skips when tmux is missing.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/records.h"

namespace qs::e2e {

// Record(text) and Records(count, texts): record n holds "RECORD n", one row on the screen
// per record, so a page's rows tell its record numbers.
using test::Record;
using test::Records;

class E2eTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& dir() const { return dir_; }
  void WriteCallers(const std::string& bytes) const;
  // A realistic sample log from the project's generator.
  void GenerateCallers(int count, int seed = 1) const;
  // A sparse log of `count` records, all NULs but for `texts` written in place; false
  // when the file system refuses a file that large.
  bool WriteSparseCallers(int64_t count,
                          const std::vector<std::pair<int64_t, std::string>>& texts) const;

  // Starts the program (or the interactive shell) in dir().
  TmuxSession& Start(PaneOptions options = {});
  // Starts an interactive shell in dir(), for the program to be run as its job with
  // TmuxSession::StartProgramInShell().
  TmuxSession& StartShell();

  // Sends `key`, which ends the program: it must end with status 0 and give the terminal
  // back as it found it.
  static void QuitWith(TmuxSession& s, std::string_view key);
  // The same for the program run as a job of the interactive shell: once the program has
  // gone, the shell records its status and the modes after it.
  static void QuitInShellWith(TmuxSession& s, std::string_view key);

  // Waits for the title screen (either layout) with its menu drawn.
  static testing::AssertionResult WaitForTitle(const TmuxSession& s);
  // Waits for a whole browse page: rows 1-23 show records top, top - 1, ... (their
  // numbers), row 24 is empty.
  static testing::AssertionResult WaitForPage(const TmuxSession& s, int top);

 private:
  std::filesystem::path dir_;
  std::unique_ptr<TmuxSession> session_;
};

}  // namespace qs::e2e
