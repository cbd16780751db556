#include "terminal/flight_pacing.h"

#include <algorithm>

namespace qs {

void FlightPacing::Reopen() {
  questions_.clear();
  unanswered_ = 0;
  acked_bytes_ = 0;
}

void FlightPacing::TakeStatusAnswer(SteadyTime now) {
  answering_ = true;
  if (questions_.empty()) return;  // one given up on
  const Question q = questions_.front();
  questions_.erase(questions_.begin());
  unanswered_ = static_cast<int>(questions_.size());
  // What the line carried since it was last known idle: since the question was written,
  // or since the answer before, when it was still busy with this flight then.
  const uint64_t carried = q.bytes_at - std::min(acked_bytes_, q.bytes_at);
  const auto busy = std::chrono::duration<double>(now - std::max(q.written_at, last_answer_at_));
  if (carried >= MIN_FLIGHT_BYTES && busy.count() > 0) {
    rate_ = static_cast<double>(carried) / busy.count();
    const double flight = rate_ * std::chrono::duration<double>(FLIGHT_TIME).count();
    flight_bytes_ =
        static_cast<size_t>(std::clamp(flight, double{MIN_FLIGHT_BYTES}, double{MAX_FLIGHT_BYTES}));
  }
  acked_bytes_ = q.bytes_at;
  last_answer_at_ = now;
  round_trip_ = now - q.written_at;
}

void FlightPacing::QuestionWritten(uint64_t bytes_at, SteadyTime now) {
  questions_.push_back({bytes_at, now});
  unanswered_ = static_cast<int>(questions_.size());
  // The question reaches the terminal once the line has carried what is ahead of it.
  const uint64_t ahead = bytes_at - std::min(acked_bytes_, bytes_at);
  SteadyTime::duration carry = round_trip_;
  if (rate_ > 0) {
    carry = std::chrono::duration_cast<SteadyTime::duration>(
        std::chrono::duration<double>(static_cast<double>(ahead) / rate_));
  }
  reach_at_ = now + carry;
}

void FlightPacing::GiveUpIfOverdue(SteadyTime now) {
  if (unanswered_ == 0 || now < reach_at_ + ANSWER_PATIENCE) return;
  answering_ = false;
  questions_.clear();
  unanswered_ = 0;
}

std::optional<SteadyTime> FlightPacing::AnswerDue(SteadyTime now) const {
  if (unanswered_ == 0 || now >= reach_at_ + ANSWER_PATIENCE) return std::nullopt;
  return reach_at_ + ANSWER_PATIENCE;
}

bool FlightPacing::AwaitingAnswer(SteadyTime now) const {
  return answering_ && unanswered_ >= FLIGHTS_IN_AIR && now < reach_at_ + ANSWER_PATIENCE;
}

bool FlightPacing::Overdue(SteadyTime now) const {
  return answering_ && unanswered_ > 0 && now > reach_at_ + ANSWER_OVERDUE;
}

}  // namespace qs
