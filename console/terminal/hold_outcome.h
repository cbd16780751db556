#pragma once
// What a step of the hold on the terminal came to, as a value: the hold goes on; a
// termination signal ended it (the program ends by that signal); or the terminal is lost
// to the program (it hung up, or it could not be taken or taken up again: why, as a
// Status). Inside the terminal layer an end is only answered; the terminal turns it into
// the program's way out (terminal/exits.h) where the layer meets the program.

#include <utility>

#include "terminal/status.h"

namespace qs {

class [[nodiscard]] HoldOutcome {
 public:
  HoldOutcome() = default;  // the hold goes on

  static HoldOutcome TerminatedBy(int sig) {
    HoldOutcome o;
    o.termination_ = sig;
    return o;
  }
  static HoldOutcome Lost(Status why) {
    HoldOutcome o;
    o.lost_ = std::move(why);
    return o;
  }
  static HoldOutcome HungUp() { return Lost(Status::Failure("the terminal hung up")); }

  bool goes_on() const { return termination_ == 0 && lost_.ok(); }
  // The termination signal that ended the hold, 0 for none.
  int termination() const { return termination_; }
  bool lost() const { return !lost_.ok(); }
  // Why the terminal is lost (success when it is not).
  const Status& why_lost() const { return lost_; }

 private:
  int termination_ = 0;
  Status lost_;
};

}  // namespace qs
