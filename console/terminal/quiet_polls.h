#pragma once
// The key poll's promise of quiet: once a poll has found that nothing arrived and no read
// is due, the next few polls find no key as long as the attention flag
// (terminal/signals.h) stays clear. Such a poll costs one relaxed load: no system call,
// no clock reading. A scan polls once a record, so this is its common case.

#include "terminal/signals.h"

namespace qs {

class QuietPolls {
 public:
  // True when this poll was promised quiet (one promised poll is spent); false when it
  // must ask the terminal (no promise left, or something arrived: the promise ends).
  bool Spend() {
    if (left_ > 0 && !SignalWatch::Attention()) {
      --left_;
      return true;
    }
    left_ = 0;
    return false;
  }
  // Promises that the next `polls` polls find no key while the attention flag stays clear.
  void Promise(int polls) { left_ = polls; }
  // Takes the promise back (keys may be waiting that the flag does not tell of).
  void End() { left_ = 0; }

 private:
  int left_ = 0;
};

}  // namespace qs
