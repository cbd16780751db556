#include "model/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "support/harness.h"

namespace qs {
namespace {

using test::MemoryDisplay;

using namespace std::chrono_literals;

// Polls FrameDue as a scan does, the clock moving by `step` before each poll, until a
// frame is due or `limit` polls have found none; returns the polls made (limit + 1: none).
int PollsUntilAFrameIsDue(Console& console, test::FakeClock& clock, std::chrono::microseconds step,
                          int limit) {
  for (int polls = 1; polls <= limit; ++polls) {
    clock.AdvanceTo(clock.Monotonic() + step);
    if (!console.PollKey() && console.FrameDue()) return polls;
  }
  return limit + 1;
}

// No frame is due while the last is younger than the frame interval, however many polls
// ask; one is due at the first poll once it is that old (a source that never finds quiet
// is asked at every poll).
TEST(ConsoleFrameTimer, AFrameIsDueOnlyOnceTheIntervalHasPassed) {
  test::FakeConsole f;
  f.console.Present();
  EXPECT_EQ(PollsUntilAFrameIsDue(f.console, f.clock, 0us, 10'000), 10'001)
      << "the clock stands still";
  f.clock.AdvanceTo(f.clock.Monotonic() + Console::FRAME_INTERVAL - 1us);
  EXPECT_EQ(PollsUntilAFrameIsDue(f.console, f.clock, 0us, 10'000), 10'001)
      << "just short of the interval";
  f.clock.AdvanceTo(f.clock.Monotonic() + 1us);
  EXPECT_EQ(PollsUntilAFrameIsDue(f.console, f.clock, 0us, 10'000), 1);
}

// A key source that finds quiet each time it is asked and finds no key, as the terminal
// does, arming the throttle by its clock; it counts how often it is asked.
class QuietKeys final : public KeySource {
 public:
  explicit QuietKeys(Clock& clock) : clock_(clock) {}
  void WaitForInput(std::optional<SteadyTime>) override {}
  void DiscardTypeAhead() override { throttle().AskNextPoll(); }

  PollThrottle::AttentionFlag attention = 0;
  int asked = 0;

 private:
  std::optional<PcKey> PollKeyNow() override {
    ++asked;
    if (attention != 0) return PcKey::Char('k');
    throttle().ArmQuiet(clock_.Monotonic(), attention);
    return std::nullopt;
  }
  Clock& clock_;
};

// Polls the source found quiet ask nothing of it; its attention flag, set between two
// polls, makes the very next one ask (a key typed then is not late), and so does the
// countdown taken back.
TEST(PollThrottle, SkippedPollsAskNothingUntilTheFlagIsSetOrTheCountdownEnds) {
  test::FakeClock clock;
  QuietKeys keys(clock);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(keys.PollKey(), std::nullopt);
  EXPECT_LT(keys.asked, 10) << "polls at one moment: the countdown grows";
  EXPECT_TRUE(keys.LastPollSkipped());

  const int asked = keys.asked;
  keys.attention = 1;
  EXPECT_EQ(keys.PollKey(), PcKey::Char('k'));
  EXPECT_EQ(keys.asked, asked + 1);
  EXPECT_FALSE(keys.LastPollSkipped());

  keys.attention = 0;
  EXPECT_EQ(keys.PollKey(), std::nullopt);
  keys.DiscardTypeAhead();
  EXPECT_EQ(keys.PollKey(), std::nullopt);
  EXPECT_EQ(keys.asked, asked + 3);
}

// The countdown follows the pace of the polls: polls that come fast ask the source once in
// a span of at most MAX_SKIPPED_POLLS + 1; polls that come slower than one an ASK_INTERVAL
// ask it every time.
TEST(PollThrottle, TheCountdownFollowsThePaceOfThePolls) {
  struct Case {
    const char* name;
    std::chrono::microseconds step;  // between polls
    int min_asked, max_asked;        // of 4096 polls
  };
  constexpr int POLLS = 4096;
  constexpr int SPAN = PollThrottle::MAX_SKIPPED_POLLS + 1;
  for (const Case& c : {Case{"fast polls", 1us, POLLS / SPAN, POLLS / SPAN + 8},
                        Case{"slow polls", 2000us, POLLS, POLLS}}) {
    SCOPED_TRACE(c.name);
    test::FakeClock clock;
    QuietKeys keys(clock);
    int longest_skip = 0, skip = 0;
    for (int i = 0; i < POLLS; ++i) {
      clock.AdvanceTo(clock.Monotonic() + c.step);
      EXPECT_EQ(keys.PollKey(), std::nullopt);
      skip = keys.LastPollSkipped() ? skip + 1 : 0;
      longest_skip = std::max(longest_skip, skip);
    }
    EXPECT_GE(keys.asked, c.min_asked);
    EXPECT_LE(keys.asked, c.max_asked);
    EXPECT_LE(longest_skip, PollThrottle::MAX_SKIPPED_POLLS);
  }
  // Fast, then slow: the span shrinks again, so the polls after it are not a span late.
  test::FakeClock clock;
  QuietKeys keys(clock);
  for (int i = 0; i < 1000; ++i) static_cast<void>(keys.PollKey());
  bool asked_once = false;
  int skipped_after = 0;
  for (int i = 0; i < 100; ++i) {
    clock.AdvanceTo(clock.Monotonic() + 5ms);
    static_cast<void>(keys.PollKey());
    if (asked_once && keys.LastPollSkipped()) ++skipped_after;
    asked_once = asked_once || !keys.LastPollSkipped();
  }
  EXPECT_EQ(skipped_after, 0) << "after the first slow ask, every poll asks";
}

// A scan's frame check costs nothing at a skipped poll (no frame is due there) and is on
// time all the same: with fast polls a frame is due at most a span of polls after the
// interval has passed, never before.
TEST(PollThrottle, FramesComeOnTimeThoughSkippedPollsReadNoClock) {
  test::FakeClock clock;
  QuietKeys keys(clock);
  MemoryDisplay display;
  Console console(keys, display, clock);
  console.Present();
  constexpr auto STEP = 1us;
  const int polls = PollsUntilAFrameIsDue(console, clock, STEP, 100'000);
  EXPECT_GE(polls * STEP, Console::FRAME_INTERVAL) << "due before the interval passed";
  EXPECT_LE(polls, Console::FRAME_INTERVAL / STEP + PollThrottle::MAX_SKIPPED_POLLS + 1);
}

}  // namespace
}  // namespace qs
