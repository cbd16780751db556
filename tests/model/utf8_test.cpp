#include "model/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qs {
namespace {

std::string Hex(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    static const char DIGITS[] = "0123456789ABCDEF";
    const auto b = static_cast<uint8_t>(c);
    if (!out.empty()) out += ' ';
    out += DIGITS[b >> 4];
    out += DIGITS[b & 0xF];
  }
  return out;
}

// The edges of each length, written out byte by byte.
TEST(Utf8, EncodesTheEdgesOfEachLength) {
  const std::pair<char32_t, std::string> cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xE000, "\xEE\x80\x80"},
      {0x2588, "\xE2\x96\x88"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {MAX_CODE_POINT, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [cp, bytes] : cases) {
    EXPECT_EQ(Hex(EncodeUtf8(cp).view()), Hex(bytes))
        << "U+" << std::hex << static_cast<uint32_t>(cp);
    std::optional<DecodedUtf8> back = DecodeUtf8(bytes + "z");
    ASSERT_TRUE(back) << Hex(bytes);
    EXPECT_EQ(back->code_point, cp) << Hex(bytes);
    EXPECT_EQ(back->length, bytes.size()) << Hex(bytes);
  }
}

TEST(Utf8, EveryCodePointRoundTrips) {
  for (char32_t cp = 0; cp <= MAX_CODE_POINT; ++cp) {
    if (cp == 0xD800) cp = 0xE000;  // the surrogates are no characters
    const Utf8Character u = EncodeUtf8(cp);
    ASSERT_EQ(Utf8Length(static_cast<uint8_t>(u.bytes[0])), u.length)
        << std::hex << static_cast<uint32_t>(cp);
    std::optional<DecodedUtf8> back = DecodeUtf8(u.view());
    ASSERT_TRUE(back && back->code_point == cp && back->length == u.length)
        << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(Utf8, MalformedAndCutShortFormsAreNoCharacter) {
  const std::string cases[] = {
      "",
      "\x80",  // a continuation byte alone
      "\xBF",
      "\xC0\x80",      // overlong NUL
      "\xC1\xBF",      // overlong DEL
      "\xE0\x80\x80",  // overlong three-byte forms
      "\xE0\x9F\xBF",
      "\xF0\x80\x80\x80",  // overlong four-byte forms
      "\xF0\x8F\xBF\xBF",
      "\xED\xA0\x80",  // surrogates
      "\xED\xBF\xBF",
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xF5\x80\x80\x80",
      "\xFE",
      "\xFF",
      "\xC3",  // cut short
      "\xE2\x96",
      "\xF0\x9F\x98",
      "\xC3\x41",          // a lead byte before ASCII
      "\xE2\x96\xC3\xA9",  // a new lead byte inside a character
  };
  for (const std::string& bytes : cases) EXPECT_FALSE(DecodeUtf8(bytes)) << Hex(bytes);
}

TEST(Utf8, LengthFromTheLeadByte) {
  const std::pair<int, int> cases[] = {
      {0x00, 1}, {0x41, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 0}, {0xC1, 0}, {0xC2, 2},
      {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4}, {0xF5, 0}, {0xFF, 0},
  };
  for (auto [lead, length] : cases) {
    EXPECT_EQ(Utf8Length(static_cast<uint8_t>(lead)), length) << std::hex << lead;
  }
}

// A byte that cannot continue a character is left to be read afresh: it may begin the
// next character, or be a key of its own.
TEST(Utf8Reader, ABrokenCharacterLeavesTheByteThatBrokeIt) {
  using S = Utf8Reader::Step;
  Utf8Reader r;
  EXPECT_EQ(r.Take(0xE2), S::More);
  EXPECT_TRUE(r.inside());
  EXPECT_EQ(r.Take(0xC3), S::Broken);
  EXPECT_FALSE(r.inside());
  EXPECT_EQ(r.Take(0xC3), S::More);
  EXPECT_EQ(r.Take(0xA9), S::Character);
  EXPECT_EQ(r.code_point(), U'\u00E9');
  EXPECT_EQ(r.Take(0xA9), S::Dropped);  // a continuation byte with nothing begun
  EXPECT_EQ(r.Take('x'), S::Character);
  EXPECT_EQ(r.code_point(), U'x');
  EXPECT_EQ(r.Take(0xF0), S::More);
  r.Reset();
  EXPECT_EQ(r.Take('y'), S::Character);
  EXPECT_EQ(r.code_point(), U'y');
}

}  // namespace
}  // namespace qs
