/*
 * Moves bytes from the terminal into the decoder and splits what comes out: answers go to the
 * output at once, keys stay until NextKey() takes them. Key polls, discards and waits for answers
 * share one read path, so answers reach the output whichever of them reads. The wait and the
 * discard leave the time of the next due read unchanged.
 */
#include "terminal/input_pump.h"

#include <poll.h>

#include <cerrno>

#include "terminal/tty.h"

namespace qs {

namespace {

// Input is read at least this often even when no input signal came...
constexpr auto READ_INTERVAL = std::chrono::milliseconds(50);
// ... and this often when input arrives without a signal.
constexpr auto UNSIGNALLED_READ_INTERVAL = std::chrono::milliseconds(10);

}  // namespace

InputPump::InputPump(TerminalOutput& output, SignalWatch& watch, Clock& clock,
                     const LocaleCharacterSet& charset)
    : output_(output), watch_(watch), clock_(clock) {
  decoder_.SetCharacterSet(charset);
}

void InputPump::Attach(const TerminalInput& input) {
  input_ = input;
  decoder_.Reset();
  decoder_.SetEscTimeout(InputDecoder::EscTimeoutAt(input.baud));
  ReadAtNextPoll();
}

void InputPump::Decode(std::string_view bytes) {
  const SteadyTime now = clock_.Monotonic();
  // Set before the bytes are fed, while the questions they may answer still count as open.
  decoder_.ExpectAnswersUntil(output_.pacing().AnswerDue(now));
  decoder_.Feed(bytes, now);
  while (std::optional<TerminalAnswer> answer = decoder_.NextAnswer()) output_.TakeAnswer(*answer);
}

Status InputPump::ReadWaitingInput() {
  if (input_.fd < 0) return {};
  for (;;) {
    read_.clear();
    if (Status read = ReadNow(input_.fd, input_.may_block, read_); !read) return read;
    if (read_.empty()) return {};
    Decode(read_);
    if (input_.may_block) return {};  // one read per poll() there
  }
}

Status InputPump::Read() {
  if (Status read = ReadWaitingInput(); !read) return read;
  next_read_ =
      clock_.Monotonic() + (input_.signals_input ? READ_INTERVAL : UNSIGNALLED_READ_INTERVAL);
  return {};
}

Status InputPump::ReadIfDue(bool told) {
  // With the 50 ms interval, an untold poll 30 ms after the last read succeeds without reading.
  if (!told && clock_.Monotonic() < next_read_) return {};
  return Read();
}

std::optional<PcKey> InputPump::NextKey() {
  return decoder_.NextKey(clock_.Monotonic());
}

bool InputPump::KeyReady() {
  return decoder_.KeyReady(clock_.Monotonic());
}

Status InputPump::DiscardTypeAhead() {
  Status read = ReadWaitingInput();
  decoder_.Reset();
  return read;
}

Status InputPump::AwaitAnswers(SteadyTime deadline) {
  while (output_.pacing().unanswered() > 0) {
    auto left = deadline - clock_.Monotonic();
    if (left <= SteadyTime::duration::zero()) return {};
    // The cast rounds down: 0.4 ms left would give 0 and poll() would spin until the deadline;
    // adding 1 makes it sleep.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
    pollfd fds[2] = {{input_.fd, POLLIN, 0}, {watch_.wake_fd(), POLLIN, 0}};
    // An interrupted poll() leaves revents at 0, so this pass only checks for termination before
    // looping.
    if (poll(fds, 2, static_cast<int>(ms)) < 0 && errno != EINTR) return {};
    if (fds[1].revents != 0) watch_.DrainWake();  // what woke it is acted on afterwards
    if (int sig = watch_.TakeTermination(); sig != 0) return Status::TerminatedBy(sig);
    // A hangup or error also leads to the read, whose failure ends the wait.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      if (Status read = ReadWaitingInput(); !read) return read;
    }
  }
  return {};
}

}  // namespace qs
