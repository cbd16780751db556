/*
 * Builds the control strings for cursor moves and cell looks by one of two routes, picked by a
 * vocabulary's `ansi` flag: composed here from numbers, or looked up among strings expanded from a
 * terminfo entry. SpeaksAnsi tells which route an entry needs, and VocabularyFrom fills the tables
 * for the second. Looks arrive in PC colour numbers and are turned into ANSI order on the way out,
 * except for 24-bit colours, which index the palette directly.
 */
#include "model/escape_vocabulary.h"

#include <cassert>
#include <cstdint>

namespace qs {

namespace {

// PC colour number (0-7) to ANSI colour number: bits 0 and 2 swap.
constexpr int ANSI_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA palette as 0xRRGGBB, in PC order.
constexpr uint32_t VGA_RGB[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Digits come out lowest first, so they are buffered and appended backwards; the do-while makes 0
// print as "0". `n` must not be negative.
void AppendNumber(std::string& out, int n) {
  char digits[12];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += digits[--len];
}

void AppendRgb(std::string& out, uint32_t rgb) {
  AppendNumber(out, static_cast<int>((rgb >> 16) & 0xFF));
  out += ';';
  AppendNumber(out, static_cast<int>((rgb >> 8) & 0xFF));
  out += ';';
  AppendNumber(out, static_cast<int>(rgb & 0xFF));
}

constexpr std::string_view CSI = "\x1b[";

// The cursor move to (row, col) with both numbers.
void AppendFullMove(std::string& out, int row, int col) {
  out += CSI;
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, col);
  out += 'H';
}

// Example for Ansi16: fg 12 on bg 1 gives `0;91;44`, as PC 4 is ANSI 1 and PC 1 is ANSI 4.
std::string AnsiSgr(const Look& look, ColourStyle style) {
  bool bright = look.fg >= 8;
  std::string s(CSI);
  s += '0';
  switch (style) {
    case ColourStyle::Mono:
      if (bright) s += ";1";
      // One reverse serves both reasons, so a reversed cell on a coloured background looks like
      // either alone.
      if (look.bg != 0 || look.reverse) s += ";7";
      break;
    case ColourStyle::Ansi8:
      if (bright) s += ";1";
      if (look.reverse) s += ";7";
      s += ";3";
      AppendNumber(s, ANSI_COLOUR[look.fg & 7]);
      s += ";4";
      // The mask folds a bright background onto its dark colour: bg 12 goes out as 41.
      AppendNumber(s, ANSI_COLOUR[look.bg & 7]);
      break;
    case ColourStyle::Ansi16:
      if (look.reverse) s += ";7";
      s += bright ? ";9" : ";3";
      AppendNumber(s, ANSI_COLOUR[look.fg & 7]);
      // The prefix joins the digit after it: bg 12 gives "10" and "1", hence 101.
      s += look.bg >= 8 ? ";10" : ";4";
      AppendNumber(s, ANSI_COLOUR[look.bg & 7]);
      break;
    case ColourStyle::TrueColour:
      // Each colour in an SGR of its own: with the reset one SGR would carry 11 or 12
      // parameters, more than some terminals take (they drop it whole).
      if (look.reverse) s += ";7";
      s += "m";
      s += CSI;
      s += "38;2;";
      AppendRgb(s, VGA_RGB[look.fg]);
      s += "m";
      s += CSI;
      s += "48;2;";
      AppendRgb(s, VGA_RGB[look.bg]);
      // The last SGR is left open here; the shared 'm' below closes it.
      break;
  }
  s += 'm';
  return s;
}

}  // namespace

int AnsiNumber(int pc) {
  return ANSI_COLOUR[pc & 7] + (pc >= 8 ? 8 : 0);
}

bool ShowsAsBackground(int colour, ColourStyle style) {
  switch (style) {
    case ColourStyle::Mono:
      return false;
    case ColourStyle::Ansi8:
      return colour < 8;
    case ColourStyle::Ansi16:
    case ColourStyle::TrueColour:
      return true;
  }
  return false;
}

// Only the first `#` is replaced, and a form without one comes back unchanged, so an empty form
// stays empty.
std::string ModeTemplates::Fill(std::string_view form, int number) {
  std::string out;
  const size_t at = form.find('#');
  if (at == std::string_view::npos) return std::string(form);
  out += form.substr(0, at);
  AppendNumber(out, number);
  out += form.substr(at + 1);
  return out;
}

void EscapeVocabulary::AppendMove(std::string& out, int row, int col) const {
  assert(row >= 1 && row <= SCREEN_ROWS && col >= 1 && col <= SCREEN_COLS);
  if (!ansi) {
    // Row-major index from 0: with 80 columns, (2, 1) is entry 80. `cup` must hold the whole
    // screen.
    out += cup[static_cast<size_t>((row - 1) * SCREEN_COLS + (col - 1))];
    return;
  }
  // The shortest form: CSI H for the home cell, no column for column 1.
  out += CSI;
  // Row 1 is still written when the column is not 1: (1, 5) gives `1;5H`, (5, 1) just `5H`.
  if (row != 1 || col != 1) AppendNumber(out, row);
  if (col != 1) {
    out += ';';
    AppendNumber(out, col);
  }
  out += 'H';
}

void EscapeVocabulary::AppendLineStart(std::string& out, int row) const {
  assert(row >= 1);
  if (!ansi) return AppendMove(out, row, 1);
  AppendFullMove(out, row, 1);
}

std::string EscapeVocabulary::Sgr(const Look& look, ColourStyle style) const {
  assert(look.fg >= 0 && look.fg <= 15 && look.bg >= 0 && look.bg <= 15);
  if (ansi) return AnsiSgr(look, style);
  bool bright = look.fg >= 8;
  std::string s = reset;
  if (style == ColourStyle::Mono) {
    if (bright) s += bold;
    if (look.bg != 0 || look.reverse) s += reverse;
    return s;
  }
  if (bright && style == ColourStyle::Ansi8) s += bold;
  if (look.reverse) s += reverse;
  // Ansi8 folds bright colours to 0-7 because bold already marks them; Ansi16 and TrueColour both
  // take the entry's string for the full number.
  s += foreground[style == ColourStyle::Ansi8 ? ANSI_COLOUR[look.fg & 7] : AnsiNumber(look.fg)];
  s += background[AnsiNumber(look.bg)];
  return s;
}

EscapeVocabulary AnsiVocabulary() {
  EscapeVocabulary v;
  v.line_drawing_on = DEC_LINE_DRAWING_ON;
  v.line_drawing_off = DEC_LINE_DRAWING_OFF;
  return v;
}

bool SpeaksAnsi(const TerminfoStrings& t) {
  if (t.ansi_cup) return true;
  // Also keeps the indexing below within bounds.
  if (t.cup.size() != static_cast<size_t>(SCREEN_ROWS * SCREEN_COLS)) return false;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      std::string want;
      AppendFullMove(want, row, col);
      if (t.cup[static_cast<size_t>((row - 1) * SCREEN_COLS + (col - 1))] != want) return false;
    }
  }
  return true;
}

EscapeVocabulary VocabularyFrom(const TerminfoStrings& t) {
  EscapeVocabulary v;
  v.ansi = false;
  // These members default to ANSI strings, so they must be emptied here.
  v.private_modes = v.ansi_modes = {};
  v.status_question = v.whole_scroll_region = v.ascii_shifted_in = "";
  v.cup = t.cup;
  v.bold = t.bold;
  v.reverse = t.rev;
  v.foreground = t.setaf;
  v.background = t.setab;
  v.reset = t.sgr0;
  v.clear = t.clear;
  v.cursor_hidden = t.civis;
  v.cursor_shown = t.cnorm;
  v.bell = t.bel;
  v.last_cell_scrolls = t.auto_margins && !t.delayed_wrap;
  // Undone in reverse order, the cursor is restored before `rmcup` goes out.
  if (!t.smcup.empty() || !t.rmcup.empty()) v.modes.push_back({t.smcup, t.rmcup});
  if (!t.civis.empty()) v.modes.push_back({t.civis, t.cnorm});
  return v;
}

}  // namespace qs
