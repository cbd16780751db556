/*
 * Starts the program on a pseudo-terminal by fork() and execve(), then drives it and collects its
 * output. The waits loop over ReadUntil, which counts bytes, keeps recent output for text
 * searches, answers status questions and throws once an interrupt is flagged. Send clears the
 * recent output first, so a later text wait sees what came after the keys began. Whichever of
 * WaitExit and FailIfEnded collects the child sets reaped_, which keeps the destructor from
 * signalling a process id that may have been reused.
 */
#include "bench/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/cpu_pin.h"

namespace qs::bench {

namespace {

// The type a signal handler may write. It is not cleared again, so after one signal the next
// ReadUntil throws too.
volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
  interrupted = 1;
}

// Cutting from over 1 MiB down to 64 KiB, not trimming at each read, moves the tail about once per
// 960 KiB of output.
constexpr size_t RECENT_LIMIT = size_t{1} << 20;
constexpr size_t RECENT_KEEP = size_t{64} << 10;

// The environment of a terminal session: the terminal type, and the locale, time zone and
// home of ours; nothing that would change the colours (COLORTERM, NO_COLOR).
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env = {"TERM=xterm-256color"};
  // A variable unset here is left out, not passed on as empty.
  for (const char* name : {"PATH", "HOME", "USER", "LOGNAME", "LANG", "LC_ALL", "LC_CTYPE", "TZ"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

// The last bytes of the output, control codes shown as \xNN, for a failure message.
std::string Printable(std::string_view bytes) {
  if (bytes.size() > 400) bytes = bytes.substr(bytes.size() - 400);
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

void InstallInterruptHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait in poll() ends at once
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

PtyProgram::PtyProgram(const std::string& program, const std::filesystem::path& dir, int cpu) {
  // O_NOCTTY keeps this terminal from becoming the benchmark's own controlling terminal; O_CLOEXEC
  // keeps the master out of the started program.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    Fail("cannot make a pseudo-terminal");
  }
  const char* name = ptsname(master_);
  if (name == nullptr) Fail("no name for the pseudo-terminal");
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) Fail("cannot open the pseudo-terminal's slave");
  // Set before fork(), so the program's first size query already finds 25 rows and 80 columns.
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ioctl(slave_, TIOCSWINSZ, &size);
  // Without O_NONBLOCK the read loop in ReadUntil would block once the terminal is empty instead
  // of ending.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  // Everything the child needs is made before fork(): after it, only system calls.
  std::vector<std::string> env = ChildEnvironment();
  // These pointers lead into the strings of env, which must stay unchanged until execve().
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The child changes directory before execve(), so a relative path would be looked up in the
  // wrong place.
  std::string path = std::filesystem::absolute(program).string();
  std::string workdir = dir.string();
  char* argv[] = {path.data(), nullptr};

  // Read before fork(), so start-up time includes making the process and loading the program.
  started_ = BenchClock::now();
  pid_ = fork();
  if (pid_ < 0) Fail("fork failed");
  if (pid_ == 0) {
    // A process can take a controlling terminal only as a session leader without one, so setsid()
    // must come before TIOCSCTTY.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    dup2(slave_, STDERR_FILENO);
    // The signal mask and ignored signals survive execve(), so both are reset for the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    PinToCpu(cpu);
    // execve() returns only on failure; that and a failed chdir() both end in status 127.
    if (chdir(workdir.c_str()) == 0) execve(path.c_str(), argv, envp.data());
    _exit(127);
  }
  // Gives WaitQuiet a starting point before any output or key.
  last_output_ = last_send_ = started_;
  probe_ = std::make_unique<ProcessProbe>(pid_);
}

PtyProgram::~PtyProgram() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void PtyProgram::SetDrainRate(double bytes_per_second) {
  drain_rate_ = bytes_per_second;
  // Clock and count restart together, so output read earlier is not charged to the new rate.
  drain_start_ = BenchClock::now();
  drained_ = 0;
}

void PtyProgram::Send(std::string_view bytes) {
  // Cleared before writing, so output that arrives while the bytes are still going out is kept.
  recent_.clear();
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno != EINTR && errno != EAGAIN) Fail("cannot write to the terminal");
    if (n > 0) bytes.remove_prefix(static_cast<size_t>(n));
    // When the terminal takes nothing, reading for up to 1 ms lets a program blocked on its own
    // output go on and read its input.
    if (n <= 0) ReadUntil(BenchClock::now() + std::chrono::milliseconds(1));
  }
  last_send_ = BenchClock::now();
}

// Waits once for output, then reads on until the terminal is empty; a drain rate adds pauses that
// end at the deadline. A deadline already past still takes what is there, as WaitExit needs.
void PtyProgram::ReadUntil(BenchClock::time_point deadline) {
  if (interrupted) throw BenchInterrupted();
  auto wait = std::max(deadline - BenchClock::now(), BenchClock::duration::zero());
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
  timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  pollfd pfd{master_, POLLIN, 0};
  int ready = ppoll(&pfd, 1, &timeout, nullptr);
  // A signal makes ppoll() return -1, so the flag is tested before that result is taken for a
  // timeout.
  if (interrupted) throw BenchInterrupted();
  if (ready <= 0) return;
  char buffer[65536];
  for (;;) {
    size_t limit = sizeof buffer;
    if (drain_rate_ > 0) {
      // A line carries rate x time; an idle line saves up no more than 10 ms of it.
      const double line =
          drain_rate_ * std::chrono::duration<double>(BenchClock::now() - drain_start_).count();
      drained_ = std::max(drained_, line - drain_rate_ * 0.010);
      const double allowed = line - drained_;
      if (allowed < 1) {
        // The time until one whole byte is due: with 0.25 allowed at 1000 bytes a second, 0.75 ms.
        const auto next = std::chrono::duration<double>((1 - allowed) / drain_rate_);
        const auto until = std::min(
            deadline, BenchClock::now() + std::chrono::duration_cast<BenchClock::duration>(next));
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - BenchClock::now());
        if (left.count() > 0) {
          timespec pause{static_cast<time_t>(left.count() / 1000000000),
                         static_cast<long>(left.count() % 1000000000)};
          ppoll(nullptr, 0, &pause, nullptr);
          if (interrupted) throw BenchInterrupted();
        }
        if (BenchClock::now() >= deadline) break;
        continue;
      }
      // At least 1 here, so read() is not asked for 0 bytes, which would end the loop. The cut-off
      // fraction stays in credit, as drained_ counts bytes really read.
      limit = std::min(limit, static_cast<size_t>(allowed));
    }
    ssize_t n = read(master_, buffer, limit);
    if (n <= 0) break;
    drained_ += static_cast<double>(n);
    bytes_ += static_cast<uint64_t>(n);
    last_output_ = BenchClock::now();
    const std::string_view got(buffer, static_cast<size_t>(n));
    recent_.append(got);
    if (recent_.size() > RECENT_LIMIT) recent_.erase(0, recent_.size() - RECENT_KEEP);
    AnswerQuestions(got);
    // The view points into the local buffer, so a callback must copy what it wants to keep.
    if (on_output) on_output(got);
  }
}

void PtyProgram::AnswerQuestions(std::string_view got) {
  constexpr std::string_view QUESTION = "\x1b[5n";
  constexpr std::string_view ANSWER = "\x1b[0n";
  question_ += got;
  size_t at = 0;
  while ((at = question_.find(QUESTION, at)) != std::string::npos) {
    [[maybe_unused]] ssize_t n = write(master_, ANSWER.data(), ANSWER.size());
    at += QUESTION.size();
  }
  // Keeps at most 3 bytes, one less than a question: a read ending in ESC [ 5 is completed by an n
  // in the next, and a question already answered cannot be found again.
  question_.erase(0, question_.size() - std::min(question_.size(), QUESTION.size() - 1));
}

void PtyProgram::WaitForText(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = BenchClock::now() + timeout;
  while (recent_.find(text) == std::string::npos) {
    if (BenchClock::now() > deadline) Fail("no \"" + std::string(text) + "\" on the screen");
    // Slices of at most 50 ms let a silent end of the program be noticed well before the timeout.
    ReadUntil(std::min(deadline, BenchClock::now() + std::chrono::milliseconds(50)));
    FailIfEnded(std::string(text).c_str());
  }
}

void PtyProgram::WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  const auto deadline = BenchClock::now() + timeout;
  for (;;) {
    const auto quiet_from = std::max(last_output_, last_send_);
    const auto now = BenchClock::now();
    if (now - quiet_from >= quiet) {
      if (probe_->State() == 'S') return;
      // An ended program does not reach state 'S', so without this check the loop would run to its
      // timeout.
      FailIfEnded("the program to wait");
      ReadUntil(now + std::chrono::milliseconds(2));  // still busy: look again shortly
    } else {
      // Sleeps just until the quiet could be complete; output in between moves last_output_ and so
      // the target.
      ReadUntil(quiet_from + quiet);
    }
    if (BenchClock::now() > deadline) Fail("the program never settled to wait for a key");
  }
}

void PtyProgram::ReadFor(std::chrono::milliseconds duration) {
  const auto end = BenchClock::now() + duration;
  while (BenchClock::now() < end) {
    // Can return early after a burst of output, hence the loop.
    ReadUntil(end);
    FailIfEnded("the program to keep running");
  }
}

ExitReport PtyProgram::WaitExit(std::chrono::milliseconds timeout) {
  const auto deadline = BenchClock::now() + timeout;
  ExitReport report;
  for (;;) {
    rusage usage{};
    int status = 0;
    // Does not block, because a program stuck writing to a full terminal can end only if the loop
    // keeps reading.
    pid_t done = wait4(pid_, &status, WNOHANG, &usage);
    if (done == pid_) {
      reaped_ = true;
      report.ended = BenchClock::now();
      report.status = status;
      // User 1 s 250000 us and system 1 s 500000 us give 2 + 0.75 = 2.75 s.
      report.cpu_seconds =
          static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
      report.max_rss_kib = usage.ru_maxrss;
      ReadUntil(BenchClock::now());  // the last bytes it wrote
      return report;
    }
    if (BenchClock::now() > deadline) Fail("the program did not end");
    ReadUntil(BenchClock::now() + std::chrono::milliseconds(10));
  }
}

void PtyProgram::FailIfEnded(const char* waiting_for) {
  // Asked first, since waitpid() no longer reports a child that has been collected.
  if (reaped_) Fail(std::string("the program had ended while waiting for ") + waiting_for);
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    // The raw wait status is shown: on Linux an exit code of 1 reads as 256.
    Fail(std::string("the program ended (status ") + std::to_string(status) +
         ") while waiting for " + waiting_for);
  }
}

void PtyProgram::Fail(const std::string& why) const {
  throw BenchFailure(why + "; its last output: " + Printable(recent_));
}

}  // namespace qs::bench
