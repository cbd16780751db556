/*
 * Checks the code page 437 table both ways, from code to UTF-8 glyph and from Unicode code point
 * back to code. Decode joins the two: it turns a glyph's text into the code point the reverse
 * lookup takes. The round trip therefore relies on each glyph being one character, which an
 * earlier test checks.
 */
#include "model/cp437.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace qs {
namespace {

TEST(Cp437, GlyphSpotChecks) {
  const std::pair<int, const char*> cases[] = {
      {0, " "},        {4, "\u2666"},   {24, "\u2191"},  {25, "\u2193"},
      {32, " "},       {65, "A"},       {127, "\u2302"}, {179, "\u2502"},
      {196, "\u2500"}, {218, "\u250C"}, {219, "\u2588"}, {255, "\u00A0"},
  };
  for (auto [code, glyph] : cases) EXPECT_EQ(Cp437Glyph(code), glyph) << "code " << code;
}

TEST(Cp437, EveryGlyphIsOneNonControlCharacter) {
  for (int code = 0; code < 256; ++code) {
    std::string_view g = Cp437Glyph(static_cast<uint8_t>(code));
    ASSERT_FALSE(g.empty()) << code;
    auto lead = static_cast<unsigned char>(g[0]);
    // The lead byte alone tells how long a UTF-8 character is, so a second character or a cut one
    // fails the size check.
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    EXPECT_EQ(g.size(), length) << code;
    EXPECT_FALSE(lead < 0x20 || lead == 0x7F) << code;
    // C1 controls U+0080-U+009F are C2 80-C2 9F.
    EXPECT_FALSE(lead == 0xC2 && static_cast<unsigned char>(g[1]) < 0xA0) << code;
  }
}

// The code point of a one-character UTF-8 text.
char32_t Decode(std::string_view g) {
  auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(g[i])); };
  if (g.size() == 1) return b(0);
  if (g.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  // For example E2 99 A6 gives 0x2000 | 0x640 | 0x26 = U+2666.
  return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
}

TEST(Cp437, ReverseLookupRoundTripsEveryUniqueGlyph) {
  std::map<char32_t, int> uses;
  // Code 0 is left out because it shares the space with code 32, which would then count as used
  // twice and be skipped below.
  for (int code = 1; code < 256; ++code) ++uses[Decode(Cp437Glyph(static_cast<uint8_t>(code)))];
  for (int code = 1; code < 256; ++code) {
    char32_t cp = Decode(Cp437Glyph(static_cast<uint8_t>(code)));
    if (uses[cp] != 1) continue;
    EXPECT_EQ(Cp437FromUnicode(cp), std::optional<uint8_t>(code)) << "code " << code;
  }
  // Without this, shared glyphs would be skipped above unnoticed.
  EXPECT_EQ(uses.size(), 255u) << "codes 1-255 have 255 different glyphs";
}

TEST(Cp437, ReverseLookupOfOtherCodePoints) {
  EXPECT_EQ(Cp437FromUnicode(U'a'), 'a');
  EXPECT_EQ(Cp437FromUnicode(U'~'), '~');
  EXPECT_EQ(Cp437FromUnicode(U' '), ' ');
  EXPECT_EQ(Cp437FromUnicode(U'\u00E9'), 0x82);  // é
  // Codes 1-31 and 127 have glyphs, but the control characters with those numbers must not map to
  // them.
  for (char32_t control : {U'\0', U'\x01', U'\t', U'\n', U'\x1b', U'\x1f', U'\x7f', U'\x85'}) {
    EXPECT_EQ(Cp437FromUnicode(control), std::nullopt) << static_cast<int>(control);
  }
  EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), std::nullopt);  // € has no glyph here
  EXPECT_EQ(Cp437FromUnicode(U'\U0001F600'), std::nullopt);
}

}  // namespace
}  // namespace qs
