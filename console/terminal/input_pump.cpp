#include "terminal/input_pump.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

#include "terminal/tty.h"

namespace qs {

namespace {

// Input is read at least this often even when no input signal came.
constexpr int64_t READ_INTERVAL_NS = 50'000'000;
// ... and this often when input arrives without a signal.
constexpr int64_t UNSIGNALLED_READ_INTERVAL_NS = 10'000'000;
constexpr const char* HUNG_UP = "the terminal hung up";

}  // namespace

int64_t InputPump::CoarseNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void InputPump::TakeInput(std::string_view bytes) {
  const SteadyTime now = clock.Monotonic();
  found.clear();
  keys.clear();
  answers.Feed(bytes, now, output.pacing().AnswerDue(now), found, keys);
  for (const TerminalAnswer& answer : found) output.TakeAnswer(answer);
  FeedDecoder(now);
  if (answers.Deadline()) decoder_busy = true;  // polled until it is decided
}

void InputPump::FeedDecoder(SteadyTime now) {
  if (keys.empty()) return;
  decoder.Feed(keys.held, keys.held_at);  // the gap behind a held ESC still counts
  decoder.Feed(keys.bytes, now);
  decoder_busy = true;
}

void InputPump::ExpireHeldAnswer() {
  if (!answers.Deadline()) return;
  keys.clear();
  const SteadyTime now = clock.Monotonic();
  answers.Expire(now, keys);
  FeedDecoder(now);
}

std::optional<SteadyTime> InputPump::InputDeadline() const {
  std::optional<SteadyTime> esc = decoder.Deadline(), held = answers.Deadline();
  if (!esc || (held && *held < *esc)) return held;
  return esc;
}

Status InputPump::ReadInput() {
  const bool blocking_fd = reads_block;
  for (;;) {
    input.clear();
    switch (ReadWaiting(read_fd, blocking_fd, input)) {
      case ReadStatus::HungUp:
        return Status::Failure(HUNG_UP);
      case ReadStatus::Empty:
        return {};
      case ReadStatus::Data:
        TakeInput(input);
        break;
    }
    if (blocking_fd) return {};  // one read per poll() there
  }
}

Status InputPump::ReadInputNow() {
  Status read = ReadInput();
  if (!read) return read;
  next_read = CoarseNow() + (input_signal ? READ_INTERVAL_NS : UNSIGNALLED_READ_INTERVAL_NS);
  return {};
}

Status InputPump::AwaitAnswers(SteadyTime deadline, int& termination) {
  while (output.pacing().unanswered() > 0) {
    auto left = deadline - clock.Monotonic();
    if (left <= SteadyTime::duration::zero()) return {};
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
    pollfd fds[2] = {{read_fd, POLLIN, 0}, {watch.wake_fd(), POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(ms)) < 0 && errno != EINTR) return {};
    if (fds[1].revents != 0) watch.DrainWake();  // what woke it is acted on afterwards
    if (int sig = watch.TakeTermination(); sig != 0) {
      if (termination == 0) termination = sig;
      return {};
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      if (Status read = ReadInput(); !read) return read;
    }
  }
  return {};
}

}  // namespace qs
