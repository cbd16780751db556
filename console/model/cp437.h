#pragma once
// Code page 437: each of the 256 codes as the UTF-8 text of its glyph (0 as a blank),
// and back from a Unicode code point to its code.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qs {

// UTF-8 text of the glyph of `code`; never empty, never a control character.
std::string_view Cp437Glyph(uint8_t code);
// The glyph of `code` as a Unicode code point (0 gives the blank's, U+0020).
char32_t Cp437CodePoint(uint8_t code);
// The code whose glyph is `code_point`, if there is one (ordinary ASCII maps to itself).
std::optional<uint8_t> Cp437FromUnicode(char32_t code_point);

// The full block, solid in the cell's colour.
inline constexpr uint8_t FULL_BLOCK = 219;

// Printable ASCII (space to tilde): what every terminal shows as itself, code page 437
// included.
constexpr bool IsPrintableAscii(char32_t c) {
  return c >= 0x20 && c < 0x7F;
}

}  // namespace qs
