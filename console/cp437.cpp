/*
 * Converts between code page bytes and text for printable ASCII alone: another code gives a space,
 * another character gives nothing.
 */
#include "console/cp437.h"

namespace qs {

std::string_view Cp437Glyph(uint8_t code) {  // stub
  static char ascii[256][2];
  if (code < 32 || code > 126) return " ";
  // The table is static, so the returned view outlives the call.
  ascii[code][0] = static_cast<char>(code);
  return std::string_view(ascii[code], 1);
}

std::optional<uint8_t> Cp437FromUnicode(char32_t cp) {
  if (cp >= 32 && cp < 127) return static_cast<uint8_t>(cp);
  return std::nullopt;
}

}  // namespace qs
