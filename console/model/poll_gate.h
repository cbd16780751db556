#pragma once
// A key source's promise of quiet polls: a count of polls that find no key without asking
// the source, kept beside the poll so that such a poll costs a count and one load, no call.
// The source decides when to promise and for how many polls; it also names a word that
// takes the promise back early, which it sets (to nonzero) whenever keys may have come, at
// any moment, even in the middle of a poll. The gate reads that word anew at every poll
// and knows nothing of what sets it.

namespace qs {

class PollGate {
 public:
  // The word that opens the gate early: set by the source at any moment, so read as
  // volatile at every poll.
  using Word = volatile int;

  // True when this poll was promised quiet (one promised poll is spent); false when the
  // source must be asked: no promise is left, or the word is set (the promise ends).
  bool Pass() {
    if (left_ > 0 && *open_ == 0) {
      --left_;
      return true;
    }
    left_ = 0;
    return false;
  }
  // Promises that the next `polls` polls find no key as long as `open` stays 0.
  void Shut(int polls, const Word& open) {
    left_ = polls;
    open_ = &open;
  }
  // Takes the promise back (keys may be waiting that the word does not tell of).
  void Open() { left_ = 0; }

 private:
  int left_ = 0;
  const Word* open_ = nullptr;
};

}  // namespace qs
