#pragma once
// The input pump: reads what the terminal sends and decodes it (model/input_decoder.h),
// the answers to the output's questions going to the output at once and the keys kept for
// the key polls; it knows when input is due to be read again and when what waits in the
// decoder is decided, and waits on the descriptors for the answers to come. Every call
// that can fail answers with a Status (terminal/status.h): a failure is a hangup.
//
// The hold on the terminal hands it where input is read (a TerminalInput) whenever it takes
// the terminal; the pump opens and closes no descriptor of its own.

#include <optional>
#include <string>

#include "model/clock.h"
#include "model/glyph_encoding.h"
#include "model/input_decoder.h"
#include "terminal/output.h"
#include "terminal/signals.h"
#include "terminal/status.h"
#include "terminal/terminal_hold.h"

namespace qs {

class InputPump {
 public:
  InputPump(TerminalOutput& output, SignalWatch& watch, Clock& clock,
            const LocaleCharacterSet& charset);

  // Reads from `input` from now on, with the Esc wait of its line (an fd of -1: reads
  // nothing, the hold gives the terminal up); what was read before is forgotten, and the
  // next key poll reads.
  void Attach(const TerminalInput& input);
  // Where input is read, for a wait on it (-1 while the terminal is not held).
  int fd() const { return input_.fd; }

  // Reads what waits: the answers go to the output, the keys are kept; the next read is
  // due a read interval later. A failure when the terminal hung up.
  Status Read();
  // Read() when `told` (the attention flag told of input) or when a read is due.
  Status ReadIfDue(bool told);
  // The next read is at the next key poll, whatever the time (input may have come that
  // nothing else tells of).
  void ReadAtNextPoll() { next_read_ = SteadyTime::min(); }
  // The next key decoded, deciding what waits by the clock.
  std::optional<PcKey> NextKey();
  // A key is decoded and waits to be taken.
  bool KeyReady();
  // When what waits in the decoder is decided (a lone ESC, a sequence or an answer begun).
  std::optional<SteadyTime> Deadline() const { return decoder_.Deadline(); }
  // Nothing waits in the decoder and no read is due by `now`: a key poll can find nothing.
  bool Quiet(SteadyTime now) const { return now < next_read_ && decoder_.Idle(); }
  // Reads what waits (the answers in it are still taken) and throws every key away.
  Status DiscardTypeAhead();
  // Reads input until the questions asked are answered or `deadline` has passed: success
  // (the answers came, or the deadline), Status::HungUp(), or Status::TerminatedBy() when a
  // termination signal came (the wait ends at once). What else comes meanwhile is typed
  // ahead: its keys are kept.
  Status AwaitAnswers(SteadyTime deadline);

 private:
  // Read() but for the time of the next one.
  Status ReadWaitingInput();
  void Decode(std::string_view bytes);

  TerminalOutput& output_;
  SignalWatch& watch_;
  Clock& clock_;
  TerminalInput input_;
  InputDecoder decoder_;
  std::string read_;        // the last read's bytes
  SteadyTime next_read_{};  // by then input is read even when no signal told of it
};

}  // namespace qs
