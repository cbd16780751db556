#pragma once
// The real program in a pseudo-terminal, for the tests and the whole-program benchmarks.
// The caller holds the terminal's side (the master): it reads everything the program
// writes, types bytes, sets the window size and can close the terminal under the program.
// The program runs in the current directory unless told another, in a session of its own,
// 80x25 unless asked otherwise, with TERM=xterm-256color and no colour overrides from the
// environment. /proc and the program's CPU clock tell what the running program costs; the
// times of its output and of the typing are taken as the bytes are read and written, so a
// stretch measured between them ends at the program's last byte, not after this side's
// own work on it.

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/process_probe.h"

namespace qs::test {

using Duration = std::chrono::steady_clock::duration;
using SteadyTime = std::chrono::steady_clock::time_point;
inline constexpr Duration WAIT = std::chrono::seconds(5);  // how long a wait lasts by default

// A program of the build (quillermantascope, for one): it sits one folder above the test
// executable. Empty when it is not there.
std::filesystem::path BuiltProgram(const std::string& name);

// How the program's session meets its terminal.
enum class Session {
  // The session leader, with the pty as its controlling terminal: a hangup sends it
  // SIGHUP (and SIGCONT).
  Leader,
  // The same, started with SIGHUP ignored (an ignored disposition survives exec).
  LeaderIgnoringHangup,
  // A session without a controlling terminal: a hangup is seen only as end of file, EIO
  // and POLLHUP on the terminal, and no signal comes with a resize unless sent.
  NoControllingTerminal,
};

// How the terminal answers the program's questions (the modes' states, DECRQM
// `CSI ? n $ p` and `CSI n $ p`, as a shell's terminal has them: 1049, insert mode (4),
// origin mode (6) and left/right margins (69) reset, synchronized output (2026) as
// PtyOptions says, every other set, unless PtyOptions says the terminal knows no mode
// question; the status report, `CSI 5 n`). Answers are given while the calls below read,
// also after the program has ended.
struct AnswerPolicy {
  enum class Kind : uint8_t {
    Never,              // answers nothing
    OnTime,             // as soon as it reads the question
    Late,               // `by` after it reads the question, as over a delayed link
    SplitAfterEsc,      // the ESC at once, the rest `by` later, as through a relay
    StopsAfterStartUp,  // on time up to the first status report, then never again
  };
  Kind kind = Kind::Never;
  Duration by{};

  static AnswerPolicy Never() { return {}; }
  static AnswerPolicy OnTime() { return {Kind::OnTime, {}}; }
  static AnswerPolicy Late(Duration by) { return {Kind::Late, by}; }
  static AnswerPolicy SplitAfterEsc(Duration gap) { return {Kind::SplitAfterEsc, gap}; }
  static AnswerPolicy StopsAfterStartUp() { return {Kind::StopsAfterStartUp, {}}; }
};

struct PtyOptions {
  int cols = 80;
  int rows = 25;
  Session session = Session::Leader;
  bool as_nobody = false;  // run as user and group 65534 (for a root test run)
  // The test keeps a descriptor of the program's own open of its terminal (the file
  // description its standard input, output and error share): see SharedFlags().
  bool share_program_side = false;
  AnswerPolicy answers;
  // The terminal reads the program's output no faster than a line of this many bytes a
  // second carries it (0: as fast as it comes); answers go back at once.
  double line_rate = 0;
  // The same as answers = AnswerPolicy::Late(*answer_after), when given.
  std::optional<Duration> answer_after;
  bool synchronized_output = false;  // 2026 reported reset (settable); false: unknown
  // While a synchronized update is open (2026 set by the program), answers wait for its
  // end, as kitty holds them.
  bool holds_answers_in_updates = false;
  // False: mode questions go unanswered, as by a terminal that knows none (the status
  // report is still answered).
  bool reports_modes = true;
  std::string term = "xterm-256color";
  std::vector<std::string> extra_env;  // NAME=value entries added to the environment
  std::filesystem::path program;       // empty: the built quillermantascope
  std::filesystem::path dir;           // where the program runs; empty: the current directory
  int cpu = -1;                        // the one CPU the program may run on; -1: any
};

// What /proc tells of the program, running or ended but not yet reaped.
struct ProcCounters {
  uint64_t cpu_ns = 0;       // time on a CPU, all threads (schedstat)
  uint64_t write_calls = 0;  // write system calls made, failed ones included (io: syscw)
  uint64_t written = 0;      // bytes those calls wrote (io: wchar)
  uint64_t read = 0;         // bytes read by read system calls (io: rchar)
  long peak_kib = 0;         // peak resident memory (status: VmHWM)
};

struct ProcessEnd {
  int status = 0;  // as wait4 gives it
  rusage usage{};
  std::chrono::nanoseconds Cpu() const;
  std::string Describe() const;  // "exit status 0", "killed by signal 1"
};

class PtyProcess {
 public:
  explicit PtyProcess(PtyOptions options = {});
  // Kills the program if it still runs, and reaps it.
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  const std::string& start_error() const { return start_error_; }

  // Every byte the program has written so far (as far as the calls below have read).
  const std::string& output() const { return output_; }
  // What the program has written since the last Type() (or since its start).
  std::string_view OutputSinceTyped() const {
    return std::string_view(output_).substr(output_at_typed_);
  }
  // When the program was started, when the last of its output was read, and when the last
  // Type() had written its bytes.
  SteadyTime started_at() const { return started_at_; }
  SteadyTime last_output_at() const { return last_output_at_; }
  SteadyTime last_typed_at() const { return last_typed_at_; }
  // Reads until `needle` shows in the output at or after `from`; false after `timeout`.
  bool WaitFor(std::string_view needle, size_t from = 0, Duration timeout = WAIT);
  // Reads until `done()` holds; false after `timeout`.
  bool WaitUntil(const std::function<bool()>& done, Duration timeout = WAIT);
  // Reads until nothing has arrived for `quiet` (at most `timeout` in all).
  void Settle(Duration quiet = std::chrono::milliseconds(150), Duration timeout = WAIT);
  // Reads what is waiting without waiting for more.
  void Drain();

  // Types `bytes` as one write() where the terminal takes them, reading output meanwhile.
  // Behind an answer split after its ESC, they come after its rest, as on one line.
  void Type(std::string_view bytes);
  // Sets the window size; sends SIGWINCH itself where the kernel does not.
  void Resize(int cols, int rows);
  void Signal(int sig);
  // Closes the terminal's side: the program's terminal hangs up.
  void CloseTerminal();
  // Gives every answer still owed once it is due, reading output meanwhile.
  void GiveOwedAnswers();
  // Answers that had to wait for a synchronized update's end (holds_answers_in_updates),
  // and those still waiting.
  size_t answers_held() const { return answers_held_; }
  size_t answers_waiting_for_update() const { return held_.size(); }

  // The terminal's modes (termios) as they stand; nothing once the terminal is closed.
  std::optional<termios> Modes() const;
  // Takes what waits in the terminal's input queue, unread by the program: what a shell
  // would read next (whole or partial lines alike). Call it once the program has ended.
  std::string TakeUnreadInput();
  // The file status flags (O_NONBLOCK and the like) of the program's standard input and
  // output, as they stand, also after the program has ended; nothing without
  // share_program_side.
  std::optional<int> SharedFlags() const;
  // The same flags as they were before the program started (it may change them at once).
  std::optional<int> SharedFlagsAtStart() const { return shared_flags_at_start_; }

  // /proc counters of the program (before it is reaped).
  ProcCounters Counters() const;
  // The program's CPU clock, state and peak memory (once started, before it is reaped).
  const ProcessProbe& probe() const { return *probe_; }
  // Waits until the program has ended, leaving it unreaped so that Counters() still
  // reads it; keeps reading output while the terminal is open, and has read everything the
  // program wrote once it returns true. False after `timeout`.
  bool WaitEnded(Duration timeout = WAIT);
  // The same, reading nothing meanwhile (a terminal that has stopped reading).
  bool WaitEndedUnread(Duration timeout = WAIT);
  // Reaps the ended program (waiting for it up to `timeout`); nothing when it still runs.
  std::optional<ProcessEnd> Reap(Duration timeout = WAIT);

 private:
  bool ReadSome(int timeout_ms);
  bool AwaitEnd(Duration timeout, bool reading);
  void ScheduleAnswers();  // to the questions in the output not yet looked at
  void GiveDueAnswers();

  struct OwedAnswer {
    std::chrono::steady_clock::time_point due;
    std::string bytes;
    bool tail = false;  // the rest of an answer whose ESC has gone
  };
  std::vector<OwedAnswer> owed_;
  std::vector<OwedAnswer> held_;  // until the synchronized update ends
  bool in_update_ = false;        // the program's output has opened one
  size_t answers_held_ = 0;
  size_t questions_seen_to_ = 0;  // the output up to here was looked at for questions
  bool status_answered_ = false;  // a status report was answered
  // With a line rate: the bytes the line may carry now, and when that was counted.
  double line_budget_ = 0;
  std::chrono::steady_clock::time_point line_counted_at_{};
  size_t LineAllows();  // how many bytes the next read may take

  PtyOptions options_;
  std::string slave_name_;
  int master_ = -1;
  int shared_ = -1;  // the program's side, with share_program_side
  std::optional<int> shared_flags_at_start_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string start_error_;
  std::string output_;
  size_t output_at_typed_ = 0;  // the output's size when the last Type() began
  SteadyTime started_at_{}, last_output_at_{}, last_typed_at_{};
  std::optional<ProcessProbe> probe_;
};

}  // namespace qs::test
