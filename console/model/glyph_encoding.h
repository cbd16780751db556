#pragma once
// How each code page 437 glyph reaches the terminal, in the character set the locale
// names. Pure: the caller reads the locale and the terminal's line-drawing set.
//
// A UTF-8 locale gets every glyph as UTF-8. Any other locale gets, per glyph, the first
// of:
//  1. the glyph itself, when it is ASCII or a character of the locale's set (a byte
//     0xA0-0xFF; 0x80-0x9F are C1 controls to the terminal and never sent);
//  2. the terminal's line-drawing character for it (boxes, the diamond, shades, arrows,
//     and a few symbols), sent inside the line-drawing set;
//  3. its fixed ASCII stand-in (AsciiStandIn).
// No glyph ever goes out as a byte the terminal would take as a control.

#include <array>
#include <cstdint>
#include <string>

namespace qs {

// The locale's character set as far as output and input need it.
struct LocaleCharacterSet {
  bool utf8 = true;
  // The character of each byte 0x80-0xFF (index byte - 0x80) as a Unicode code point; 0
  // for a byte that is no character of the set. Only for a set that is not UTF-8.
  std::array<char32_t, 128> high{};
};

// The terminal's line-drawing set: for each of the VT100 line-drawing characters (the
// letters of terminfo's acsc: 'q' a horizontal line, 'l' a top left corner, '`' the
// diamond, ...) the byte that shows it once the set is switched on; 0 when it has none.
struct LineDrawingSet {
  std::array<char, 128> byte_for{};
  bool Has(char vt100) const {
    return static_cast<unsigned char>(vt100) < 128 &&
           byte_for[static_cast<unsigned char>(vt100)] != 0;
  }
};

// The line-drawing set of terminfo's acsc string (pairs of VT100 character, terminal byte).
LineDrawingSet LineDrawingFromAcsc(const std::string& acsc);
// The DEC Special Graphics set, as VT100-family terminals have it.
LineDrawingSet DecSpecialGraphics();

struct GlyphEncoding {
  bool utf8 = true;
  std::array<std::string, 256> text;     // the bytes each code goes out as
  std::array<bool, 256> line_drawing{};  // sent inside the line-drawing set
};

// Every glyph as UTF-8 (as code page 437 defines it).
GlyphEncoding Utf8Glyphs();
// The encoding for `set` (UTF-8 or not) on a terminal with line-drawing set `lines`.
GlyphEncoding GlyphsFor(const LocaleCharacterSet& set, const LineDrawingSet& lines);

// The ASCII character that stands in for a glyph no other way can show: the glyph itself
// when it is ASCII, else a look-alike (shades '#', smileys 'o', box corners '+', ...).
char AsciiStandIn(uint8_t code);

}  // namespace qs
