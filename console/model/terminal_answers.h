#pragma once
// The terminal's answers to the program's questions, taken out of its input: the status
// report `CSI 0 n` (the answer to `CSI 5 n`, which every terminal gives once it has dealt
// with everything sent before the question) and mode reports `CSI ? mode ; state $ y` and
// `CSI mode ; state $ y` (the answers to DECRQM, for a DEC private and an ANSI mode), read
// by the answer table (answer_sequences.h). Pure: the caller passes the time. Everything
// else passes on, in order, to the key decoder; so an answer that comes right behind an
// Esc key never joins it into another key.
//
// Bytes that may begin an answer are held back while more of it may follow in the same
// feed. At the end of a feed:
//  - while a question is open (the caller tells until when it waits for its answer), any
//    start of an answer, a lone ESC too, is held until the rest comes or that deadline:
//    an answer split after its ESC by a relay is still an answer, and an Esc key typed
//    meanwhile still acts once the deadline has passed (or at once when what follows it
//    is no answer);
//  - with no question open, a lone ESC or `ESC [` is passed on at once, so the Esc key is
//    never held up, and a longer start (`ESC [ 0`, `ESC [ ?`...) is held until the next
//    feed.
// A start held from an earlier feed that the next bytes do not continue is a cut answer
// when no key begins so (`ESC [ 0`, `ESC [ ?`): it is dropped, and the bytes after it are
// keys of their own. Any other (`ESC`, `ESC [`, `ESC [ 1`...) is passed on, with the time
// it came, so that a key's sequence split there is still the key.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/answer_sequences.h"
#include "model/clock.h"
#include "model/control_sequence.h"

namespace qs {

// Bytes for the key decoder, in order: `held`, which came at `held_at` (held back by an
// earlier feed), then `bytes`, which came with this feed.
struct KeyBytes {
  std::string held;
  SteadyTime held_at{};
  std::string bytes;
  bool empty() const { return held.empty() && bytes.empty(); }
  void clear() {
    held.clear();
    bytes.clear();
  }
};

class TerminalAnswers {
 public:
  // Appends to `answers` the answers completed by `bytes`, which came at `now`, and to
  // `keys` every other byte. `answer_due`: a question is open, and its answer is waited
  // for until then.
  void Feed(std::string_view bytes, SteadyTime now, std::optional<SteadyTime> answer_due,
            std::vector<TerminalAnswer>& answers, KeyBytes& keys);
  // Passes on (or drops, see above) what is held once its wait has ended by `now`.
  void Expire(SteadyTime now, KeyBytes& keys);
  // When what is held stops waiting; nothing when nothing waits on the clock.
  std::optional<SteadyTime> Deadline() const;
  void Reset() { Drop(); }

 private:
  static constexpr size_t MAX_ANSWER_BYTES = 16;
  // A start of an answer this long is held until the next feed even with no question open.
  static constexpr size_t HELD_ACROSS_FEEDS = 3;
  void Step(char c, SteadyTime now, std::vector<TerminalAnswer>& answers, KeyBytes& keys);
  // What is held is no answer: passed on, or dropped as a cut answer.
  void GiveUpHeld(KeyBytes& keys);
  void Drop();

  std::string held_;                      // what may be the start of an answer
  ControlSequence body_;                  // its body after `ESC [`, as read so far
  bool held_across_ = false;              // some of it came with an earlier feed
  SteadyTime held_at_{};                  // when its first byte came
  std::optional<SteadyTime> held_until_;  // when it stops waiting for the rest
};

}  // namespace qs
