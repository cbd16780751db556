#pragma once
// The terminal's answers to the program's questions, picked out of its input: the status
// report `CSI 0 n` (the answer to `CSI 5 n`, which every terminal gives once it has dealt
// with everything sent before the question) and mode reports `CSI ? mode ; state $ y` (the
// answer to DECRQM). Pure. It only watches the bytes: the key decoder still reads them
// all and drops these sequences as keys it does not know. Any split of the bytes into
// feeds gives the same answers.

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
  friend bool operator==(const TerminalAnswer&, const TerminalAnswer&) = default;
};

class TerminalAnswers {
 public:
  // Appends to `out` the answers completed by `bytes`.
  void Feed(std::string_view bytes, std::vector<TerminalAnswer>& out);
  void Reset() { state_ = State::Ground; }

 private:
  enum class State : uint8_t { Ground, Escape, Csi };
  static constexpr size_t MAX_PARAMETERS = 16;

  void Finish(char final_byte, std::vector<TerminalAnswer>& out) const;

  State state_ = State::Ground;
  std::string parameters_;  // private marker, parameters and intermediates of the CSI
};

}  // namespace qs
