/*
 * Drives the program under test by typing keys and reading its output until a condition holds, and
 * takes CPU, wall time and byte counts around such a stretch. The text, quiet and timed waits all
 * go through ReadUntil, which also turns an interrupt, an early end or a timeout into an
 * exception. Text is looked for only in output since the last typed key, so each step types first
 * and then waits. Steps that end in WaitQuiet leave the program asleep, ready for the next key.
 */
#include "bench/program_steps.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "bench/program_screens.h"

namespace qs::bench {

namespace {

// The last bytes of the output, control codes shown as \xNN, for a failure message.
std::string Printable(std::string_view bytes) {
  if (bytes.size() > 400) bytes = bytes.substr(bytes.size() - 400);
  std::string out;
  // Unsigned, so that a byte such as 0xc3 prints as \xc3 and is not sign-extended.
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

[[noreturn]] void Fail(const PtyProcess& p, const std::string& why) {
  throw BenchFailure(why + "; its last output: " + Printable(p.OutputSinceTyped()));
}

void FailIfEnded(PtyProcess& p, std::string_view waiting_for) {
  if (p.WaitEndedUnread(test::Duration::zero())) {
    // A zero wait may find nothing to reap yet, hence the "not reaped" wording.
    const std::optional<test::ProcessEnd> end = p.Reap(test::Duration::zero());
    Fail(p, "the program ended (" + (end ? end->Describe() : std::string("not reaped")) +
                ") while waiting for " + std::string(waiting_for));
  }
}

// Reads until `done()` holds, Ctrl-C and the program's end failing the wait at once.
void ReadUntil(PtyProcess& p, const std::function<bool()>& done, std::string_view waiting_for,
               std::chrono::milliseconds timeout, const std::string& timed_out) {
  if (!p.started()) throw BenchFailure("the program did not start: " + p.start_error());
  const bool done_in_time = p.WaitUntil(
      [&] {
        ThrowIfInterrupted();
        // Tested before the program's end, so a program that wrote the awaited text and then
        // exited still satisfies the wait.
        if (done()) return true;
        FailIfEnded(p, waiting_for);
        return false;
      },
      timeout);
  if (!done_in_time) Fail(p, timed_out);
}

}  // namespace

test::PtyOptions ProgramOptions(const std::string& program, const std::filesystem::path& dir,
                                int cpu, double line_rate) {
  test::PtyOptions o;
  // Resolved against the benchmark's own current directory, not `dir`.
  o.program = std::filesystem::absolute(program);
  o.dir = dir;
  o.cpu = cpu;
  o.line_rate = line_rate;
  o.answers = test::AnswerPolicy::OnTime();
  o.reports_modes = false;
  return o;
}

double Since(BenchClock::time_point from, BenchClock::time_point to) {
  // The last output can be older than the last key when a key brings no answer; that counts as 0,
  // not as a negative time.
  return std::max(std::chrono::duration<double>(to - from).count(), 0.0);
}

void WaitForText(PtyProcess& p, std::string_view text, std::chrono::milliseconds timeout) {
  ReadUntil(
      p, [&] { return Saw(p, text); }, text, timeout,
      "no \"" + std::string(text) + "\" on the screen");
}

void WaitQuiet(PtyProcess& p, std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  ReadUntil(
      p,
      [&] {
        // Without the typing time, a key sent after a long silence would look answered at once:
        // output 900 ms ago and a key 10 ms ago make 10 ms of quiet, not 900. State 'S' rules out
        // a program that is silent but still computing.
        const auto quiet_from = std::max(p.last_output_at(), p.last_typed_at());
        return BenchClock::now() - quiet_from >= quiet && p.probe().State() == 'S';
      },
      "the program to wait", timeout, "the program never settled to wait for a key");
}

bool Saw(const PtyProcess& p, std::string_view text) {
  return p.OutputSinceTyped().find(text) != std::string_view::npos;
}

void ReadFor(PtyProcess& p, std::chrono::milliseconds duration) {
  const auto end = BenchClock::now() + duration;
  // The extra SCREEN_TIMEOUT lets `end` pass well before the wait itself times out.
  ReadUntil(
      p, [&] { return BenchClock::now() >= end; }, "the program to keep running",
      duration + SCREEN_TIMEOUT, "the reading did not end");
}

Phase MeasureKeys(PtyProcess& p, std::string_view keys, std::chrono::milliseconds settled,
                  std::chrono::milliseconds timeout) {
  // Both baselines are read before typing, so the program must already be waiting, or earlier work
  // would be counted in.
  const double cpu = p.probe().CpuSeconds();
  const uint64_t bytes = p.output().size();
  p.Type(keys);
  WaitQuiet(p, settled, timeout);
  // Wall time stops at the last byte and leaves out the settling: output ending 12 ms after the
  // key gives 0.012, though the wait runs past 50 ms.
  return {p.probe().CpuSeconds() - cpu, Since(p.last_typed_at(), p.last_output_at()),
          p.output().size() - bytes};
}

Phase ToTitle(PtyProcess& p) {
  WaitForText(p, TITLE_TEXT, SCREEN_TIMEOUT);
  WaitQuiet(p, SETTLED, SCREEN_TIMEOUT);
  return {p.probe().CpuSeconds(), Since(p.started_at(), p.last_output_at()), p.output().size()};
}

double Quit(PtyProcess& p) {
  p.Type(QUIT_KEY);
  const auto end = p.Reap(SCREEN_TIMEOUT);
  if (!end) Fail(p, "the program did not end");
  // The exit status means something only after a normal exit, so WIFEXITED is tested first.
  if (!WIFEXITED(end->status) || WEXITSTATUS(end->status) != 0) {
    throw BenchFailure("the program ended with " + end->Describe());
  }
  return std::chrono::duration<double>(end->Cpu()).count();
}

void OpenBrowser(PtyProcess& p) {
  p.Type(BROWSE_KEY);
  WaitForText(p, BROWSE_HELP_TEXT, SCREEN_TIMEOUT);
  WaitQuiet(p, SETTLED, SCREEN_TIMEOUT);
  // The space leaves the key help; its figures are dropped.
  MeasureKeys(p, " ", SETTLED, SCREEN_TIMEOUT);
}

void TypeSearch(PtyProcess& p, std::string_view text) {
  p.Type(SEARCH_KEY);
  WaitForText(p, PROMPT_TEXT, SCREEN_TIMEOUT);
  WaitQuiet(p, SETTLED, SCREEN_TIMEOUT);
  p.Type(text);
  // Enter is left to the caller, so that the scan can be measured from that key.
  WaitQuiet(p, SETTLED, SCREEN_TIMEOUT);
}

}  // namespace qs::bench
