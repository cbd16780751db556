/*
 * Runs the tested program inside a private tmux server and watches it from outside through tmux
 * commands and small files in a temporary state folder. The constructor makes that folder, writes
 * shell scripts into it and starts one pane, whose scripts record the modes, the process id and
 * the exit status as files. Keys go in through tmux's send-keys, and the waits poll either a fresh
 * screen capture or those files until a condition holds or a deadline passes. An absent or empty
 * state file means "not yet", so the order in which the scripts write them matters. In interactive
 * mode the test itself must type the lines that start the program and record its end.
 */
#include "e2e/tmux_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/run_command.h"

namespace qs::e2e {

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Settled() sleeps two of these between captures, the waits one between checks.
constexpr Duration POLL = 20ms;
// The wrapper shell lingers this long after the program so the screen can still be read;
// it ends by itself should a test die without killing its server.
constexpr int LINGER_SECONDS = 120;

// A file that does not exist gives "", the same as an empty one; the waits rely on this to keep
// polling without an error.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is closed at the end of its statement, so the script is complete on disk
// before it is made executable.
void WriteScript(const std::filesystem::path& path, std::initializer_list<std::string> lines) {
  std::string text = "#!/bin/sh\n";
  for (const auto& line : lines) text += line + "\n";
  std::ofstream(path, std::ios::binary) << text;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Two digits and a space for each byte: ESC followed by "[" becomes "1b 5b ". The loop takes the
// bytes as unsigned, since a negative char would index outside DIGITS.
std::string Hex(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += DIGITS[b >> 4];
    hex += DIGITS[b & 15];
    hex += ' ';
  }
  return hex;
}

// The scripts start from an empty environment (env -i), so PATH has to be passed on by hand; unset
// and empty both get the fallback.
std::string PathVariable() {
  const char* path = std::getenv("PATH");
  return path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
}

// " LOCPATH=..." where the test run names its own compiled locales (a build for a machine
// of the other byte order, run under emulation, reads only locales compiled for it).
std::string LocaleFolderVariable() {
  // With no folder named, the variable is left out altogether instead of being set to an empty
  // value.
  const char* folder = std::getenv("LOCPATH");
  return folder != nullptr && *folder != '\0' ? " LOCPATH=" + ShellQuote(folder) : "";
}

// The process id separates test processes running side by side, the counter separates sessions
// within one process: "qs-e2e-4321-0", then "qs-e2e-4321-1".
std::string UniqueServerName() {
  static std::atomic<int> counter{0};
  return "qs-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

PaneOptions WithTerm(std::string term, std::vector<std::string> env) {
  PaneOptions options;
  options.term = std::move(term);
  options.env = std::move(env);
  return options;
}

std::string PaneState::Describe() const {
  return "alternate_on=" + std::to_string(alternate_on) +
         " cursor_visible=" + std::to_string(cursor_visible) +
         " autowrap=" + std::to_string(autowrap) + " bell=" + std::to_string(bell) +
         " cursor=" + std::to_string(cursor_row) + "," + std::to_string(cursor_col);
}

bool TmuxSession::Available() {
  // tmux is run once per process, on the first call; later calls return the kept answer.
  static const bool available = RunCommand({"tmux", "-V"}).status == 0;
  return available;
}

// The sizes are read from options_, not from the parameter, which has been moved from by then;
// this needs options_ to stay declared before cols_ and rows_.
TmuxSession::TmuxSession(const std::filesystem::path& dir, PaneOptions options)
    : options_(std::move(options)),
      server_(UniqueServerName()),
      cols_(options_.cols),
      rows_(options_.rows) {
  // mkdtemp writes the unique name over the X's in place, so it needs a writable string of our
  // own.
  std::string templ = (std::filesystem::temp_directory_path() / "qs-e2e-state-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("cannot make a state folder");
  state_dir_ = templ;
  WriteScripts(dir);

  std::string command;
  if (options_.interactive_shell) {
    // exec leaves bash as the pane's own process. The fixed prompt and the skipped startup files
    // give tests a known "$" to wait for, whatever the user's bash settings are.
    command = "exec env -i PATH=" + ShellQuote(PathVariable()) +
              " HOME=" + ShellQuote(state_dir_.string()) + " HISTFILE=/dev/null LANG=C.UTF-8" +
              LocaleFolderVariable() + " TERM=" + ShellQuote(options_.term) +
              " PS1='$ ' bash --norc --noprofile -i";
  } else {
    command = "exec sh " + QuotedState("wrapper");
  }
  // All commands go to tmux in one call, with ";" as an argument of its own between them, so the
  // options and the bell hook are in place before new-session creates the pane.
  std::vector<std::string> args = {"start-server"};
  auto then = [&args](std::initializer_list<std::string> next) {
    args.push_back(";");
    args.insert(args.end(), next);
  };
  // Set before the pane starts, so that the pane's own TERM is the tested one too (the
  // program's environment sets it again).
  then({"set", "-g", "default-terminal", options_.term});
  // Each bell the pane rings adds a line to the state file "bells" (bells rung in the
  // same instant count once).
  then({"set-hook", "-g", "alert-bell", "run-shell \"echo >> " + QuotedState("bells") + "\""});
  then({"new-session", "-d", "-s", "qs", "-x", std::to_string(cols_), "-y", std::to_string(rows_),
        "-c", dir.string(), command});
  // These commands print nothing when they succeed, so any output counts as a failure. It does not
  // throw: the test goes on and its first wait shows the screen.
  std::string out = Tmux(args);
  if (!out.empty()) ADD_FAILURE() << "tmux new-session: " << out;
}

// The process id must be read before the state folder is removed.
TmuxSession::~TmuxSession() {
  std::string pid_text = ReadState("pid");
  Tmux({"kill-server"});
  // A program stopped by the test does not see the hangup; end it by its own id.
  if (pid_t pid = static_cast<pid_t>(std::atoi(pid_text.c_str())); pid > 0) {
    // Signal 0 only asks whether the process exists. Once a status is recorded the program has
    // ended and its id may belong to another process, so nothing is sent.
    if (kill(pid, 0) == 0 && !ExitStatus()) {
      kill(pid, SIGCONT);
      kill(pid, SIGKILL);
    }
  }
  // The overload with an error code reports trouble without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(state_dir_, ignored);
}

// The wrapper runs run-program and hands its $? to after-program; an interactive shell calls the
// same two scripts from typed lines. state_dir_ and options_ must be set before this runs.
void TmuxSession::WriteScripts(const std::filesystem::path& dir) const {
  // run-program: writes its own process id, then becomes the program, in a controlled
  // environment (nothing of the test's TERM, COLORTERM or NO_COLOR leaks in).
  std::string env = "PATH=" + ShellQuote(PathVariable()) +
                    " HOME=" + ShellQuote(state_dir_.string()) + " LANG=C.UTF-8" +
                    LocaleFolderVariable() + " TERM=" + ShellQuote(options_.term);
  // These come after TERM and the rest, and env lets the later of two settings win, so a test can
  // override any of them.
  for (const auto& e : options_.env) env += " " + ShellQuote(e);
  auto q = [this](const std::string& name) { return QuotedState(name); };
  // Both exec steps keep the process id, so the $$ written to "pid" is the id of the program
  // itself. If the folder cannot be entered, the script ends with 126 and writes no id.
  WriteScript(state_dir_ / "run-program",
              {"cd " + ShellQuote(dir.string()) + " || exit 126",
               "ulimit -c 0",  // a crash signal leaves no core file behind
               "echo $$ > " + q("pid"), "exec env -i " + env + " " + ShellQuote(QS_BINARY)});
  // after-program STATUS: the modes after the run, then the status (written last, so
  // that once it is there everything is), then a line in the terminal's own colours.
  WriteScript(state_dir_ / "after-program",
              {"stty -g > " + q("after"), "echo \"$1\" > " + q("status.tmp"),
               "mv " + q("status.tmp") + " " + q("status"), "printf '[exit %s]\\n' \"$1\""});
  // wrapper: the pane's command; its first line marks the main screen from before the run.
  WriteScript(state_dir_ / "wrapper",
              {"stty -g > " + q("before"), "echo '[start]'", q("run-program"),
               q("after-program") + " $?", "exec sleep " + std::to_string(LINGER_SECONDS)});
}

std::vector<std::string> TmuxSession::TmuxArgs(std::vector<std::string> args) const {
  std::vector<std::string> all = {"tmux", "-u", "-L", server_, "-f", "/dev/null"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

// Only the output comes back, not tmux's exit status; a caller that must know a command took
// effect waits for its result on the screen or in a state file.
std::string TmuxSession::Tmux(std::vector<std::string> args) const {
  return RunCommand(TmuxArgs(std::move(args))).output;
}

std::string TmuxSession::StatePath(const std::string& name) const {
  return (state_dir_ / name).string();
}

std::string TmuxSession::QuotedState(const std::string& name) const {
  return ShellQuote(StatePath(name));
}

std::string TmuxSession::ReadState(const std::string& name) const {
  return ReadFile(state_dir_ / name);
}

// --- Keys ---

void TmuxSession::SendKeys(std::initializer_list<std::string_view> names) {
  std::vector<std::string> args = {"send-keys", "-t", "qs"};
  for (auto n : names) args.emplace_back(n);
  Tmux(args);
}

void TmuxSession::SendKeys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"send-keys", "-t", "qs"};
  args.insert(args.end(), names.begin(), names.end());
  Tmux(args);
}

void TmuxSession::SendText(std::string_view text) {
  // With -l tmux looks up no key names: "Enter" is typed as five letters.
  Tmux({"send-keys", "-t", "qs", "-l", std::string(text)});
}

// The bytes travel as hex digits, which lets through control bytes that would otherwise be read as
// key names or could not stand in an argument at all, such as NUL.
void TmuxSession::SendBytes(std::string_view bytes) {
  std::vector<std::string> args = {"send-keys", "-t", "qs", "-H"};
  std::istringstream hex(Hex(bytes));
  for (std::string byte; hex >> byte;) args.push_back(byte);
  Tmux(args);
}

// The stored size must follow the pane, because Capture() parses by it. resized_ stays set for the
// rest of the session and relaxes the main-screen check in TerminalGivenBack().
void TmuxSession::Resize(int cols, int rows) {
  Tmux({"resize-window", "-t", "qs", "-x", std::to_string(cols), "-y", std::to_string(rows)});
  cols_ = cols;
  rows_ = rows;
  resized_ = true;
}

void TmuxSession::ClosePane() {
  Tmux({"kill-pane", "-t", "qs"});
}

// --- The screen ---

PaneScreen TmuxSession::Capture() const {
  // -e keeps the colour sequences and -N the trailing blanks, which matter where a blank has a
  // background colour.
  return PaneScreen::Parse(Tmux({"capture-pane", "-p", "-e", "-N", "-t", "qs"}), cols_, rows_);
}

// Captures are compared 40 ms apart. A screen that never comes to rest is not a failure here: past
// the deadline the latest capture is returned as it is.
PaneScreen TmuxSession::Settled() const {
  auto deadline = SteadyClock::now() + WAIT;
  PaneScreen last = Capture();
  for (;;) {
    std::this_thread::sleep_for(2 * POLL);
    PaneScreen now = Capture();
    if (now.RowsEqual(last, 1, now.rows()) || SteadyClock::now() > deadline) return now;
    last = now;
  }
}

std::string TmuxSession::Display(std::string_view format) const {
  std::string out = Tmux({"display-message", "-p", "-t", "qs", std::string(format)});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The values are read in the order the format names them, so both lists must change together. tmux
// counts the cursor from 0, so its 0,0 becomes 1,1. If tmux prints nothing, every flag is false
// and the cursor is 1,1.
PaneState TmuxSession::State() const {
  std::istringstream in(
      Display("#{alternate_on} #{cursor_flag} #{wrap_flag} #{window_bell_flag} #{cursor_y} "
              "#{cursor_x}"));
  PaneState s;
  int alt = 0, cursor = 0, wrap = 0, bell = 0;
  in >> alt >> cursor >> wrap >> bell >> s.cursor_row >> s.cursor_col;
  s.alternate_on = alt != 0;
  s.cursor_visible = cursor != 0;
  s.autowrap = wrap != 0;
  s.bell = bell != 0;
  ++s.cursor_row;
  ++s.cursor_col;
  return s;
}

// --- Waiting ---

testing::AssertionResult TmuxSession::Failure(std::string_view what, Duration timeout) const {
  // State, status and screen are fetched anew here, so they may be slightly later than the check
  // that failed. Status -1 stands for "not ended yet".
  return testing::AssertionFailure()
         << "waited " << timeout.count() << " ms for " << what << "\nthe terminal ("
         << State().Describe() << ", status " << (ExitStatus() ? *ExitStatus() : -1) << ") shows:\n"
         << Capture().Dump();
}

testing::AssertionResult TmuxSession::WaitFor(std::string_view what,
                                              const std::function<bool(const PaneScreen&)>& done,
                                              Duration timeout) const {
  auto deadline = SteadyClock::now() + timeout;
  for (;;) {
    // The condition is tested before the deadline, so it is tried at least once even with a zero
    // timeout, and a success found late still counts.
    if (done(Capture())) return testing::AssertionSuccess();
    if (SteadyClock::now() > deadline) return Failure(what, timeout);
    std::this_thread::sleep_for(POLL);
  }
}

testing::AssertionResult TmuxSession::WaitForText(std::string_view text, Duration timeout) const {
  return WaitFor(
      "\"" + std::string(text) + "\" on the screen",
      [&](const PaneScreen& s) {
        // Rows are searched one at a time, so text that wraps onto the next row is not found.
        for (int row = 1; row <= s.rows(); ++row) {
          if (s.RowText(row).find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

testing::AssertionResult TmuxSession::WaitForRow(int row, std::string_view trimmed,
                                                 Duration timeout) const {
  return WaitFor(
      "row " + std::to_string(row) + " to read \"" + std::string(trimmed) + "\"",
      [&](const PaneScreen& s) { return row <= s.rows() && s.RowTrimmed(row) == trimmed; },
      timeout);
}

// The same loop as WaitFor() without a capture on each round, for conditions that come from the
// state files.
testing::AssertionResult TmuxSession::WaitUntil(std::string_view what,
                                                const std::function<bool()>& done,
                                                Duration timeout) const {
  auto deadline = SteadyClock::now() + timeout;
  for (;;) {
    if (done()) return testing::AssertionSuccess();
    if (SteadyClock::now() > deadline) return Failure(what, timeout);
    std::this_thread::sleep_for(POLL);
  }
}

// The status is written after the modes, so success here means "after" can be read too. In an
// interactive shell it needs RecordProgramEndInShell() first.
testing::AssertionResult TmuxSession::WaitForExit(Duration timeout) const {
  return WaitUntil(
      "the program to end", [&] { return ExitStatus().has_value(); }, timeout);
}

// --- The program ---

pid_t TmuxSession::ProgramPid() const {
  pid_t pid = -1;
  WaitUntil("the program to start", [&] {
    // A missing file, or one the shell has opened but not yet written, reads as 0, so the wait
    // goes on.
    pid = static_cast<pid_t>(std::atoi(ReadState("pid").c_str()));
    return pid > 0;
  });
  return pid > 0 ? pid : -1;
}

void TmuxSession::Signal(int sig) const {
  pid_t pid = ProgramPid();
  // The check matters beyond a missing program: kill() takes 0 or a negative id as a group of
  // processes, and -1 as every process it may signal.
  ASSERT_GT(pid, 0) << "the program's process id is not known";
  ASSERT_EQ(kill(pid, sig), 0) << "kill " << pid;
}

int TmuxSession::UnreadInput() const {
  // O_NOCTTY keeps the pane's terminal from becoming the test process's controlling terminal.
  // Asking for the count reads nothing, so the program's input is left in place.
  int fd = open(Display("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int waiting = -1;
  if (ioctl(fd, FIONREAD, &waiting) != 0) waiting = -1;
  close(fd);
  return waiting;
}

// The hook appends one newline per alert; before the first bell there is no file and the count is
// 0.
int TmuxSession::Bells() const {
  std::string lines = ReadState("bells");
  return static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
}

// The count runs from the start of the session, so a test waiting for a second bell asks for 2.
// More bells than asked for also pass.
testing::AssertionResult TmuxSession::WaitForBells(int count, Duration timeout) const {
  return WaitUntil(
      "bell number " + std::to_string(count), [&] { return Bells() >= count; }, timeout);
}

// The file is moved into place complete, so a status of 0 is never confused with one still being
// written.
std::optional<int> TmuxSession::ExitStatus() const {
  std::string text = ReadState("status");
  if (text.empty()) return std::nullopt;
  return std::atoi(text.c_str());
}

// The `stty -g` texts cover the terminal driver's settings; tmux's flags cover what escape
// sequences changed, which stty cannot see.
testing::AssertionResult TmuxSession::ModesGivenBack() const {
  std::string before = ReadState("before"), after = ReadState("after");
  if (before.empty() || after.empty()) {
    return testing::AssertionFailure() << "the modes before and after the run were not recorded";
  }
  if (before != after) {
    return testing::AssertionFailure()
           << "stty -g differs\n before: " << before << " after:  " << after;
  }
  PaneState state = State();
  if (state.alternate_on || !state.cursor_visible || !state.autowrap) {
    return testing::AssertionFailure() << "terminal state after the run: " << state.Describe();
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult TmuxSession::TerminalGivenBack() const {
  if (auto modes = ModesGivenBack(); !modes) return modes;
  // What is printed after the run, "[exit N]", must come out in the default colours.
  if (!WaitForText("[exit ", 2s)) {
    return testing::AssertionFailure() << "the line after the run never appeared:\n"
                                       << Capture().Dump();
  }
  PaneScreen s = Capture();
  // The main screen as it was: the wrapper's line from before the run is still there.
  // (Not after a resize: tmux 3.3 can lose main-screen text of a pane resized while the
  // alternate screen is on, and even crash on some bytes that follow, with no program in
  // the pane at all.)
  if (!options_.interactive_shell && !resized_ && s.RowTrimmed(1) != "[start]") {
    return testing::AssertionFailure() << "the main screen was not given back as it was:\n"
                                       << s.Dump();
  }
  for (int row = 1; row <= s.rows(); ++row) {
    // Six cells from col must fit in the row: with 80 columns the last start is 75, covering 75 to
    // 80.
    for (int col = 1; col + 5 <= s.cols(); ++col) {
      if (s.TextAt(row, col, 6) != "[exit ") continue;
      // The colours are taken from the "e" just after the bracket, at every place the text occurs.
      const PaneCell& cell = s.At(row, col + 1);
      if (!(cell.fg == Colour{}) || !(cell.bg == Colour{}) || cell.bold || cell.reverse) {
        return testing::AssertionFailure() << "the colours were not reset: text after the run has"
                                           << " fg " << cell.fg.value << " bg " << cell.bg.value
                                           << " bold " << cell.bold << " reverse " << cell.reverse;
      }
    }
  }
  return testing::AssertionSuccess();
}

// --- The interactive shell ---

void TmuxSession::ShellLine(std::string_view line) {
  // Two calls are needed, since the text goes in literally and Enter only works as a key name.
  SendText(line);
  SendKeys({"Enter"});
}

// Returns as soon as the line is typed; the modes are saved first because the program changes them
// once it runs.
void TmuxSession::StartProgramInShell() {
  ShellLine("stty -g > " + QuotedState("before") + "; " + QuotedState("run-program"));
}

// Must be the first line typed after the job ends, because any command in between would replace
// $?.
void TmuxSession::RecordProgramEndInShell() {
  ShellLine(QuotedState("after-program") + " $?");
}

std::string TmuxSession::ShellModesNow() {
  // The old answer is removed first, or a second call would return it at once. The new one is
  // written aside and moved, so the wait cannot see half of it; if it never comes, the result is
  // "".
  std::filesystem::remove(state_dir_ / "now");
  ShellLine("stty -g > " + QuotedState("now.tmp") + "; mv " + QuotedState("now.tmp") + " " +
            QuotedState("now"));
  WaitUntil("the shell to record its modes", [&] { return !ReadState("now").empty(); });
  return ReadState("now");
}

}  // namespace qs::e2e
