#pragma once
// Mode negotiation: the table of the terminal's modes the program uses, and from it what
// to ask at start-up, what to set while the program holds the terminal, what to give back
// and what goes around each frame. Pure: the texts come from the escape vocabulary.
//
// A mode is changed only when its state is known, or when the program cannot do without
// it, and is put back as it was found (a needed mode whose state was not told goes back to
// the state terminals start in), but for synchronized output, which is reset at the end
// whatever was found (a terminal left inside an update shows nothing more). What no question tells,
// the scroll region and the character sets, is undone at set-up and left as a fresh terminal has
// it.

#include <string>
#include <vector>

#include "model/answer_sequences.h"
#include "model/escape_vocabulary.h"

namespace qs {

class TerminalModes {
 public:
  // Keeps a reference to `vocabulary`, which must outlive it.
  explicit TerminalModes(const EscapeVocabulary& vocabulary);

  // The questions of start-up: each mode's state, then a status report, whose answer tells
  // that every answer the terminal gives has come. Nothing for a terminal that is not ANSI.
  std::string Questions() const;
  // A mode report of the terminal (any other answer is not for it).
  void Take(const TerminalAnswer& answer);
  // The set-up went out: the states told so far are the ones it acted on, and an answer
  // that comes later changes no text (the restore undoes what was done). Reopen(): a new
  // hold on the terminal, whose answers count again.
  void Keep() { kept_ = true; }
  void Reopen() { kept_ = false; }

  // What puts the terminal into the program's modes, and what gives them back (the
  // colours and every mode changed, in the reverse order).
  std::string SetUpText() const;
  std::string RestoreText() const;
  // What goes before and after each frame (nothing unless the terminal told it can).
  std::string FrameBegin() const;
  std::string FrameEnd() const;

 private:
  bool Changes(size_t i) const;
  bool StateToRestore(size_t i) const;
  std::string Text(size_t i, bool set) const;

  const EscapeVocabulary& vocabulary_;
  std::vector<ModeState> states_;  // as told, per mode of the table
  bool kept_ = false;
};

}  // namespace qs
