#include "model/key_sequences.h"

#include <iterator>
#include <span>
#include <variant>

namespace qs {
namespace {

using Key = std::variant<NamedKey, char32_t>;
constexpr int EMPTY = ControlSequence::EMPTY;

// Modifier bits from the xterm-style parameter value (1 + mask). Meta (8) counts as Alt, and
// so do kitty's Super (8), Hyper (16) and Meta (32); kitty's Caps Lock (64) and Num Lock
// (128) do not change the key.
unsigned ModifiersFromParameter(int value) {
  if (value <= 1) return 0;
  unsigned mask = static_cast<unsigned>(value - 1);
  unsigned modifiers = mask & (MOD_SHIFT | MOD_ALT | MOD_CTRL);
  if (mask & (8 | 16 | 32)) modifiers |= MOD_ALT;
  return modifiers;
}

// A "mods[:event]" field; nothing for a key release (event 3).
std::optional<unsigned> ModifierField(const ControlSequence& body, int field) {
  if (body.Value(field, 1) == 3) return std::nullopt;
  return ModifiersFromParameter(body.Value(field, 0));
}

// Keys ending in a letter: no parameters, "1;m" (xterm and the rest), or the older lone "m"
// (`SS3 5 A`, `SS3 2 P`).
std::optional<TerminalKey> LetterKey(const ControlSequence& body, Key key, unsigned modifiers) {
  std::optional<unsigned> held = 0;
  switch (body.FieldCount()) {
    case 0:
      break;
    case 1:
      held = ModifierField(body, 0);
      break;
    case 2:
      if (body.Value(0) > 1) return std::nullopt;
      held = ModifierField(body, 1);
      break;
    default:
      return std::nullopt;
  }
  if (!held) return std::nullopt;
  return TerminalKey{key, modifiers | *held};
}

struct FinalKey {
  char final_byte;
  Key key;
  unsigned modifiers = 0;
};

// The letters that end the same key after CSI and after SS3.
constexpr FinalKey SHARED_LETTER_KEYS[] = {
    {'A', NamedKey::Up},
    {'B', NamedKey::Down},
    {'C', NamedKey::Right},
    {'D', NamedKey::Left},
    {'H', NamedKey::Home},
    {'F', NamedKey::End},
    {'E', NamedKey::Keypad5},
    {'P', NamedKey::F1},
    {'Q', NamedKey::F2},
    // 'R' (F3): SS3's own; after CSI it is read apart
    {'S', NamedKey::F4},
};

constexpr FinalKey CSI_LETTER_KEYS[] = {
    {'G', NamedKey::Keypad5},  // the Linux console
    {'Z', NamedKey::Tab, MOD_SHIFT},
    // rxvt Shift + arrows
    {'a', NamedKey::Up, MOD_SHIFT},
    {'b', NamedKey::Down, MOD_SHIFT},
    {'c', NamedKey::Right, MOD_SHIFT},
    {'d', NamedKey::Left, MOD_SHIFT},
};

constexpr FinalKey SS3_KEYS[] = {
    {'R', NamedKey::F3},  // after CSI, see ModifiedF3Key
    // rxvt Ctrl + arrows, and its Keypad 5
    {'a', NamedKey::Up, MOD_CTRL},
    {'b', NamedKey::Down, MOD_CTRL},
    {'c', NamedKey::Right, MOD_CTRL},
    {'d', NamedKey::Left, MOD_CTRL},
    {'u', NamedKey::Keypad5},
    // the numeric keypad in application keypad mode
    {'M', NamedKey::Enter},
    {'X', U'='},
    {'j', U'*'},
    {'k', U'+'},
    {'l', U','},
    {'m', U'-'},
    {'n', U'.'},
    {'o', U'/'},
    {'p', U'0'},
    {'q', U'1'},
    {'r', U'2'},
    {'s', U'3'},
    {'t', U'4'},
    {'v', U'6'},
    {'w', U'7'},
    {'x', U'8'},
    {'y', U'9'},
};

// The key of a body ending in a letter: the letters both introducers share, then its own.
std::optional<TerminalKey> FinalLetterKey(const ControlSequence& body,
                                          std::span<const FinalKey> own) {
  for (std::span<const FinalKey> table : {std::span<const FinalKey>(SHARED_LETTER_KEYS), own}) {
    for (const FinalKey& entry : table) {
      if (entry.final_byte == body.Final()) return LetterKey(body, entry.key, entry.modifiers);
    }
  }
  return std::nullopt;
}

struct NumberKey {
  int number;
  NamedKey key;
  unsigned modifiers = 0;
};

// `CSI n ~` (and rxvt's `CSI n $`, `n ^`, `n @`). 200 and 201, the bracketed-paste markers,
// are deliberately absent: they are dropped like any other unknown number.
constexpr NumberKey TILDE_KEYS[] = {
    {1, NamedKey::Home},
    {2, NamedKey::Insert},
    {3, NamedKey::Delete},
    {4, NamedKey::End},
    {5, NamedKey::PageUp},
    {6, NamedKey::PageDown},
    {7, NamedKey::Home},
    {8, NamedKey::End},
    {11, NamedKey::F1},
    {12, NamedKey::F2},
    {13, NamedKey::F3},
    {14, NamedKey::F4},
    {15, NamedKey::F5},
    {17, NamedKey::F6},
    {18, NamedKey::F7},
    {19, NamedKey::F8},
    {20, NamedKey::F9},
    {21, NamedKey::F10},
    {23, NamedKey::F11},
    {24, NamedKey::F12},
    // rxvt and the Linux console send Shift-F3..F10 as the codes after F12 (their Shift-F1
    // and Shift-F2 are the F11 and F12 codes, and are read as F11 and F12).
    {25, NamedKey::F3, MOD_SHIFT},
    {26, NamedKey::F4, MOD_SHIFT},
    {28, NamedKey::F5, MOD_SHIFT},
    {29, NamedKey::F6, MOD_SHIFT},
    {31, NamedKey::F7, MOD_SHIFT},
    {32, NamedKey::F8, MOD_SHIFT},
    {33, NamedKey::F9, MOD_SHIFT},
    {34, NamedKey::F10, MOD_SHIFT},
};

// kitty's code points for the keys of the numeric keypad.
constexpr int KITTY_KEYPAD_FIRST = 57399;
constexpr Key KITTY_KEYPAD[] = {
    U'0',
    U'1',
    U'2',
    U'3',
    U'4',
    U'5',
    U'6',
    U'7',
    U'8',
    U'9',
    U'.',
    U'/',
    U'*',
    U'-',
    U'+',
    NamedKey::Enter,
    U'=',
    U',',
    NamedKey::Left,
    NamedKey::Right,
    NamedKey::Up,
    NamedKey::Down,
    NamedKey::PageUp,
    NamedKey::PageDown,
    NamedKey::Home,
    NamedKey::End,
    NamedKey::Insert,
    NamedKey::Delete,
    NamedKey::Keypad5,
};

bool IsCharacter(int code) {
  return code >= 0x20 && code != 0x7F && code <= 0x10FFFF && !(code >= 0xD800 && code < 0xE000);
}

// A key given by its code point, as the extended forms do. `text` is the text the key
// typed and `shifted` its shifted form, when the terminal says (kitty).
std::optional<TerminalKey> CodePointKey(int code, unsigned modifiers, int shifted, int text) {
  switch (code) {
    case 8:
    case 127:
      return TerminalKey{NamedKey::Backspace, modifiers};
    case 9:
      return TerminalKey{NamedKey::Tab, modifiers};
    case 13:
      return TerminalKey{NamedKey::Enter, modifiers};
    case 27:
      return TerminalKey{NamedKey::Escape, modifiers};
  }
  int keypad = code - KITTY_KEYPAD_FIRST;
  if (keypad >= 0 && keypad < static_cast<int>(std::size(KITTY_KEYPAD))) {
    return TerminalKey{KITTY_KEYPAD[keypad], modifiers};
  }
  if (!IsCharacter(code) || (code >= 0xE000 && code < 0xF900)) return std::nullopt;
  if (!(modifiers & (MOD_CTRL | MOD_ALT))) {
    if (IsCharacter(text)) {
      code = text;
      modifiers &= ~MOD_SHIFT;
    } else if ((modifiers & MOD_SHIFT) && IsCharacter(shifted)) {
      code = shifted;
      modifiers &= ~MOD_SHIFT;
    }
  }
  return TerminalKey{static_cast<char32_t>(code), modifiers};
}

// xterm modifyOtherKeys: CSI 27 ; m ; code ~
std::optional<TerminalKey> ModifyOtherKeysKey(const ControlSequence& body) {
  if (body.FieldCount() != 3) return std::nullopt;
  std::optional<unsigned> modifiers = ModifierField(body, 1);
  if (!modifiers) return std::nullopt;
  return CodePointKey(body.Value(2), *modifiers, EMPTY, EMPTY);
}

std::optional<TerminalKey> NumberedKey(const ControlSequence& body, char final_byte) {
  int number = body.Value(0);
  if (number == 27 && final_byte == '~') return ModifyOtherKeysKey(body);
  unsigned modifiers = 0;
  if (final_byte == '~') {
    if (body.FieldCount() > 2) return std::nullopt;
    std::optional<unsigned> held = ModifierField(body, 1);
    if (!held) return std::nullopt;
    modifiers = *held;
  } else {  // rxvt: no parameter after the number, the final byte tells the modifiers
    if (body.FieldCount() != 1) return std::nullopt;
    modifiers = final_byte == '$' ? MOD_SHIFT : final_byte == '^' ? MOD_CTRL : MOD_CTRL | MOD_SHIFT;
  }
  for (const NumberKey& entry : TILDE_KEYS) {
    if (entry.number == number) return TerminalKey{entry.key, entry.modifiers | modifiers};
  }
  return std::nullopt;
}

// CSI code[:shifted[:base]] [; mods[:event] [; text]] u
std::optional<TerminalKey> CodeUKey(const ControlSequence& body) {
  if (body.FieldCount() < 1 || body.FieldCount() > 3) return std::nullopt;
  std::optional<unsigned> modifiers = ModifierField(body, 1);
  if (!modifiers) return std::nullopt;
  int text = body.SubCount(2) == 1 ? body.Value(2) : EMPTY;
  return CodePointKey(body.Value(0, 0), *modifiers, body.Value(0, 1), text);
}

// F3 with modifiers, `CSI 1;m R`, has the shape of a cursor-position report. The program
// asks for no such report (the answers read from its input are those no key resembles,
// answer_sequences.h), so that shape is a key; every other `CSI r;c R` is dropped.
std::optional<TerminalKey> ModifiedF3Key(const ControlSequence& body) {
  if (body.FieldCount() != 2 || body.Value(0) != 1 || body.Value(1) < 2) return std::nullopt;
  return LetterKey(body, NamedKey::F3, 0);
}

}  // namespace

std::optional<TerminalKey> CsiKey(const ControlSequence& body) {
  if (!body.Plain()) return std::nullopt;
  const char final_byte = body.Final();
  switch (final_byte) {
    case '~':
    case '$':
    case '^':
    case '@':
      if (body.Value(0) == EMPTY) return std::nullopt;
      return NumberedKey(body, final_byte);
    case 'u':
      return CodeUKey(body);
    case 'R':
      return ModifiedF3Key(body);
  }
  return FinalLetterKey(body, CSI_LETTER_KEYS);
}

std::optional<TerminalKey> Ss3Key(const ControlSequence& body) {
  if (!body.Plain()) return std::nullopt;
  return FinalLetterKey(body, SS3_KEYS);
}

std::optional<TerminalKey> LinuxConsoleKey(char byte) {
  if (byte < 'A' || byte > 'E') return std::nullopt;
  return TerminalKey{FunctionKey(byte - 'A' + 1)};
}

}  // namespace qs
