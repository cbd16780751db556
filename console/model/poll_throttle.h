#pragma once
// The key poll's throttle: one countdown of polls that a key source has found quiet, kept
// beside the poll so that such a poll costs a count and one load, no call and no reading
// of the clock. A source that finds no key and nothing due arms it over its attention
// flag, a word the source sets (to nonzero) whenever keys may have come, at any moment,
// even in the middle of a poll; the throttle reads that word anew at every poll and knows
// nothing of what sets it. The next poll after the countdown, or after the word is set,
// asks the source, which reads the clock (the injected one) and arms the throttle again.
//
// The countdown follows the pace of the polls by the times it is armed at: when polls come
// fast it doubles (up to MAX_SKIPPED_POLLS), when the source is asked less often than once
// an ASK_INTERVAL it shrinks to the polls that came in one (at most half of it, down to
// none), so that the source is asked about once an ASK_INTERVAL whatever a poll costs. The console
// makes its frames at asked polls only (console.h), so the same countdown spares a scan's frame
// checks the clock too.

#include <chrono>

#include "model/clock.h"

namespace qs {

class PollThrottle {
 public:
  // The source's attention flag: set at any moment, so read as volatile at every poll.
  using AttentionFlag = volatile int;
  static constexpr int MAX_SKIPPED_POLLS = 63;
  static constexpr std::chrono::microseconds ASK_INTERVAL{1000};

  // True when this poll may find no key without asking the source (one counted poll is
  // spent); false when the source must be asked: the countdown has run out, or the flag
  // is set (the countdown ends).
  bool SkipPoll() {
    if (skips_left_ > 0 && *attention_ == 0) {
      --skips_left_;
      last_skipped_ = true;
      return true;
    }
    skips_left_ = 0;
    last_skipped_ = false;
    return false;
  }
  // The source, asked at `now`, found nothing: the polls up to the next ask find no key
  // as long as `attention` stays 0.
  void ArmQuiet(SteadyTime now, const AttentionFlag& attention) {
    const SteadyTime::duration since = now - last_armed_;
    if (armed_before_ && since < ASK_INTERVAL) {
      span_ = span_ * 2 + 1 > MAX_SKIPPED_POLLS ? MAX_SKIPPED_POLLS : span_ * 2 + 1;
    } else if (armed_before_) {  // as many polls as came in an ASK_INTERVAL, at most half
      const auto in_interval = span_ * SteadyTime::duration(ASK_INTERVAL) / since;
      span_ = static_cast<int>(in_interval < span_ / 2 ? in_interval : span_ / 2);
    }
    armed_before_ = true;
    last_armed_ = now;
    skips_left_ = span_;
    attention_ = &attention;
  }
  // The next poll asks the source (keys may be waiting that the flag does not tell of).
  void AskNextPoll() { skips_left_ = 0; }
  // The last poll was answered by the countdown, not by the source.
  bool last_poll_skipped() const { return last_skipped_; }

 private:
  int skips_left_ = 0;
  int span_ = 0;  // the polls skipped after each ask
  bool last_skipped_ = false;
  bool armed_before_ = false;
  SteadyTime last_armed_{};
  const AttentionFlag* attention_ = nullptr;
};

}  // namespace qs
