#pragma once
// UTF-8, written and read in one place: the glyphs the terminal is sent, the characters
// it types, the arguments a complaint names. Only well-formed forms are read: no overlong
// form, no surrogate (U+D800-U+DFFF), nothing past U+10FFFF.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qs {

inline constexpr char32_t MAX_CODE_POINT = 0x10FFFF;
inline constexpr int MAX_UTF8_LENGTH = 4;

// The bytes of one character, held in place (so constant tables can keep them).
struct Utf8Character {
  char bytes[MAX_UTF8_LENGTH] = {};
  uint8_t length = 0;
  constexpr std::string_view view() const { return {bytes, length}; }
};

// The UTF-8 form of `cp`, a code point up to MAX_CODE_POINT that is no surrogate.
constexpr Utf8Character EncodeUtf8(char32_t cp) {
  Utf8Character u;
  auto put = [&u](uint32_t byte) { u.bytes[u.length++] = static_cast<char>(byte); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
  return u;
}

inline void AppendUtf8(std::string& out, char32_t cp) {
  out += EncodeUtf8(cp).view();
}

// A byte that continues a character (10xxxxxx), never one that begins one.
constexpr bool IsUtf8Continuation(uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// How many bytes the character that `lead` begins has: 1 for ASCII, 2 to 4 for the lead
// bytes of well-formed characters, 0 for a byte no character begins with (a continuation
// byte, 0xC0, 0xC1, 0xF5-0xFF).
int Utf8Length(uint8_t lead);

// Reads UTF-8 a byte at a time, as input arrives in pieces.
class Utf8Reader {
 public:
  enum class Step : uint8_t {
    Character,  // the byte ends a character: code_point()
    More,       // the byte begins or continues a character, which needs more
    Dropped,    // the byte begins no character: it is dropped
    Broken,     // the byte cannot continue the character begun: the bytes before it are
                // dropped, and the byte itself is not taken (read it afresh)
  };

  Step Take(uint8_t byte);
  char32_t code_point() const { return code_point_; }
  // A character is begun and not finished.
  bool inside() const { return left_ > 0; }
  void Reset() { left_ = 0; }

 private:
  char32_t code_point_ = 0;
  int left_ = 0;
  // The range the next continuation byte must lie in: narrower after the lead bytes
  // E0, ED, F0 and F4, which is what keeps out the overlong forms, the surrogates and
  // what lies past U+10FFFF.
  uint8_t low_ = 0x80, high_ = 0xBF;
};

struct DecodedUtf8 {
  char32_t code_point;
  size_t length;
};
// The whole, well-formed character at the start of `text`; nothing when `text` does not
// begin with one (empty, cut short or malformed).
std::optional<DecodedUtf8> DecodeUtf8(std::string_view text);

}  // namespace qs
