#include "terminal/flight_pacing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace qs {
namespace {

using namespace std::chrono_literals;
const SteadyTime T0 = SteadyTime{} + 1h;

// The flight after one question answered: the line's speed measured over what it carried,
// as FLIGHT_TIME of it, within the sizes allowed. Nothing is measured from a flight too
// short to tell.
TEST(FlightPacing, TheNextFlightIsAQuarterSecondOfTheMeasuredLine) {
  struct Case {
    const char* what;
    uint64_t carried;
    std::chrono::milliseconds took;
    size_t flight;
  };
  const Case cases[] = {
      {"25 kB/s", 2500, 100ms, 6250},
      {"a line slower than the smallest flight", 200, 10s, FlightPacing::MIN_FLIGHT_BYTES},
      {"a line faster than the largest flight", 1'000'000, 1ms, FlightPacing::MAX_FLIGHT_BYTES},
      {"too little carried to measure", FlightPacing::MIN_FLIGHT_BYTES - 1, 1ms,
       FlightPacing::FIRST_FLIGHT_BYTES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlightPacing pacing;
    EXPECT_EQ(pacing.flight_bytes(), FlightPacing::FIRST_FLIGHT_BYTES);
    pacing.QuestionWritten(c.carried, T0);
    pacing.TakeStatusAnswer(T0 + c.took);
    EXPECT_EQ(pacing.flight_bytes(), c.flight);
    EXPECT_EQ(pacing.unanswered(), 0);
  }
}

// Two flights in the air: the second's time on the line counts from the first's answer,
// when the line was still busy with the first, not from when its question was written.
TEST(FlightPacing, AFlightBehindAnotherIsTimedFromTheAnswerBeforeIt) {
  FlightPacing pacing;
  pacing.QuestionWritten(1000, T0);
  pacing.QuestionWritten(2000, T0 + 10ms);
  pacing.TakeStatusAnswer(T0 + 100ms);  // 1000 bytes in 100 ms
  pacing.TakeStatusAnswer(T0 + 200ms);  // 1000 more in the 100 ms after
  EXPECT_EQ(pacing.flight_bytes(), 2500u);
  // A question now reaches the terminal once the line has carried the bytes ahead of it.
  pacing.QuestionWritten(2500, T0 + 300ms);
  EXPECT_EQ(pacing.answer_expected_at(), T0 + 350ms);
}

// Output waits for an answer only while the terminal answers, with every flight allowed in
// the air unanswered, and no longer than ANSWER_PATIENCE after the last can have reached
// the terminal; then it stops waiting for answers until one comes again.
TEST(FlightPacing, OutputWaitsForAnswersOnlyWithinThePatience) {
  FlightPacing pacing;
  pacing.QuestionWritten(100, T0);
  pacing.QuestionWritten(200, T0);
  EXPECT_FALSE(pacing.AwaitingAnswer(T0)) << "not yet known to answer";
  pacing.TakeStatusAnswer(T0 + 10ms);
  ASSERT_TRUE(pacing.answering());
  pacing.QuestionWritten(300, T0 + 20ms);
  ASSERT_EQ(pacing.unanswered(), FlightPacing::FLIGHTS_IN_AIR);
  const SteadyTime give_up = pacing.GiveUpAt();
  EXPECT_TRUE(pacing.AwaitingAnswer(give_up - 1ms));
  EXPECT_EQ(pacing.AnswerDue(give_up - 1ms), give_up);
  EXPECT_FALSE(pacing.Overdue(pacing.answer_expected_at() + FlightPacing::ANSWER_OVERDUE));
  EXPECT_TRUE(pacing.Overdue(pacing.answer_expected_at() + FlightPacing::ANSWER_OVERDUE + 1ms));
  EXPECT_FALSE(pacing.AwaitingAnswer(give_up));
  EXPECT_FALSE(pacing.AnswerDue(give_up));

  pacing.GiveUpIfOverdue(give_up - 1ms);
  EXPECT_EQ(pacing.unanswered(), 2) << "given up on before the patience ran out";
  pacing.GiveUpIfOverdue(give_up);
  EXPECT_EQ(pacing.unanswered(), 0);
  EXPECT_FALSE(pacing.answering());
  pacing.TakeStatusAnswer(give_up + 1s);  // a late answer: the terminal answers again
  EXPECT_TRUE(pacing.answering());
  EXPECT_EQ(pacing.unanswered(), 0);
}

}  // namespace
}  // namespace qs
