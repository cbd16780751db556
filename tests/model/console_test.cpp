#include "model/console.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/harness.h"

namespace qs {
namespace {

using namespace std::chrono_literals;

// Polls FrameDue as a scan does, the clock moving by `step` before each poll, until a
// frame is due or `limit` polls have found none; returns the polls made (limit + 1: none).
int PollsUntilAFrameIsDue(test::FakeConsole& f, std::chrono::microseconds step, int limit) {
  for (int polls = 1; polls <= limit; ++polls) {
    f.clock.AdvanceTo(f.clock.Monotonic() + step);
    if (f.console.FrameDue()) return polls;
  }
  return limit + 1;
}

// No frame is due while the last is younger than the frame interval, however many polls
// ask; one is due once it is that old.
TEST(ConsoleFrameTimer, AFrameIsDueOnlyOnceTheIntervalHasPassed) {
  test::FakeConsole f;
  f.console.Present();
  EXPECT_EQ(PollsUntilAFrameIsDue(f, 0us, 10'000), 10'001) << "the clock stands still";
  f.clock.AdvanceTo(f.clock.Monotonic() + Console::FRAME_INTERVAL - 1us);
  EXPECT_EQ(PollsUntilAFrameIsDue(f, 0us, 10'000), 10'001) << "just short of the interval";
  f.clock.AdvanceTo(f.clock.Monotonic() + 1us);
  EXPECT_LE(PollsUntilAFrameIsDue(f, 0us, 10'000), Console::MAX_POLLS_PER_CLOCK_READ);
}

// Polls that come fast read the clock rarely, but a frame is never later than one span of
// polls; polls that come slowly read it every time, so the frame is due at the first poll
// past the interval.
TEST(ConsoleFrameTimer, TheClockIsReadOftenEnoughForTheFrameToBeOnTime) {
  struct Case {
    const char* name;
    std::chrono::microseconds step;  // between polls
    int due_by;                      // the poll at which the frame is due at the latest
  };
  const int first_past = static_cast<int>(Console::FRAME_INTERVAL / 2ms) + 1;
  for (const Case& c : {Case{"fast polls", 1us, 16'667 + Console::MAX_POLLS_PER_CLOCK_READ},
                        Case{"slow polls", 2000us, first_past}}) {
    SCOPED_TRACE(c.name);
    test::FakeConsole f;
    f.console.Present();
    const int polls = PollsUntilAFrameIsDue(f, c.step, 100'000);
    EXPECT_LE(polls, c.due_by);
    EXPECT_GE(polls * c.step, Console::FRAME_INTERVAL) << "due before the interval passed";
  }
}

// Fast polls stretch the span between clock readings; once polls slow down it shrinks
// again, so the frames that follow are on time, not a whole span late each.
TEST(ConsoleFrameTimer, TheSpanShrinksAgainWhenPollsSlowDown) {
  test::FakeConsole f;
  f.console.Present();
  ASSERT_EQ(PollsUntilAFrameIsDue(f, 0us, 1000), 1001);  // the span at its widest
  const std::chrono::microseconds slow = 5000us;
  const int first_past = static_cast<int>(Console::FRAME_INTERVAL / slow) + 1;
  int polls = 0;
  for (int frame = 0; frame < 10; ++frame) {
    f.console.Present();
    polls = PollsUntilAFrameIsDue(f, slow, 1000);
  }
  EXPECT_EQ(polls, first_past);
}

// A key source that promises `promise` quiet polls each time it is asked and finds nothing,
// as the terminal does; it counts how often it is asked.
class PromisingKeys final : public KeySource {
 public:
  explicit PromisingKeys(int promise) : promise_(promise) {}
  void WaitForInput(std::optional<SteadyTime>) override {}
  void DiscardTypeAhead() override { quiet().Open(); }

  PollGate::Word wake = 0;
  int asked = 0;

 private:
  std::optional<PcKey> PollKeyNow() override {
    ++asked;
    if (wake != 0) return PcKey::Char('k');
    quiet().Shut(promise_, wake);
    return std::nullopt;
  }
  int promise_;
};

// Promised polls ask nothing of the source; the source's word, set between two polls,
// makes the very next one ask (a key typed then is not late), and so does the promise
// taken back.
TEST(KeySourceQuietPolls, PromisedPollsAskNothingTillTheWordOrTheEnd) {
  PromisingKeys keys(3);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(keys.PollKey(), std::nullopt);
  EXPECT_EQ(keys.asked, 2);  // polls 1 and 5 asked; 2-4 and 6 were promised

  keys.wake = 1;  // two promised polls are left
  EXPECT_EQ(keys.PollKey(), PcKey::Char('k'));
  EXPECT_EQ(keys.asked, 3);

  keys.wake = 0;
  EXPECT_EQ(keys.PollKey(), std::nullopt);  // asks, and promises again
  keys.DiscardTypeAhead();
  EXPECT_EQ(keys.PollKey(), std::nullopt);
  EXPECT_EQ(keys.asked, 5);
}

}  // namespace
}  // namespace qs
