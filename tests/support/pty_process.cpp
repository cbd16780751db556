/*
 * Starts a program on a new pseudo-terminal and plays the terminal's part from the master side.
 * The waits that read come down to ReadSome, which sends the answers now due, appends what it
 * reads to output_, has ScheduleAnswers look through the new bytes for questions, and sends again;
 * there is no thread, so answers move only while a call reads or types. A failed start leaves its
 * reason in start_error_ and pid_ at -1. The end is taken in two steps: AwaitEnd sees it without
 * reaping, so that Counters still works, and Reap then collects the status and closes that window.
 */
#include "support/pty_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/cpu_pin.h"

extern char** environ;

namespace qs::test {

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr uid_t NOBODY = 65534;
constexpr const char* STATUS_ANSWER = "\x1b[0n";

// The environment the program gets: this one, with the terminal type fixed and nothing
// that would change its colours or its idea of the window.
std::vector<std::string> ProgramEnvironment(const std::string& term,
                                            const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry = *e;
    std::string_view name = entry.substr(0, entry.find('='));
    if (name == "TERM" || name == "COLORTERM" || name == "NO_COLOR" || name == "LINES" ||
        name == "COLUMNS" || name == "TMUX") {
      continue;
    }
    // A variable the test sets replaces this one's value.
    if (std::any_of(extra.begin(), extra.end(), [&](const std::string& e) {
          return std::string_view(e).substr(0, e.find('=')) == name;
        })) {
      continue;
    }
    env.emplace_back(entry);
  }
  env.push_back("TERM=" + term);
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Gives the number behind `key` on the first line that starts with it, or 0 when the file or the
// line is not there: "wchar: 42" with the key "wchar:" gives 42, as strtoull skips the blank.
uint64_t ProcField(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::strtoull(line.c_str() + key.size(), nullptr, 10);
  }
  return 0;
}

// The answer a terminal gives to the question at the start of `s` ("" for none), and the
// question's length; 0 when `s` may hold only its beginning.
size_t Question(std::string_view s, const PtyOptions& terminal, std::string& answer) {
  answer.clear();
  // s[0] is the ESC. A length of 1 steps over it alone, so that the search goes on with the very
  // next byte; an ESC with nothing behind it falls through to 0 and waits.
  if (s.size() >= 2 && s[1] != '[') return 1;
  if (s.size() < 3) return 0;
  if (s[2] == '5') {
    if (s.size() < 4) return 0;
    if (s[3] != 'n') return 3;
    answer = STATUS_ANSWER;
    return 4;
  }
  const size_t first = s[2] == '?' ? 3 : 2;  // a DEC private mode, or an ANSI mode
  size_t i = first;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  // Two more bytes must follow the digits before "$p" can be ruled in or out. A plain ESC[1m at
  // the very end of the output therefore also waits here until another byte comes.
  if (i + 2 > s.size()) return 0;
  if (i == first || s.substr(i, 2) != "$p") return 2;
  if (!terminal.reports_modes) return i + 2;
  // For ESC[?25$p the digits end at 5, the mode is "?25", the answer ESC[?25;1$y and the length 7.
  const std::string mode(s.substr(2, i - 2));
  // In the answer 1 means set, 2 reset and 0 a mode the terminal does not recognize.
  const bool reset = mode == "?1049" || mode == "4" || mode == "?6" || mode == "?69";
  const char* state = reset ? ";2$y" : ";1$y";
  if (mode == "?2026") state = terminal.synchronized_output ? ";2$y" : ";0$y";
  answer = "\x1b[" + mode + state;
  return i + 2;
}

}  // namespace

std::filesystem::path BuiltProgram(const std::string& name) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // Two parents up from the running executable: /build/tests/unit gives /build/NAME, whatever the
  // current directory is.
  std::filesystem::path program = self.parent_path().parent_path() / name;
  return std::filesystem::exists(program, ec) ? program : std::filesystem::path{};
}

std::chrono::nanoseconds ProcessEnd::Cpu() const {
  auto ns = [](const timeval& tv) {
    return std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec);
  };
  return ns(usage.ru_utime) + ns(usage.ru_stime);
}

std::string ProcessEnd::Describe() const {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

PtyProcess::PtyProcess(PtyOptions options) : options_(std::move(options)) {
  // When given, answer_after overrides whatever `answers` holds.
  if (options_.answer_after) options_.answers = AnswerPolicy::Late(*options_.answer_after);
  std::filesystem::path program =
      options_.program.empty() ? BuiltProgram("quillermantascope") : options_.program;
  if (program.empty()) {
    start_error_ = "the built program is not next to the test executable's folder";
    return;
  }
  // O_CLOEXEC keeps the master out of the program. If the program held a copy, CloseTerminal would
  // not hang up its terminal.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    start_error_ = std::string("no pseudo-terminal: ") + std::strerror(errno);
    return;
  }
  slave_name_ = ptsname(master_);
  const std::string& slave_name = slave_name_;
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(options_.cols);
  ws.ws_row = static_cast<unsigned short>(options_.rows);
  // Set before the fork, so the program finds the right size at its first look.
  ioctl(master_, TIOCSWINSZ, &ws);
  // ReadSome and Type both loop until EAGAIN, so a blocking master would hang them.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (options_.share_program_side) {
    // Opened before the fork so that the child inherits this very file description. Status flags
    // belong to the description, which is why SharedFlags can see what the program changes.
    shared_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (shared_ < 0) {
      start_error_ = std::string("cannot open the program's side: ") + std::strerror(errno);
      return;
    }
  }
  shared_flags_at_start_ = SharedFlags();

  // Everything the child needs is made before the fork.
  const std::string path = program.string();
  const std::string workdir = options_.dir.string();
  std::vector<std::string> env = ProgramEnvironment(options_.term, options_.extra_env);
  // These pointers lead into the strings of env, which must not change between here and execve.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  int report[2];  // the child's errno when it cannot start the program
  // Close-on-exec makes the pipe tell the outcome: a successful execve closes the child's end and
  // the parent reads end of file, while a failure sends errno first.
  if (pipe2(report, O_CLOEXEC) != 0) {
    start_error_ = "no pipe";
    return;
  }

  started_at_ = last_output_at_ = last_typed_at_ = SteadyClock::now();
  pid_ = fork();
  if (pid_ == 0) {
    close(report[0]);
    auto fail = [&] {
      int err = errno;
      [[maybe_unused]] ssize_t n = write(report[1], &err, sizeof err);
      // Not exit(), which would run the handlers and flush the stdio buffers copied from the test
      // process.
      _exit(127);
    };
    // Must come before TIOCSCTTY, as only a session leader without a controlling terminal can take
    // one. The open below has O_NOCTTY, so the terminal becomes the controlling one by that ioctl
    // alone.
    if (setsid() < 0) fail();
    int slave = shared_ >= 0 ? shared_ : open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) fail();
    if (options_.session != Session::NoControllingTerminal && ioctl(slave, TIOCSCTTY, 0) != 0) {
      fail();
    }
    for (int fd = 0; fd <= 2; ++fd) {
      if (dup2(slave, fd) < 0) fail();
    }
    // A descriptor of 0 to 2 is itself one of the standard three and has to stay open.
    if (slave > 2) close(slave);
    // A blocked mask and ignored signals survive exec, so what the test process had set would
    // otherwise reach the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    // Has to follow the loop above, which would set SIGHUP back to its default.
    if (options_.session == Session::LeaderIgnoringHangup) signal(SIGHUP, SIG_IGN);
    PinToCpu(options_.cpu);
    if (!workdir.empty() && chdir(workdir.c_str()) != 0) fail();
    if (options_.as_nobody) {
      // The user goes last: once setuid has given up root, the groups can no longer be changed.
      if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) fail();
    }
    execve(path.c_str(), argv, envp.data());
    fail();
  }
  // While the parent held this end open, the read below would never see end of file.
  close(report[1]);
  if (pid_ < 0) {
    start_error_ = std::string("fork: ") + std::strerror(errno);
    close(report[0]);
    return;
  }
  int err = 0;
  ssize_t n;
  do {
    n = read(report[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  // Bytes arrive only from a failed child, which is about to exit, so this waitpid is short.
  if (n > 0) {
    start_error_ = "cannot start " + path + ": " + std::strerror(err);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
    pid_ = -1;
    return;
  }
  try {
    probe_.emplace(pid_);
  } catch (const std::exception& e) {
    start_error_ = e.what();
    // A program without a probe is not kept: a positive pid_ thus means that probe_ holds a value,
    // and Counters relies on that.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
    pid_ = -1;
  }
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (shared_ >= 0) close(shared_);
}

void PtyProcess::ScheduleAnswers() {
  using Kind = AnswerPolicy::Kind;
  const AnswerPolicy& policy = options_.answers;
  if (policy.kind == Kind::Never) return;
  const auto now = SteadyClock::now();
  const auto due = policy.kind == Kind::Late ? now + policy.by : now;
  std::string answer;
  constexpr std::string_view UPDATE_BEGIN = "\x1b[?2026h", UPDATE_END = "\x1b[?2026l";
  // questions_seen_to_ moves past what has been settled, so no question is answered twice. A
  // sequence cut off by the end of the output leaves it on its ESC, to be looked at again with the
  // next bytes.
  while (questions_seen_to_ < output_.size()) {
    const size_t esc = output_.find('\x1b', questions_seen_to_);
    if (esc == std::string::npos) {
      questions_seen_to_ = output_.size();
      break;
    }
    if (options_.holds_answers_in_updates) {
      const std::string_view rest = std::string_view(output_).substr(esc);
      // A bare ESC is the beginning of both sequences, so it waits here too.
      if (rest.size() < UPDATE_BEGIN.size() &&
          (UPDATE_BEGIN.starts_with(rest) || UPDATE_END.starts_with(rest))) {
        questions_seen_to_ = esc;  // the rest of it has not come yet
        break;
      }
      if (rest.starts_with(UPDATE_BEGIN) || rest.starts_with(UPDATE_END)) {
        in_update_ = rest.starts_with(UPDATE_BEGIN);
        // Both sequences have the same length, so one size serves for either.
        questions_seen_to_ = esc + UPDATE_BEGIN.size();
        if (!in_update_) {  // the answers held go now, in order
          // An answer whose time passed during the update goes now; a late one not yet due keeps
          // its time.
          for (OwedAnswer& held : held_) held.due = std::max(held.due, now);
          owed_.insert(owed_.end(), held_.begin(), held_.end());
          held_.clear();
        }
        continue;
      }
    }
    const size_t length = Question(std::string_view(output_).substr(esc), options_, answer);
    if (length == 0) {  // the rest of it has not come yet
      questions_seen_to_ = esc;
      break;
    }
    questions_seen_to_ = esc + length;
    if (answer.empty()) continue;
    const bool status = answer == STATUS_ANSWER;
    // Tested before the flag is set, so the first status report is itself still answered. Of a
    // mode question, a status report and another mode question, the first two get answers.
    if (policy.kind == Kind::StopsAfterStartUp && status_answered_) continue;
    status_answered_ = status_answered_ || status;
    std::vector<OwedAnswer>& to = in_update_ ? held_ : owed_;
    // Counts answers, not pieces: a split one adds 1 here but two entries to held_.
    if (in_update_) ++answers_held_;
    // With `by` at 20 ms and two questions read at time t, the first ESC is due at t and its rest
    // at t+20. The second ESC, due at t, is moved to t+20 by the loop at the end, and its own rest
    // is due then as well.
    if (policy.kind == Kind::SplitAfterEsc) {
      to.push_back({due, answer.substr(0, 1)});
      to.push_back({due + policy.by, answer.substr(1), true});
    } else {
      to.push_back({due, answer});
    }
  }
  // Owed in the order asked, each part when due (a split answer's tail may be due after
  // the next answer's ESC would be: it still comes first, as on one line).
  for (size_t i = 1; i < owed_.size(); ++i) owed_[i].due = std::max(owed_[i].due, owed_[i - 1].due);
}

void PtyProcess::GiveDueAnswers() {
  const auto now = SteadyClock::now();
  std::string due;
  // The due times never fall along the queue, so looking at the front is enough. Neighbours that
  // are due together leave in one write.
  while (!owed_.empty() && owed_.front().due <= now) {
    due += owed_.front().bytes;
    owed_.erase(owed_.begin());
  }
  if (!due.empty() && master_ >= 0) {
    [[maybe_unused]] ssize_t n = write(master_, due.data(), due.size());
  }
}

void PtyProcess::GiveOwedAnswers() {
  // Answers held for an open update are not in owed_ and do not prolong this wait, unless the
  // reading meanwhile brings the update's end.
  auto deadline = SteadyClock::now() + WAIT;
  while (!owed_.empty() && master_ >= 0 && SteadyClock::now() < deadline) ReadSome(1);
}

size_t PtyProcess::LineAllows() {
  constexpr size_t BUFFER = 65536;
  if (options_.line_rate <= 0) return BUFFER;
  const auto now = SteadyClock::now();
  // The first call only starts the clock: no time has passed, so the budget is still 0.
  if (line_counted_at_ == SteadyClock::time_point{}) line_counted_at_ = now;
  const double elapsed = std::chrono::duration<double>(now - line_counted_at_).count();
  line_counted_at_ = now;
  // An idle line saves up no more than a few milliseconds of its bytes.
  const double most = std::max(options_.line_rate * 0.005, 1.0);
  // At 100000 bytes a second, 2 ms add 200 bytes and the cap is 500. At 100 a second the cap would
  // be 0.5 and no whole byte could ever gather, hence the floor of 1. Fractions stay in the
  // budget; only the result is cut to whole bytes.
  line_budget_ = std::min(line_budget_ + options_.line_rate * elapsed, most);
  return std::min(BUFFER, static_cast<size_t>(line_budget_));
}

// True when bytes were read. False says only that none came in this call, not that the output has
// ended, so callers loop. `timeout_ms` must not be negative, as it is the upper bound of a clamp
// that starts at 0.
bool PtyProcess::ReadSome(int timeout_ms) {
  if (master_ < 0) return false;
  GiveDueAnswers();
  if (!owed_.empty()) {  // wake in time for the next answer
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(owed_.front().due -
                                                                      SteadyClock::now());
    // The cast drops the fraction, so 1 is added to avoid waking just before the answer is due.
    // The wait never grows beyond what the caller asked for.
    timeout_ms = static_cast<int>(std::clamp<int64_t>(left.count() + 1, 0, timeout_ms));
  }
  if (options_.line_rate > 0 && LineAllows() == 0) {  // the line is busy with what it carries
    // The time until the budget reaches one byte: at 1000 bytes a second with 0.25 saved up it is
    // 0.75 ms, rounded up to 1.
    const double wait_ms = 1000.0 * (1.0 - line_budget_) / options_.line_rate;
    timeout_ms = std::min(timeout_ms, static_cast<int>(wait_ms) + 1);
    poll(nullptr, 0, timeout_ms);
    GiveDueAnswers();
    if (LineAllows() == 0) return false;
  }
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) {
    // An answer may have fallen due during the wait.
    GiveDueAnswers();
    return false;
  }
  bool got = false;
  char buf[65536];
  for (;;) {
    // Asked again before each read, since the last one used up budget. Bytes beyond it stay in the
    // terminal and hold the program back as a slow line would.
    const size_t allowed = LineAllows();
    if (allowed == 0) break;
    ssize_t n = read(master_, buf, allowed);
    if (n > 0) {
      last_output_at_ = SteadyClock::now();
      output_.append(buf, static_cast<size_t>(n));
      if (options_.line_rate > 0) line_budget_ -= static_cast<double>(n);
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EAGAIN: all read; EIO: the program's side is closed
  }
  // Scheduling first lets an answer given on time leave within the call that read its question.
  ScheduleAnswers();
  GiveDueAnswers();
  if (!got && (p.revents & (POLLHUP | POLLERR)) != 0 && timeout_ms > 0) {
    // Nothing more will come: do not spin on the hangup.
    poll(nullptr, 0, std::min(timeout_ms, 5));
  }
  return got;
}

bool PtyProcess::WaitFor(std::string_view needle, size_t from, Duration timeout) {
  // Searches from `from` each time, not just the newest bytes, so a needle split over two reads is
  // found.
  return WaitUntil(
      [&] { return output_.find(needle, std::min(from, output_.size())) != std::string::npos; },
      timeout);
}

bool PtyProcess::WaitUntil(const std::function<bool()>& done, Duration timeout) {
  auto deadline = SteadyClock::now() + timeout;
  for (;;) {
    // Tested before the deadline, so what the last read brought still counts and a zero timeout
    // gets one look.
    if (done()) return true;
    if (SteadyClock::now() >= deadline) return false;
    if (master_ < 0) {
      // With the terminal closed, `done` may still come true by other means; the pause keeps the
      // loop from spinning.
      poll(nullptr, 0, 5);
    } else {
      ReadSome(10);
    }
  }
}

void PtyProcess::Settle(Duration quiet, Duration timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  // The quiet is counted from this call, not from the last output, so even a silent program is
  // watched for the whole of `quiet`.
  auto last = SteadyClock::now();
  for (;;) {
    const auto now = SteadyClock::now();
    if (now >= deadline || now - last >= quiet) return;
    // A read returns early when an answer falls due: the quiet goes on then.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(quiet - (now - last));
    if (ReadSome(static_cast<int>(left.count()) + 1)) last = SteadyClock::now();
  }
}

void PtyProcess::Drain() {
  ReadSome(0);
}

void PtyProcess::Type(std::string_view bytes) {
  // Marked before anything is sent, so echoes read while typing belong to OutputSinceTyped.
  output_at_typed_ = output_.size();
  GiveDueAnswers();
  // The ESC is out and its rest is not: bytes written now would land between the two. They are
  // queued behind the rest with the same due time, and a later reading call sends both in one
  // write.
  if (!owed_.empty() && owed_.front().tail) {
    owed_.insert(owed_.begin() + 1, {owed_.front().due, std::string(bytes)});
    last_typed_at_ = SteadyClock::now();
    return;
  }
  auto deadline = SteadyClock::now() + 30s;
  while (!bytes.empty() && master_ >= 0 && SteadyClock::now() < deadline) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) break;  // the program's side is gone
    // The terminal's input queue is full: read what the program writes meanwhile (it may
    // be waiting for that before it reads more).
    pollfd p{master_, POLLIN | POLLOUT, 0};
    if (poll(&p, 1, 1) > 0 && (p.revents & POLLIN) != 0) ReadSome(0);
  }
  last_typed_at_ = SteadyClock::now();
}

void PtyProcess::Resize(int cols, int rows) {
  if (master_ < 0) return;
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &ws);
  if (options_.session == Session::NoControllingTerminal) Signal(SIGWINCH);
}

void PtyProcess::Signal(int sig) {
  if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

void PtyProcess::CloseTerminal() {
  if (master_ >= 0) close(master_);
  // The other methods take -1 as a closed terminal; what was read before stays in output_.
  master_ = -1;
}

std::optional<termios> PtyProcess::Modes() const {
  termios t{};
  if (master_ < 0 || tcgetattr(master_, &t) != 0) return std::nullopt;
  return t;
}

std::string PtyProcess::TakeUnreadInput() {
  std::string unread;
  if (slave_name_.empty()) return unread;
  // Nonblocking, so that an empty queue cannot hold the caller.
  const int fd = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return unread;
  // Line editing hides a partial line from read(): it is off while the queue is read.
  termios modes{};
  const bool got_modes = tcgetattr(fd, &modes) == 0;
  if (got_modes) {
    termios plain = modes;
    plain.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    plain.c_cc[VMIN] = 0;
    plain.c_cc[VTIME] = 0;
    // TCSANOW leaves the queue alone, where TCSAFLUSH would throw away the input to be read.
    tcsetattr(fd, TCSANOW, &plain);
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) unread.append(buf, static_cast<size_t>(n));
  }
  // Puts back the modes as the program left them, for a later Modes() to see.
  if (got_modes) tcsetattr(fd, TCSANOW, &modes);
  close(fd);
  return unread;
}

std::optional<int> PtyProcess::SharedFlags() const {
  if (shared_ < 0) return std::nullopt;
  int flags = fcntl(shared_, F_GETFL);
  if (flags < 0) return std::nullopt;
  return flags;
}

ProcCounters PtyProcess::Counters() const {
  ProcCounters c;
  if (pid_ <= 0 || reaped_) return c;
  const std::string dir = "/proc/" + std::to_string(pid_) + "/";
  // Every thread's time, as the rusage at the end counts it.
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(dir + "task", error)) {
    uint64_t ns = 0;
    // The first number is the thread's nanoseconds on a CPU; a file that cannot be read adds
    // nothing.
    std::ifstream schedstat(task.path() / "schedstat");
    if (schedstat >> ns) c.cpu_ns += ns;
  }
  c.write_calls = ProcField(dir + "io", "syscw:");
  c.written = ProcField(dir + "io", "wchar:");
  c.read = ProcField(dir + "io", "rchar:");
  // The probe's -1 for an unreadable value becomes 0 here.
  c.peak_kib = static_cast<long>(std::max<int64_t>(probe_->PeakMemoryKiB(), 0));
  return c;
}

bool PtyProcess::WaitEnded(Duration timeout) {
  return AwaitEnd(timeout, true);
}

bool PtyProcess::WaitEndedUnread(Duration timeout) {
  return AwaitEnd(timeout, false);
}

bool PtyProcess::AwaitEnd(Duration timeout, bool reading) {
  // Nothing to wait for: the program never started or is already reaped.
  if (pid_ <= 0 || reaped_) return true;
  auto deadline = SteadyClock::now() + timeout;
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the ended program a zombie, which keeps its /proc entry and its usage for
    // Reap. With WNOHANG the call also returns 0 when nothing has ended, and then si_pid is still
    // 0; hence the zeroed info and the comparison.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_) {
      // What the program wrote last may still wait in the terminal: read it too.
      if (reading && master_ >= 0) Drain();
      return true;
    }
    if (SteadyClock::now() >= deadline) return false;
    if (reading && master_ >= 0) {
      ReadSome(2);
    } else {
      poll(nullptr, 0, 1);
    }
  }
}

std::optional<ProcessEnd> PtyProcess::Reap(Duration timeout) {
  if (pid_ <= 0 || reaped_) return std::nullopt;
  if (!WaitEnded(timeout)) return std::nullopt;
  ProcessEnd end;
  pid_t r;
  do {
    r = wait4(pid_, &end.status, 0, &end.usage);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return std::nullopt;
  // From here on Signal, Counters and the destructor leave the pid alone, as the kernel may give
  // it to another process.
  reaped_ = true;
  Drain();
  return end;
}

}  // namespace qs::test
