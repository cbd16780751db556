#include "model/glyph_encoding.h"

#include <utility>

#include "model/cp437.h"

namespace qs {

namespace {

// The ASCII stand-in of every code, 16 to a line (see the README's table).
constexpr char STAND_INS[257] =
    " oo****oooo*****"   // 00 blank, smileys, suits, bullets, circles, signs, notes, sun
    "><|!PS-|^v><L-^v"   // 10 pointers, arrows, pilcrow, section
    " !\"#$%&'()*+,-./"  // 20
    "0123456789:;<=>?"   // 30
    "@ABCDEFGHIJKLMNO"   // 40
    "PQRSTUVWXYZ[\\]^_"  // 50
    "`abcdefghijklmno"   // 60
    "pqrstuvwxyz{|}~^"   // 70 ... house
    "CueaaaaceeeiiiAA"   // 80 accented letters as their base letter
    "EaAooouuyOUcLYPf"   // 90 ... cent, pound, yen, peseta, florin
    "aiounNao?--//!<>"   // A0 ... ordinals, inverted marks, not signs, fractions, quotes
    "###|++++++|+++++"   // B0 shades, then box drawing: lines '|' '-' '=', the rest '+'
    "++++-++++++++=++"   // C0
    "+++++++++++#####"   // D0 ... blocks
    "aBGpSsutFOOd8fen"   // E0 Greek letters, infinity, intersection
    "=+><()/~o..vn2# ";  // F0 identical, plus-minus, ..., square, no-break space

// Code page 437 codes drawn from the VT100 line-drawing set, with its character.
constexpr std::pair<uint8_t, char> LINE_DRAWING[] = {
    {218, 'l'}, {191, 'k'}, {192, 'm'}, {217, 'j'},              // single corners
    {196, 'q'}, {179, 'x'},                                      // single lines
    {195, 't'}, {180, 'u'}, {193, 'v'}, {194, 'w'}, {197, 'n'},  // single tees and cross
    {4, '`'},                                                    // diamond
    {177, 'a'},                                                  // medium shade (checker board)
    {219, '0'},                                                  // full block
    {248, 'f'}, {241, 'g'}, {243, 'y'}, {242, 'z'},              // degree, plus-minus, <=, >=
    {227, '{'}, {156, '}'}, {250, '~'}, {249, '~'},              // pi, pound, middle dots
    {24, '-'},  {25, '.'},  {26, '+'},  {27, ','},               // arrows up, down, right, left
};

}  // namespace

LineDrawingSet LineDrawingFromAcsc(const std::string& acsc) {
  LineDrawingSet set;
  for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
    auto vt100 = static_cast<unsigned char>(acsc[i]);
    auto byte = static_cast<unsigned char>(acsc[i + 1]);
    // Only printable ASCII inside the set: anything else could be a control.
    if (vt100 < 128 && IsPrintableAscii(byte)) set.byte_for[vt100] = static_cast<char>(byte);
  }
  return set;
}

LineDrawingSet DecSpecialGraphics() {
  return LineDrawingFromAcsc("``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~");
}

char AsciiStandIn(uint8_t code) {
  return STAND_INS[code];
}

GlyphEncoding Utf8Glyphs() {
  GlyphEncoding e;
  for (int code = 0; code < 256; ++code)
    e.text[code] = std::string(Cp437Glyph(static_cast<uint8_t>(code)));
  return e;
}

GlyphEncoding GlyphsFor(const LocaleCharacterSet& set, const LineDrawingSet& lines) {
  if (set.utf8) return Utf8Glyphs();
  GlyphEncoding e;
  e.utf8 = false;
  for (int code = 0; code < 256; ++code)
    e.text[code] = std::string(1, AsciiStandIn(static_cast<uint8_t>(code)));
  for (auto [code, vt100] : LINE_DRAWING) {
    if (!lines.Has(vt100)) continue;
    e.text[code] = std::string(1, lines.byte_for[static_cast<unsigned char>(vt100)]);
    e.line_drawing[code] = true;
  }
  for (int code = 0; code < 256; ++code) {
    char32_t cp = Cp437CodePoint(static_cast<uint8_t>(code));
    if (IsPrintableAscii(cp)) {
      e.text[code] = std::string(1, static_cast<char>(cp));
      e.line_drawing[code] = false;
      continue;
    }
    for (int b = 0xA0; b <= 0xFF; ++b) {  // 0x80-0x9F: C1 controls to a terminal
      if (set.high[b - 0x80] == cp) {
        e.text[code] = std::string(1, static_cast<char>(b));
        e.line_drawing[code] = false;
        break;
      }
    }
  }
  return e;
}

}  // namespace qs
