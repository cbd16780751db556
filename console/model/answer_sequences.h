#pragma once
// Which answer of the terminal a control sequence is, read from its body (control_sequence.h)
// by one table: the status report `CSI 0 n` (the answer to `CSI 5 n`), mode reports
// `CSI ? mode ; state $ y` and `CSI mode ; state $ y` (DECRQM's answers for a DEC private and
// an ANSI mode), and the cursor position report `CSI row ; column R`.
//
// A cursor position report has the shape of F3 with modifiers (`CSI 1 ; m R`): it is an
// answer only while the program waits for one. The program asks for none, so in its input
// that shape is always a key (key_sequences.h), and only the other answers, which no key
// resembles, are read as answers wherever they come (input_decoder.h).

#include <cstdint>
#include <optional>

#include "model/control_sequence.h"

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
  enum class Kind : uint8_t { Status, Mode, CursorPosition };
  Kind kind = Kind::Status;
  int mode = 0;  // for Mode
  ModeState state = ModeState::Unknown;
  bool ansi_mode = false;  // for Mode: an ANSI mode (reported without the '?')
  int row = 0;             // for CursorPosition, from 1
  int column = 0;
  friend bool operator==(const TerminalAnswer&, const TerminalAnswer&) = default;
};

// Which answers to read.
enum class AnswerSet : uint8_t {
  NotLikeAnyKey,  // the status and mode reports
  All             // the cursor position report too
};

// The answer of `ESC [ <body>`, complete with its final byte; nothing for any other
// sequence. A number written with a leading zero, or with sub-parameters, is no answer's.
std::optional<TerminalAnswer> CsiAnswer(const ControlSequence& body, AnswerSet set);
// Whether `ESC [ <body>`, not complete yet, may still become an answer of `set`.
bool MayBecomeAnswer(const ControlSequence& body, AnswerSet set);

}  // namespace qs
