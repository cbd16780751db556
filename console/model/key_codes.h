#pragma once
// PC keys: an ordinary key is its character, an extended key the character 0 and a scan
// code, as the PC's keyboard gives them.

#include <cassert>
#include <cstdint>

namespace qs {

// KEY_ESC is also the control character that begins every escape sequence.
inline constexpr char KEY_ESC = 27;
inline constexpr char KEY_ENTER = 13;
inline constexpr char KEY_BACKSPACE = 8;
inline constexpr char KEY_TAB = 9;
inline constexpr char KEY_CTRL_C = 3;
inline constexpr char KEY_CTRL_Z = 26;

// Scan codes of the extended keys the program acts on.
inline constexpr int SCAN_HOME = 71;
inline constexpr int SCAN_UP = 72;
inline constexpr int SCAN_PGUP = 73;
inline constexpr int SCAN_LEFT = 75;
inline constexpr int SCAN_RIGHT = 77;
inline constexpr int SCAN_END = 79;
inline constexpr int SCAN_DOWN = 80;
inline constexpr int SCAN_PGDN = 81;
inline constexpr int SCAN_INS = 82;
inline constexpr int SCAN_DEL = 83;
inline constexpr int SCAN_CTRL_LEFT = 115;
inline constexpr int SCAN_CTRL_RIGHT = 116;
inline constexpr int SCAN_CTRL_END = 117;
// Not a PC key: a character typed that code page 437 has no glyph for. Every place that
// reads keys takes it as a key it has no use for (the menu, the browser and the line
// input beep).
inline constexpr int SCAN_NO_GLYPH = 255;

// One key. Its text, as the program's key reads give it, is the character alone or, for
// an extended key, NUL and the scan code.
struct PcKey {
  uint8_t character = 0;  // code page 437; 0 for an extended key
  uint8_t scan = 0;       // an extended key's scan code; 0 for an ordinary key

  // An ordinary key: a character other than NUL (NUL is the extended key Ctrl-2).
  static constexpr PcKey Char(char c) {
    assert(c != '\0');
    return {static_cast<uint8_t>(c), 0};
  }
  static constexpr PcKey Extended(int scan) {
    assert(scan >= 0 && scan <= 255);
    return {0, static_cast<uint8_t>(scan)};
  }
  constexpr bool extended() const { return character == 0; }
  friend constexpr bool operator==(const PcKey&, const PcKey&) = default;
};

inline constexpr PcKey ESC_KEY = PcKey::Char(KEY_ESC);

// Upper-cases a key through its text, as the menu, the search's pause and the browser
// read keys: a-z become A-Z, and so does the second byte of an extended key's text, its
// scan code. So an extended key with a scan code from 97 to 122 reads as the one 32 below
// it: Ctrl-F10 (103) as Home (71), Alt-F1 (104) as Up (72), Alt-F2 (105) as PgUp (73),
// Alt-F8 (111) as End (79), Alt-F9 (112) as Down (80), Alt-F10 (113) as PgDn (81), and
// Ctrl-Home (119) as Shift-F4 (87). The browser acts on the first six as on the keys they
// read as; the menu and the pause act on no extended key.
constexpr PcKey UpperCaseKeyText(PcKey key) {
  auto upper = [](uint8_t c) { return static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c); };
  return {upper(key.character), upper(key.scan)};
}

}  // namespace qs
