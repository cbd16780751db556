#pragma once
// The real program in a pseudo-terminal of its own: started in a directory of our choosing
// on an 80x25 terminal (TERM=xterm-256color) that is its controlling terminal, driven by
// the bytes a terminal sends for keys. Everything it writes is read at once and counted, so
// it never waits on a full terminal, unless a drain rate makes the terminal a slow line.
// Like a real terminal it answers status reports (`CSI 5 n`) as it reads them.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bench/process_probe.h"

namespace qs::bench {

using BenchClock = std::chrono::steady_clock;

// The benchmark cannot go on: the program ended early, hung, or the machine refused.
class BenchFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ctrl-C or SIGTERM arrived while the benchmark waited.
class BenchInterrupted : public std::exception {
 public:
  const char* what() const noexcept override { return "interrupted"; }
};

// Makes SIGINT, SIGTERM and SIGHUP end the benchmark's waits with BenchInterrupted, so the
// program under test is killed and the temporary files removed on the way out.
void InstallInterruptHandler();

struct ExitReport {
  int status = 0;           // as from wait4()
  double cpu_seconds = 0;   // user + system over the whole run
  int64_t max_rss_kib = 0;  // the kernel's peak resident set
  BenchClock::time_point ended;
};

class PtyProgram {
 public:
  // Starts `program` in `dir`, bound to `cpu` (-1: any CPU).
  PtyProgram(const std::string& program, const std::filesystem::path& dir, int cpu);
  // A program still running is killed and reaped.
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  const ProcessProbe& probe() const { return *probe_; }
  BenchClock::time_point started() const { return started_; }

  // From now on reads at most `bytes_per_second` (0: as fast as the program writes), as a
  // line of that speed would carry the output.
  void SetDrainRate(double bytes_per_second);
  // Called with every piece of output as it is read.
  std::function<void(std::string_view)> on_output;

  // Sends bytes as the terminal sends typed keys.
  void Send(std::string_view bytes);
  // Reads until `text` is in what the program has written since the last Send() (or since
  // its start).
  void WaitForText(std::string_view text, std::chrono::milliseconds timeout);
  // Whether `text` is in what the program has written since the last Send() (a large
  // output keeps only its last 64 KiB).
  bool Saw(std::string_view text) const { return recent_.find(text) != std::string::npos; }
  // Reads until the program has written nothing for `quiet` (counted from the later of the
  // last output and the last Send()) and sleeps waiting.
  void WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);
  // Reads whatever the program writes for `duration`.
  void ReadFor(std::chrono::milliseconds duration);
  // Reads until the program ends and reaps it.
  ExitReport WaitExit(std::chrono::milliseconds timeout);

  // Bytes the program has written to the terminal so far.
  uint64_t bytes() const { return bytes_; }
  BenchClock::time_point last_output() const { return last_output_; }
  BenchClock::time_point last_send() const { return last_send_; }

 private:
  // Reads what arrives until `deadline`, returning at the first read.
  void ReadUntil(BenchClock::time_point deadline);
  void FailIfEnded(const char* waiting_for);
  // Answers the status questions in output just read.
  void AnswerQuestions(std::string_view got);
  [[noreturn]] void Fail(const std::string& why) const;

  int master_ = -1;
  int slave_ = -1;  // held open so the master never sees a hangup while the program starts
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::unique_ptr<ProcessProbe> probe_;
  BenchClock::time_point started_, last_output_, last_send_;
  uint64_t bytes_ = 0;
  std::string recent_;  // output since the last Send(), its tail only when it grows large
  double drain_rate_ = 0;
  BenchClock::time_point drain_start_;
  double drained_ = 0;    // bytes read since drain_start_
  std::string question_;  // the start of a status question cut by a read
};

}  // namespace qs::bench
