#pragma once
// The terminal's answers to the program's questions, taken out of its input: the status
// report `CSI 0 n` (the answer to `CSI 5 n`, which every terminal gives once it has dealt
// with everything sent before the question) and mode reports `CSI ? mode ; state $ y` and
// `CSI mode ; state $ y` (the answers to DECRQM, for a DEC private and an ANSI mode).
// Pure. Everything else passes on, in order, to the key decoder; so an answer that comes
// right behind an Esc key never joins it into another key.
//
// Bytes that may begin an answer are held back only while more of it may follow in the
// same feed, or, once three bytes of it (`ESC [` and one more) have come, until the next
// feed: a lone ESC at the end of a feed is passed on at once, so the Esc key is never
// held up. An answer cut after its first one or two bytes is passed on as it comes (the
// key decoder drops it as a sequence that is no key).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// What a mode report says of a mode.
enum class ModeState : uint8_t {
  Unknown,          // 0: the terminal does not know the mode
  Set,              // 1
  Reset,            // 2
  PermanentlySet,   // 3
  PermanentlyReset  // 4
};

struct TerminalAnswer {
  enum class Kind : uint8_t { Status, Mode };
  Kind kind = Kind::Status;
  int mode = 0;  // for Mode
  ModeState state = ModeState::Unknown;
  bool ansi_mode = false;  // for Mode: an ANSI mode (reported without the '?')
  friend bool operator==(const TerminalAnswer&, const TerminalAnswer&) = default;
};

class TerminalAnswers {
 public:
  // Appends to `answers` the answers completed by `bytes`, and to `keys` every other byte.
  void Feed(std::string_view bytes, std::vector<TerminalAnswer>& answers, std::string& keys);
  void Reset() { held_.clear(); }

 private:
  static constexpr size_t MAX_ANSWER_BYTES = 16;
  static constexpr size_t HELD_ACROSS_FEEDS = 3;
  void Step(char c, std::vector<TerminalAnswer>& answers, std::string& keys);

  std::string held_;  // what may be the start of an answer
};

}  // namespace qs
