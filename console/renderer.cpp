/*
 * Turns a screen of cells into terminal output, sending mainly what changed. The constructor
 * tabulates the colour sequences and the attributes that look alike; each frame then compares rows
 * with the front buffer and places the cursor last. All steps share the tracked cursor place and
 * current look, which describe the terminal only if the appended bytes reach it whole and in
 * order.
 */
#include "console/renderer.h"

#include <algorithm>

#include "console/cp437.h"

namespace qs {

namespace {

// PC colour number (0-7) to ANSI colour number: bits 0 and 2 swap.
constexpr int ANSI_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA palette as 0xRRGGBB, in PC order.
constexpr uint32_t VGA_RGB[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Digits come out lowest first and are copied back reversed; the do-while makes 0 print as "0".
// `n` must not be negative.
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

// The cursor move to (row, col), shortest form.
void AppendCup(std::string& out, int row, int col) {
  out += "\x1b[";
  // A parameter left out counts as 1: (1,1) gives `ESC [ H`, (5,1) gives `ESC [ 5 H`, and (1,5)
  // needs its row, `ESC [ 1 ; 5 H`.
  if (row != 1 || col != 1) AppendNumber(out, row);
  if (col != 1) {
    out += ';';
    AppendNumber(out, col);
  }
  out += 'H';
}

size_t CupLength(int row, int col) {
  std::string s;
  AppendCup(s, row, col);
  return s.size();
}

}  // namespace

std::string SgrFor(uint8_t attr, ColourStyle style) {
  int fg = AttrForeground(attr);
  int bg = AttrBackground(attr);
  bool bright = fg >= 8;
  std::string s = "\x1b[0";
  switch (style) {
    case ColourStyle::Mono:
      if (bright) s += ";1";
      if (bg != 0) s += ";7";
      break;
    case ColourStyle::Ansi8:
      if (bright) s += ";1";
      s += ";3";
      AppendNumber(s, ANSI_COLOUR[fg & 7]);
      s += ";4";
      AppendNumber(s, ANSI_COLOUR[bg]);
      break;
    case ColourStyle::Ansi16:
      // Foreground 14 on background 1 gives `;93;44`: 14 & 7 is 6, which maps to ANSI 3, and 1
      // maps to 4.
      s += bright ? ";9" : ";3";
      AppendNumber(s, ANSI_COLOUR[fg & 7]);
      s += ";4";
      AppendNumber(s, ANSI_COLOUR[bg]);
      break;
    case ColourStyle::TrueColour:
      s += ";38;2;";
      AppendRgb(s, VGA_RGB[fg]);
      s += ";48;2;";
      AppendRgb(s, VGA_RGB[bg]);
      break;
  }
  s += 'm';
  return s;
}

Renderer::Renderer(ColourStyle style) : style_(style) {
  for (int a = 0; a < 256; ++a) {
    sgr_[a] = SgrFor(static_cast<uint8_t>(a), style);
    look_[a] = static_cast<uint8_t>(a);
    // Searching upward from 0 finds the lowest match, so all attributes of one look share one
    // number and DrawRow need not compare strings.
    for (int b = 0; b < a; ++b) {
      if (sgr_[b] == sgr_[a]) {
        look_[a] = static_cast<uint8_t>(b);
        break;
      }
    }
  }
}

void Renderer::MoveTo(int row, int col, std::string& out) {
  // An unknown place has row 0, which equals no real row, so the move is then written.
  if (cursor_row_ == row && cursor_col_ == col) return;
  cursor_row_ = row;
  cursor_col_ = col;
  AppendCup(out, row, col);
}

void Renderer::DrawRow(int row, const std::array<Cell, SCREEN_COLS>& cells, bool all,
                       std::string& out) {
  auto& front = front_[row - 1];
  for (int col = 1; col <= SCREEN_COLS; ++col) {
    const Cell& cell = cells[col - 1];
    if (!all && cell.code == front[col - 1].code &&
        look_[cell.attr] == look_[front[col - 1].attr]) {
      continue;
    }
    // A short gap on the cursor's row costs less to rewrite (its cells are unchanged,
    // so the terminal shows them already) than to jump over, when it needs no SGR.
    if (cursor_row_ == row && cursor_col_ < col) {
      // Counts the gap's bytes; a cell in another look sets the count past `jump`, which ends the
      // loop. A jump to (10,40) takes 8 bytes, so up to eight one-byte glyphs are rewritten
      // instead.
      size_t rewrite = 0;
      size_t jump = CupLength(row, col);
      for (int c = cursor_col_; c < col && rewrite <= jump; ++c) {
        const Cell& gap = cells[c - 1];
        rewrite = look_[gap.attr] == attr_ ? rewrite + Cp437Glyph(gap.code).size() : jump + 1;
      }
      if (rewrite <= jump) {
        for (int c = cursor_col_; c < col; ++c) out += Cp437Glyph(cells[c - 1].code);
        cursor_col_ = col;
      }
    }
    MoveTo(row, col, out);
    int look = look_[cell.attr];
    if (look != attr_) {
      out += sgr_[cell.attr];
      attr_ = look;
    }
    out += Cp437Glyph(cell.code);
    if (col < SCREEN_COLS) {
      cursor_col_ = col + 1;
    } else {
      cursor_row_ = 0;  // at the margin, with or without a pending wrap: position anew
    }
  }
  // Copies skipped cells too, whose attributes may differ while looking the same.
  front = cells;
}

void Renderer::PlaceCursor(const Screen& screen, std::string& out) {
  if (screen.cursor_visible()) {
    MoveTo(screen.row(), std::min(screen.col(), SCREEN_COLS), out);
    if (!cursor_shown_) out += "\x1b[?25h";
    cursor_shown_ = true;
  } else if (cursor_shown_) {
    out += "\x1b[?25l";
    cursor_shown_ = false;
  }
}

void Renderer::Frame(const Screen& screen, std::string& out) {
  if (!valid_) {
    // The clear makes the front buffer stale, so every row is drawn with `all` set; look -1
    // matches no attribute and forces an SGR before the first cell.
    out += "\x1b[0m\x1b[?25l\x1b[2J";
    attr_ = -1;
    cursor_row_ = 0;
    cursor_shown_ = false;
    for (int row = 1; row <= SCREEN_ROWS; ++row) DrawRow(row, screen.RowCells(row), true, out);
    valid_ = true;
  } else {
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      if (screen.RowDamaged(row)) DrawRow(row, screen.RowCells(row), false, out);
    }
  }
  PlaceCursor(screen, out);
}

}  // namespace qs
