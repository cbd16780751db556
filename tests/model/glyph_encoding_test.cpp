#include "model/glyph_encoding.h"

#include <gtest/gtest.h>

#include "model/cp437.h"

namespace qs {
namespace {

LocaleCharacterSet Ascii() {
  LocaleCharacterSet set;
  set.utf8 = false;
  return set;  // no byte above 127 is a character
}

LocaleCharacterSet Latin1() {
  LocaleCharacterSet set = Ascii();
  for (int i = 0; i < 128; ++i) set.high[i] = static_cast<char32_t>(0x80 + i);
  return set;
}

// The glyph of `code` as it goes out, "acs " before it when inside the line-drawing set.
std::string Out(const GlyphEncoding& e, uint8_t code) {
  return (e.line_drawing[code] ? "acs " : "") + e.text[code];
}

TEST(GlyphEncoding, Utf8IsCodePage437) {
  GlyphEncoding e = GlyphsFor(LocaleCharacterSet{}, DecSpecialGraphics());
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(e.text[code], Cp437Glyph(static_cast<uint8_t>(code)));
    EXPECT_FALSE(e.line_drawing[code]);
  }
}

TEST(GlyphEncoding, StandInsArePrintableAscii) {
  for (int code = 0; code < 256; ++code) {
    char c = AsciiStandIn(static_cast<uint8_t>(code));
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << code;
    char32_t cp = Cp437CodePoint(static_cast<uint8_t>(code));
    if (cp >= 0x20 && cp < 0x7F) {
      EXPECT_EQ(c, static_cast<char>(cp)) << code;
    }
  }
  const std::pair<uint8_t, char> samples[] = {
      {1, 'o'},   {2, 'o'},   {176, '#'}, {177, '#'}, {178, '#'}, {219, '#'}, {218, '+'},
      {196, '-'}, {179, '|'}, {205, '='}, {186, '|'}, {201, '+'}, {130, 'e'}, {154, 'U'},
      {4, '*'},   {24, '^'},  {25, 'v'},  {227, 'p'}, {255, ' '}, {0, ' '},
  };
  for (auto [code, c] : samples) EXPECT_EQ(AsciiStandIn(code), c) << int{code};
}

// Outside UTF-8 every glyph is one byte the terminal shows as a character: printable
// ASCII, or (in the locale's set) 0xA0-0xFF; never a control, never C1.
TEST(GlyphEncoding, OutsideUtf8EveryGlyphIsOnePrintableByte) {
  struct Case {
    const char* name;
    LocaleCharacterSet set;
    LineDrawingSet lines;
  };
  const Case cases[] = {
      {"ASCII, DEC lines", Ascii(), DecSpecialGraphics()},
      {"ASCII, no lines", Ascii(), LineDrawingSet{}},
      {"Latin-1, DEC lines", Latin1(), DecSpecialGraphics()},
  };
  for (const Case& c : cases) {
    GlyphEncoding e = GlyphsFor(c.set, c.lines);
    EXPECT_FALSE(e.utf8);
    for (int code = 0; code < 256; ++code) {
      ASSERT_EQ(e.text[code].size(), 1u) << c.name << " code " << code;
      auto b = static_cast<unsigned char>(e.text[code][0]);
      EXPECT_TRUE((b >= 0x20 && b < 0x7F) || (b >= 0xA0 && c.set.high[b - 0x80] != 0))
          << c.name << " code " << code << " byte " << int{b};
    }
  }
}

TEST(GlyphEncoding, EachGlyphTakesTheBestWayOut) {
  GlyphEncoding ascii = GlyphsFor(Ascii(), DecSpecialGraphics());
  GlyphEncoding latin1 = GlyphsFor(Latin1(), DecSpecialGraphics());
  GlyphEncoding bare = GlyphsFor(Ascii(), LineDrawingSet{});
  struct Case {
    uint8_t code;
    const char *ascii, *latin1, *bare;
  };
  const Case cases[] = {
      {'A', "A", "A", "A"},         {218, "acs l", "acs l", "+"},  // ┌
      {196, "acs q", "acs q", "-"},                                // ─
      {217, "acs j", "acs j", "+"},                                // ┘
      {197, "acs n", "acs n", "+"},                                // ┼
      {4, "acs `", "acs `", "*"},                                  // the diamond
      {177, "acs a", "acs a", "#"},                                // ▒
      {176, "#", "#", "#"},                                        // ░: no such glyph in the set
      {130, "e", "\xE9", "e"},                                     // é: Latin-1 holds it
      {248, "acs f", "\xB0", "o"},  // °: the locale's own before the line-drawing set
      {156, "acs }", "\xA3", "L"},  // £
      {255, " ", "\xA0", " "},      // no-break space
      {205, "=", "=", "="},         // ═: no double lines in the set
      {24, "^", "^", "^"},          // ↑: DEC Special Graphics has no arrows
      {1, "o", "o", "o"},           // ☺
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Out(ascii, c.code), c.ascii) << int{c.code};
    EXPECT_EQ(Out(latin1, c.code), c.latin1) << int{c.code};
    EXPECT_EQ(Out(bare, c.code), c.bare) << int{c.code};
  }
}

TEST(GlyphEncoding, NeverSendsAC1ByteEvenWhenTheSetHasACharacterThere) {
  LocaleCharacterSet set = Ascii();
  set.high[0x82 - 0x80] = U'\u00E9';  // é at a C1 byte (as some PC code pages have it)
  set.high[0xB0 - 0x80] = U'\u2591';  // ░ at 0xB0
  GlyphEncoding e = GlyphsFor(set, LineDrawingSet{});
  EXPECT_EQ(e.text[130], "e");
  EXPECT_EQ(e.text[176], "\xB0");
}

TEST(GlyphEncoding, AcscPairsGiveTheTerminalsBytes) {
  // A Wyse-style acsc: the VT100 letters map to other bytes; pairs whose byte is a control
  // are not taken.
  LineDrawingSet lines = LineDrawingFromAcsc("lZqDk?x3j\x01`+");
  EXPECT_EQ(lines.byte_for['l'], 'Z');
  EXPECT_EQ(lines.byte_for['k'], '?');
  EXPECT_FALSE(lines.Has('j'));
  EXPECT_TRUE(lines.Has('`'));
  EXPECT_FALSE(lines.Has('m'));
  GlyphEncoding e = GlyphsFor(Ascii(), lines);
  EXPECT_EQ(Out(e, 218), "acs Z");
  EXPECT_EQ(Out(e, 217), "+");  // no ┘ in this set: the stand-in
  EXPECT_EQ(Out(e, 4), "acs +");
}

}  // namespace
}  // namespace qs
