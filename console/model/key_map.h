#pragma once
// From a key as a terminal reports it to the PC's key. A terminal names a key (Up, F5,
// Tab, ...) or gives a typed character, plus the modifiers held; the PC gives one code for
// the strongest modifier only (Alt over Ctrl over Shift), or none at all for some
// combinations (Alt + Keypad 5, Alt + '!'), which are then no key.

#include <cstdint>
#include <optional>
#include <variant>

#include "model/key_codes.h"

namespace qs {

// Modifier bits, as in the xterm modifier parameter (its value less one). Meta and the
// other extra modifiers are folded into MOD_ALT before they get here.
inline constexpr unsigned MOD_SHIFT = 1;
inline constexpr unsigned MOD_ALT = 2;
inline constexpr unsigned MOD_CTRL = 4;

// The keys a terminal reports by name rather than as a character.
enum class NamedKey : uint8_t {
  Up,
  Down,
  Right,
  Left,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  Keypad5,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Tab,
  Enter,
  Backspace,
  Escape,
};

// The n-th function key, n = 1..12.
constexpr NamedKey FunctionKey(int n) {
  return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + n - 1);
}

// A key as the terminal reported it: a named key or a typed character (a Unicode code
// point), with the modifier bits held.
struct TerminalKey {
  std::variant<NamedKey, char32_t> key;
  unsigned modifiers = 0;
};

// The PC key, or nothing when the PC has no code for this key with its strongest
// modifier. Characters outside ASCII go through code page 437; one without a glyph there
// is the extended key SCAN_NO_GLYPH (with Alt or Ctrl: no key).
std::optional<PcKey> ToPcKey(const TerminalKey& key);

}  // namespace qs
