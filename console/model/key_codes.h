#pragma once
// PC key texts: one character for an ordinary key, NUL + scan code for an extended key.

#include <cassert>
#include <string>
#include <string_view>

namespace qs {

// KEY_ESC is also the control character that begins every escape sequence.
inline constexpr char KEY_ESC = 27;
inline constexpr std::string_view ESC_KEY{&KEY_ESC, 1};  // the Esc key's key text
inline constexpr char KEY_ENTER = 13;
inline constexpr char KEY_BACKSPACE = 8;
inline constexpr char KEY_TAB = 9;
inline constexpr char KEY_CTRL_C = 3;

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

inline std::string ExtendedKey(int scan) {
  assert(scan >= 0 && scan <= 255);
  return std::string{'\0', static_cast<char>(static_cast<unsigned char>(scan))};
}
inline bool IsExtendedKey(const std::string& key) {
  return key.size() == 2 && key[0] == '\0';
}
inline int ScanCode(const std::string& key) {
  assert(IsExtendedKey(key));
  return static_cast<unsigned char>(key[1]);
}

}  // namespace qs
