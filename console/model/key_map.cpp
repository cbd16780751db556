/*
 * Reduces a terminal key to the single PC key code it produces, or to nothing. ToPcKey first cuts
 * the modifier bits down to one modifier, then looks a named key up in a table or sends a typed
 * character through the rules for that modifier. Both paths yield a 16-bit packed code, which
 * Unpack turns into a character or extended key at the very end. No state is kept between calls,
 * so the result depends on the key alone.
 */
#include "model/key_map.h"

#include <iterator>

#include "model/cp437.h"

namespace qs {
namespace {

enum class Modifier { None, Shift, Ctrl, Alt };

// The order of the tests is the precedence: Ctrl + Alt + A is looked up as Alt-A, and Ctrl + Shift
// + F1 as Ctrl-F1.
Modifier Strongest(unsigned modifiers) {
  if (modifiers & MOD_ALT) return Modifier::Alt;
  if (modifiers & MOD_CTRL) return Modifier::Ctrl;
  if (modifiers & MOD_SHIFT) return Modifier::Shift;
  return Modifier::None;
}

// A PC key packed into 16 bits: 0 no key, 1-255 that character, 0x100 + n NUL and
// scan code n.
using PackedKey = uint16_t;
constexpr PackedKey NO_KEY = 0;
// The argument must be 1 to 255: 0 would read as NO_KEY, and 256 or more as an extended key.
constexpr PackedKey Chr(int c) {
  return static_cast<PackedKey>(c);
}
constexpr PackedKey Ext(int scan) {
  return static_cast<PackedKey>(0x100 + scan);
}

// The packed ranges do not overlap, so two comparisons suffice: 315 (0x100 + 59) gives extended
// scan code 59, while 13 gives character 13.
std::optional<PcKey> Unpack(PackedKey key) {
  if (key == NO_KEY) return std::nullopt;
  if (key >= 0x100) return PcKey::Extended(key - 0x100);
  return PcKey::Char(static_cast<char>(key));
}

struct KeyRow {
  PackedKey plain, shift, ctrl, alt;
};

// The one table of named keys, indexed by NamedKey. Shift with a cursor or editing key
// gives the plain code; Alt + Keypad 5 has no code.
constexpr KeyRow NAMED_KEYS[] = {
    {Ext(SCAN_UP), Ext(SCAN_UP), Ext(141), Ext(152)},                    // Up
    {Ext(SCAN_DOWN), Ext(SCAN_DOWN), Ext(145), Ext(160)},                // Down
    {Ext(SCAN_RIGHT), Ext(SCAN_RIGHT), Ext(SCAN_CTRL_RIGHT), Ext(157)},  // Right
    {Ext(SCAN_LEFT), Ext(SCAN_LEFT), Ext(SCAN_CTRL_LEFT), Ext(155)},     // Left
    {Ext(SCAN_HOME), Ext(SCAN_HOME), Ext(119), Ext(151)},                // Home
    {Ext(SCAN_END), Ext(SCAN_END), Ext(SCAN_CTRL_END), Ext(159)},        // End
    {Ext(SCAN_PGUP), Ext(SCAN_PGUP), Ext(132), Ext(153)},                // PageUp
    {Ext(SCAN_PGDN), Ext(SCAN_PGDN), Ext(118), Ext(161)},                // PageDown
    {Ext(SCAN_INS), Ext(SCAN_INS), Ext(146), Ext(162)},                  // Insert
    {Ext(SCAN_DEL), Ext(SCAN_DEL), Ext(147), Ext(163)},                  // Delete
    {Ext(76), Ext(76), Ext(143), NO_KEY},                                // Keypad5
    {Ext(59), Ext(84), Ext(94), Ext(104)},                               // F1
    {Ext(60), Ext(85), Ext(95), Ext(105)},                               // F2
    {Ext(61), Ext(86), Ext(96), Ext(106)},                               // F3
    {Ext(62), Ext(87), Ext(97), Ext(107)},                               // F4
    {Ext(63), Ext(88), Ext(98), Ext(108)},                               // F5
    {Ext(64), Ext(89), Ext(99), Ext(109)},                               // F6
    {Ext(65), Ext(90), Ext(100), Ext(110)},                              // F7
    {Ext(66), Ext(91), Ext(101), Ext(111)},                              // F8
    {Ext(67), Ext(92), Ext(102), Ext(112)},                              // F9
    {Ext(68), Ext(93), Ext(103), Ext(113)},                              // F10
    {Ext(133), Ext(135), Ext(137), Ext(139)},                            // F11
    {Ext(134), Ext(136), Ext(138), Ext(140)},                            // F12
    {Chr(KEY_TAB), Ext(15), Ext(148), Ext(165)},                         // Tab
    {Chr(KEY_ENTER), Chr(KEY_ENTER), Chr(10), Ext(28)},                  // Enter
    {Chr(KEY_BACKSPACE), Chr(KEY_BACKSPACE), Chr(127), Ext(14)},         // Backspace
    {Chr(KEY_ESC), Chr(KEY_ESC), Chr(KEY_ESC), Ext(1)},                  // Escape
};
// Catches a missing or surplus row but not two rows swapped, so the rows must follow the enum's
// order and Escape must stay its last name.
static_assert(std::size(NAMED_KEYS) == static_cast<size_t>(NamedKey::Escape) + 1);

PackedKey NamedKeyCode(NamedKey key, Modifier modifier) {
  const KeyRow& row = NAMED_KEYS[static_cast<size_t>(key)];
  switch (modifier) {
    case Modifier::None:
      return row.plain;
    case Modifier::Shift:
      return row.shift;
    case Modifier::Ctrl:
      return row.ctrl;
    case Modifier::Alt:
      return row.alt;
  }
  return NO_KEY;
}

// Scan codes of Alt-A .. Alt-Z.
constexpr uint8_t ALT_LETTER_SCAN[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

bool IsLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Needs a letter that passed IsLetter. One comparison tells the cases apart because every
// lower-case ASCII letter lies above 'Z': both 'c' and 'C' give 2.
int LetterIndex(char32_t c) {
  return static_cast<int>(c >= 'a' ? c - 'a' : c - 'A');
}

PackedKey AltCharacter(char32_t c) {
  if (IsLetter(c)) return Ext(ALT_LETTER_SCAN[LetterIndex(c)]);
  if (c == '0') return Ext(129);
  // The digits follow the keyboard row, not their values: '1' is 120, '9' is 128, and '0' comes
  // after them at 129.
  if (c >= '1' && c <= '9') return Ext(120 + static_cast<int>(c - '1'));
  if (c == '-') return Ext(130);
  if (c == '=') return Ext(131);
  return NO_KEY;
}

PackedKey CtrlCharacter(char32_t c) {
  // Either case gives 1 to 26, so Ctrl-C is index 2 plus 1, character 3.
  if (IsLetter(c)) return Chr(LetterIndex(c) + 1);
  switch (c) {
    case '@':
    case '2':
    case ' ':
      // NUL goes out as an extended key because a packed 0 already means no key.
      return Ext(3);
    case '[':
      return Chr(27);
    case '\\':
      return Chr(28);
    case ']':
      return Chr(29);
    case '^':
    case '6':
      return Chr(30);
    case '_':
    case '-':
      return Chr(31);
    default:
      return NO_KEY;
  }
}

PackedKey PlainCharacter(char32_t c) {
  if (IsPrintableAscii(c)) return Chr(static_cast<int>(c));
  if (c < 0x80) return NO_KEY;  // a control character is no typed character
  std::optional<uint8_t> code = Cp437FromUnicode(c);
  // Still a key rather than nothing, so the line editor can beep at a character it cannot hold.
  if (!code) return Ext(SCAN_NO_GLYPH);
  return Chr(*code);
}

PackedKey CharacterCode(char32_t c, Modifier modifier) {
  switch (modifier) {
    case Modifier::Alt:
      return AltCharacter(c);
    case Modifier::Ctrl:
      return CtrlCharacter(c);
    case Modifier::Shift:
      // Only ASCII letters are raised here; Shift with '1' stays '1', since the shifted symbol
      // depends on the keyboard layout.
      if (c >= 'a' && c <= 'z') return Chr(static_cast<int>(c - 'a' + 'A'));
      return PlainCharacter(c);
    case Modifier::None:
      return PlainCharacter(c);
  }
  return NO_KEY;
}

}  // namespace

std::optional<PcKey> ToPcKey(const TerminalKey& key) {
  Modifier modifier = Strongest(key.modifiers);
  if (const NamedKey* named = std::get_if<NamedKey>(&key.key)) {
    return Unpack(NamedKeyCode(*named, modifier));
  }
  return Unpack(CharacterCode(std::get<char32_t>(key.key), modifier));
}

}  // namespace qs
