#pragma once
// The input pump: reads what the terminal sends, takes the answers to the output's
// questions out of it (to the output), and feeds the rest to the key decoder; it knows
// when input is due to be read again and when what waits in it is decided (a lone ESC, a
// start of an answer held), and waits on the descriptors for the answers to come.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/clock.h"
#include "model/key_decoder.h"
#include "model/terminal_answers.h"
#include "terminal/output.h"
#include "terminal/signals.h"
#include "terminal/status.h"

namespace qs {

struct InputPump {
  InputPump(TerminalOutput& output, SignalWatch& watch, Clock& clock)
      : output(output), watch(watch), clock(clock) {}

  Status ReadInput();     // a failure: the terminal hung up
  Status ReadInputNow();  // ReadInput(), and the next is due later
  void TakeInput(std::string_view bytes);
  void FeedDecoder(SteadyTime now);  // the keys taken from the input
  void ExpireHeldAnswer();           // a start of an answer held past its wait goes to keys
  // When the input waiting is decided: a lone ESC, a start of an answer held.
  std::optional<SteadyTime> InputDeadline() const;
  void ForgetInput() {  // what was read and not yet taken as keys or answers
    decoder.Reset();
    answers.Reset();
    decoder_busy = false;
  }
  // Reads input until the questions asked are answered, `deadline` has passed or a
  // termination signal comes (put in `termination` when none came before, for the next key
  // poll to report). What else comes meanwhile is typed ahead: it goes to the key decoder.
  // A failure when the terminal hung up.
  Status AwaitAnswers(SteadyTime deadline, int& termination);

  // A cheap monotonic clock (a few milliseconds coarse), for the key poll's fast path.
  static int64_t CoarseNow();

  TerminalOutput& output;
  SignalWatch& watch;
  Clock& clock;
  int read_fd = -1;           // where input is read: a private non-blocking open, or in_fd
  bool reads_block = false;   // read_fd may block (a read is polled for first)
  bool input_signal = false;  // SIGIO tells when input arrives on read_fd
  KeyDecoder decoder;
  TerminalAnswers answers;

  std::string input;
  std::vector<TerminalAnswer> found;  // answers taken out of the input
  KeyBytes keys;                      // the rest of it

  bool decoder_busy = false;  // keys, or a pending ESC, may be waiting in the decoder
  int64_t next_read = 0;      // CoarseNow() by which input is read even without a signal
};

}  // namespace qs
