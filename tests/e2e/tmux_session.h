#pragma once
// The real program in a real terminal: a private tmux server (its own socket, no
// configuration file) with one detached pane of a given size, running the program under a
// small wrapper shell that records the terminal's modes (`stty -g`) before and after the
// run, the program's process id and its exit status. Keys go in by tmux key name or as raw
// bytes; the screen comes back as text or as cells with their colours; the terminal's own
// state (alternate screen, cursor, autowrap, bell) comes from tmux's formats.
//
// Every wait polls against a deadline and, when the deadline passes, fails with the last
// screen, so a failing test shows what the terminal showed.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pane_screen.h"

namespace qs::e2e {

using Duration = std::chrono::milliseconds;
// Long enough for a loaded CI machine, short enough that a hang fails the test quickly.
inline constexpr Duration WAIT = std::chrono::seconds(10);

struct PaneOptions {
  int cols = 80;
  int rows = 25;
  std::string term = "xterm-256color";  // TERM inside the pane, and tmux's default-terminal
  std::vector<std::string> env;         // NAME=VALUE added to the program's environment
  // Run an interactive bash (job control on) in the pane instead of the program; the test
  // starts the program with StartProgramInShell().
  bool interactive_shell = false;
};

// The options for a pane of the usual size with TERM `term` and `env` added.
PaneOptions WithTerm(std::string term, std::vector<std::string> env = {});

// The terminal's state as tmux holds it for the pane.
struct PaneState {
  bool alternate_on = false;
  bool cursor_visible = false;
  bool autowrap = false;
  bool bell = false;   // a bell has rung in the pane since it started
  int cursor_row = 0;  // 1-based
  int cursor_col = 0;
  std::string Describe() const;
};

class TmuxSession {
 public:
  // True when tmux can be run on this machine.
  static bool Available();

  // Starts the server and the pane in `dir` (which holds CALLERS or not).
  TmuxSession(const std::filesystem::path& dir, PaneOptions options = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // --- Keys ---
  // Keys by tmux name ("q", "Enter", "Escape", "PageDown", "Up", "C-c", ...).
  void SendKeys(std::initializer_list<std::string_view> names);
  void SendKeys(const std::vector<std::string>& names);  // in one go, as a burst of typing
  void SendText(std::string_view text);                  // typed literally
  void SendBytes(std::string_view bytes);  // the bytes exactly, as a terminal sends them
  void Resize(int cols, int rows);
  // Closes the pane: the terminal goes away under the program.
  void ClosePane();

  // --- The screen and the terminal's state ---
  PaneScreen Capture() const;
  // A capture taken once two captures in a row agree (the frame being drawn is complete).
  PaneScreen Settled() const;
  PaneState State() const;
  std::string Display(std::string_view format) const;

  // --- Waiting, each with a deadline ---
  testing::AssertionResult WaitFor(std::string_view what,
                                   const std::function<bool(const PaneScreen&)>& done,
                                   Duration timeout = WAIT) const;
  testing::AssertionResult WaitForText(std::string_view text, Duration timeout = WAIT) const;
  testing::AssertionResult WaitForRow(int row, std::string_view trimmed,
                                      Duration timeout = WAIT) const;
  testing::AssertionResult WaitUntil(std::string_view what, const std::function<bool()>& done,
                                     Duration timeout = WAIT) const;
  testing::AssertionResult WaitForExit(Duration timeout = WAIT) const;
  // The bells rung in the pane so far, and a wait for the count to reach `count`.
  int Bells() const;
  testing::AssertionResult WaitForBells(int count, Duration timeout = WAIT) const;

  // --- The program's process ---
  // Bytes typed into the pane that no one has read yet.
  int UnreadInput() const;
  // The program's process id (waits for it to start); -1 when it never started.
  pid_t ProgramPid() const;
  void Signal(int sig) const;
  // The exit status as the shell saw it (128 + n for death by signal n), once it ended.
  std::optional<int> ExitStatus() const;
  // The terminal as the program found it: `stty -g` the same before and after, the main
  // screen, the cursor shown, autowrap on, and default colours for what follows the run.
  testing::AssertionResult TerminalGivenBack() const;
  // The same without looking at the text printed after the run.
  testing::AssertionResult ModesGivenBack() const;

  // --- The interactive shell (PaneOptions::interactive_shell) ---
  void ShellLine(std::string_view line);
  // Records the modes, then runs the program in the foreground as a job of the shell.
  void StartProgramInShell();
  // Records the status of the job that just ended and the modes after it.
  void RecordProgramEndInShell();
  // `stty -g` run by the shell now, to compare with the modes found before the program.
  std::string ShellModesNow();

  // The path of a script of the session's state folder ("run-program", "after-program"),
  // quoted for the shell, for a shell line that runs the program its own way.
  std::string Script(const std::string& name) const { return QuotedState(name); }

  // A file of the session's state folder ("before", "after", "status", ...), or "".
  std::string ReadState(const std::string& name) const;

 private:
  std::vector<std::string> TmuxArgs(std::vector<std::string> args) const;
  std::string Tmux(std::vector<std::string> args) const;
  std::string StatePath(const std::string& name) const;
  std::string QuotedState(const std::string& name) const;  // quoted for a shell
  void WriteScripts(const std::filesystem::path& dir) const;
  testing::AssertionResult Failure(std::string_view what, Duration timeout) const;

  PaneOptions options_;
  std::string server_;
  std::filesystem::path state_dir_;
  int cols_, rows_;
  bool resized_ = false;
};

}  // namespace qs::e2e
