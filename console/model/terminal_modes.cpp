#include "model/terminal_modes.h"

#include <cstdint>
#include <iterator>

namespace qs {

namespace {

// How the program uses one mode of the terminal.
struct ModeUse {
  enum class Family : uint8_t { Private, Ansi };
  enum class Role : uint8_t {
    Held,   // put in `held_set` at set-up, given back at the end
    Frame,  // set before each frame and reset after it, only where the terminal told it
            // can be changed (synchronized output: the terminal shows whole frames only);
            // reset at the end whatever was found, since a terminal left inside an update
            // shows nothing more
  };
  int number = 0;
  Family family = Family::Private;
  Role role = Role::Held;
  bool held_set = false;       // Held: the state the program runs in
  bool needed = false;         // Held: changed even when its state is not told (then put
                               // back to `usual`)
  bool usual = false;          // the state terminals start in
  bool frames_change = false;  // Held: the frames change it too, so it is always put back
};

using Family = ModeUse::Family;
using Role = ModeUse::Role;

// The modes the program uses, in the order they are set (they are put back in the reverse
// order). Alt keys need no mode: the program uses none.
constexpr ModeUse MODE_USES[] = {
    // The alternate screen.
    {.number = 1049, .held_set = true, .needed = true},
    // Autowrap. The frames never rely on it (they position after the last column), so it
    // is turned off only where its state is known.
    {.number = 7, .usual = true},
    // The cursor shown.
    {.number = 25, .needed = true, .usual = true, .frames_change = true},
    // Insert mode.
    {.number = 4, .family = Family::Ansi, .needed = true},
    // Origin mode.
    {.number = 6, .needed = true},
    // Left and right margins.
    {.number = 69, .needed = true},
    // Synchronized output.
    {.number = 2026, .role = Role::Frame},
};
constexpr size_t MODE_COUNT = std::size(MODE_USES);

const ModeTemplates& FormsOf(const ModeUse& use, const EscapeVocabulary& v) {
  return use.family == Family::Ansi ? v.ansi_modes : v.private_modes;
}

}  // namespace

TerminalModes::TerminalModes(const EscapeVocabulary& vocabulary)
    : vocabulary_(vocabulary), states_(MODE_COUNT, ModeState::Unknown) {}

std::string TerminalModes::Text(size_t i, bool set) const {
  const ModeTemplates& forms = FormsOf(MODE_USES[i], vocabulary_);
  return ModeTemplates::Fill(set ? forms.set : forms.reset, MODE_USES[i].number);
}

std::string TerminalModes::Questions() const {
  if (!vocabulary_.ansi) return {};  // a terminal that is not ANSI is asked nothing
  std::string s;
  for (const ModeUse& use : MODE_USES) {
    s += ModeTemplates::Fill(FormsOf(use, vocabulary_).question, use.number);
  }
  s += vocabulary_.status_question;
  return s;
}

void TerminalModes::Take(const TerminalAnswer& answer) {
  if (kept_ || answer.kind != TerminalAnswer::Kind::Mode) return;
  const Family family = answer.ansi_mode ? Family::Ansi : Family::Private;
  for (size_t i = 0; i < MODE_COUNT; ++i) {
    if (MODE_USES[i].number == answer.mode && MODE_USES[i].family == family) {
      states_[i] = answer.state;
    }
  }
}

bool TerminalModes::Changes(size_t i) const {
  if (!vocabulary_.ansi) return false;
  const ModeUse& use = MODE_USES[i];
  const bool settable = states_[i] == ModeState::Set || states_[i] == ModeState::Reset;
  if (use.role == Role::Frame) return settable;
  switch (states_[i]) {
    case ModeState::Set:
      return !use.held_set || use.frames_change;
    case ModeState::Reset:
      return use.held_set || use.frames_change;
    case ModeState::Unknown:
      return use.needed;
    case ModeState::PermanentlySet:
    case ModeState::PermanentlyReset:
      return false;
  }
  return false;
}

bool TerminalModes::StateToRestore(size_t i) const {
  switch (states_[i]) {
    case ModeState::Set:
      return true;
    case ModeState::Reset:
      return false;
    default:
      return MODE_USES[i].usual;
  }
}

std::string TerminalModes::SetUpText() const {
  std::string s;
  if (vocabulary_.ansi) {
    for (size_t i = 0; i < MODE_COUNT; ++i) {
      if (MODE_USES[i].role == Role::Held && Changes(i)) s += Text(i, MODE_USES[i].held_set);
    }
    s += vocabulary_.whole_scroll_region;
    s += vocabulary_.ascii_shifted_in;
  }
  // A terminal that is not ANSI: its entry's own modes, all of them.
  for (const EscapeMode& m : vocabulary_.modes) s += m.set;
  return s;
}

std::string TerminalModes::RestoreText() const {
  // A frame cut inside a run of line drawing leaves the set on.
  std::string s(vocabulary_.reset);
  if (!vocabulary_.reset_ends_line_drawing) s += vocabulary_.line_drawing_off;
  for (auto m = vocabulary_.modes.rbegin(); m != vocabulary_.modes.rend(); ++m) s += m->undo;
  for (size_t i = MODE_COUNT; i-- > 0;) {
    if (Changes(i)) s += Text(i, MODE_USES[i].role == Role::Held && StateToRestore(i));
  }
  return s;
}

std::string TerminalModes::FrameBegin() const {
  std::string s;
  for (size_t i = 0; i < MODE_COUNT; ++i) {
    if (MODE_USES[i].role == Role::Frame && Changes(i)) s += Text(i, true);
  }
  return s;
}

std::string TerminalModes::FrameEnd() const {
  std::string s;
  for (size_t i = MODE_COUNT; i-- > 0;) {
    if (MODE_USES[i].role == Role::Frame && Changes(i)) s += Text(i, false);
  }
  return s;
}

}  // namespace qs
