#pragma once
// Pacing the output by flights: the status questions written and not yet answered, what
// their answers tell of the line's speed, and from that how long the next flight is and
// whether the output must wait for an answer. It writes nothing: the output
// (terminal/output.h) puts the questions into its bytes and tells this when they went.
//
// While the terminal answers status reports, output goes in flights, each ending with a
// status question (`CSI 5 n`), and at most FLIGHTS_IN_AIR of them are unanswered at once:
// an answer tells that the line has taken everything before its question. A flight is
// about FLIGHT_TIME of the line's speed, as measured from the answers, so the kernel's
// buffer never holds more than a moment of the line's time, whatever the line's speed.
// Once a question goes unanswered for ANSWER_PATIENCE after it can have reached the
// terminal, output is paced by the descriptor alone (what the kernel takes) until an
// answer comes again.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/clock.h"

namespace qs {

class FlightPacing {
 public:
  // How long an answer is waited for, from when its question can have reached the
  // terminal, before it is taken as lost.
  static constexpr std::chrono::milliseconds ANSWER_PATIENCE{2000};
  // A flight: about this much of the line's time, within these sizes (the first, before the
  // line's speed is known, is small, so that a slow line is measured early).
  static constexpr std::chrono::milliseconds FLIGHT_TIME{250};
  static constexpr size_t FIRST_FLIGHT_BYTES = 512;
  static constexpr size_t MIN_FLIGHT_BYTES = 128;
  static constexpr size_t MAX_FLIGHT_BYTES = 65536;
  static constexpr int FLIGHTS_IN_AIR = 2;
  // An answer this late after its question can have reached the terminal tells that the
  // terminal has stopped reading (see TerminalOutput::Leave()).
  static constexpr std::chrono::milliseconds ANSWER_OVERDUE{250};

  // The output was opened anew: no question is open.
  void Reopen();

  // A status question went out at `now`, after `bytes_at` bytes written in all.
  void QuestionWritten(uint64_t bytes_at, SteadyTime now);
  // The answer to the oldest status question open came at `now`.
  void TakeStatusAnswer(SteadyTime now);
  // A question unanswered too long: frames stop waiting for answers until one comes.
  void GiveUpIfOverdue(SteadyTime now);

  // The terminal answers status questions: flights are paced by them.
  bool answering() const { return answering_; }
  // Questions written and not answered yet, and when the last one's answer can come at the
  // earliest: when it can have reached the terminal, from the bytes ahead of it at the
  // line's measured speed (or the round trip of the last answer).
  int unanswered() const { return unanswered_; }
  SteadyTime answer_expected_at() const { return reach_at_; }
  // The bytes of the next flight.
  size_t flight_bytes() const { return flight_bytes_; }
  // While a question is open, until when its answer is waited for; nothing when none is.
  std::optional<SteadyTime> AnswerDue(SteadyTime now) const;
  // The flights in the air are all unanswered: the next waits for an answer.
  bool AwaitingAnswer(SteadyTime now) const;
  // When output waiting for an answer stops waiting.
  SteadyTime GiveUpAt() const { return reach_at_ + ANSWER_PATIENCE; }
  // An answer is overdue: the terminal has stopped reading.
  bool Overdue(SteadyTime now) const;

 private:
  bool answering_ = false;
  // The status questions written and not answered, oldest first: the bytes written after
  // each, and when it was written.
  struct Question {
    uint64_t bytes_at;
    SteadyTime written_at;
  };
  std::vector<Question> questions_;
  int unanswered_ = 0;
  SteadyTime reach_at_{};
  uint64_t acked_bytes_ = 0;  // bytes written up to the last question answered
  SteadyTime last_answer_at_{};
  SteadyTime::duration round_trip_{};  // of the last answer
  double rate_ = 0;                    // bytes a second the line carries (0: not measured)
  size_t flight_bytes_ = FIRST_FLIGHT_BYTES;
};

}  // namespace qs
