/*
 * Printing is turned into cells of rows_, a position and damage marks for whoever draws the
 * screen. PrintText() splits its text into control codes and runs of printable codes,
 * PrintNumber() formats digits and hands them to it, and Tab() and NextZone() move by printing
 * blanks. LineEnd() is where the text area scrolls as output passes its bottom. Scrolling turns a
 * ring instead of moving cells, so a screen row must go through Slot() to find its cells, and a
 * slot found before a scroll is stale after it.
 */
#include "model/screen.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <string>

#include "model/runtime_error.h"

namespace qs {

namespace {
constexpr int ZONE_STARTS[] = {1, 15, 29, 43, 57, 71};
constexpr int LAST_ZONE_MOVE = 67;     // a zone starting further right gives a line end
constexpr int OPEN = SCREEN_COLS + 1;  // the column of a row left open after column 80
}  // namespace

Screen::Screen() {
  // The cells start as blanks in the starting colours, and every row is marked damaged so that the
  // first drawing covers them all.
  for (auto& r : rows_) r.fill(Cell{0, attr_});
  damage_.set();
}

int Screen::Slot(int row) const {
  assert(row >= 1 && row <= SCREEN_ROWS);
  if (row == SCREEN_ROWS) return SCREEN_ROWS - 1;
  // After one scroll top_ is 1, so row 1 is in slot 1 and row 24 in slot (1 + 23) % 24 = 0.
  return (top_ + row - 1) % TEXT_ROWS;
}

void Screen::SetColours(int fg, int bg) {
  attr_ = MakeAttr(fg, bg);
}

void Screen::BlankRow(int slot) {
  rows_[slot].fill(Cell{0, attr_});
}

void Screen::Clear() {
  for (int slot = 0; slot < SCREEN_ROWS; ++slot) BlankRow(slot);
  // The ring can restart at slot 0 because all slots now hold the same blanks.
  top_ = 0;
  row_ = 1;
  col_ = 1;
  damage_.set();
}

void Screen::Locate(int row, std::optional<int> col) {
  int last_row = key_line_on_ ? TEXT_ROWS : SCREEN_ROWS;
  // Both checks come before the assignments, so a rejected call leaves the position as it was.
  if (row < 1 || row > last_row) throw RuntimeError(ERR_ILLEGAL_FUNCTION_CALL);
  if (col && (*col < 1 || *col > SCREEN_COLS)) throw RuntimeError(ERR_ILLEGAL_FUNCTION_CALL);
  row_ = row;
  col_ = col ? *col : std::min(col_, SCREEN_COLS);
}

void Screen::SetPosition(int row, int col) {
  row_ = std::clamp(row, 1, SCREEN_ROWS);
  col_ = std::clamp(col, 1, OPEN);
}

void Screen::LineEnd() {
  if (row_ >= TEXT_ROWS) {
    ScrollTextUp();
    row_ = TEXT_ROWS;
  } else {
    ++row_;
  }
  col_ = 1;
}

void Screen::ScrollTextUp() {
  int old_top = top_;
  top_ = (top_ + 1) % TEXT_ROWS;
  BlankRow(old_top);  // the slot that held row 1 now holds the new row 24
  // Only one slot was rewritten, but each text row now shows another slot's cells, so all 24 count
  // as changed.
  for (int row = 1; row <= TEXT_ROWS; ++row) Damage(row);
}

void Screen::PutChar(uint8_t code) {
  assert(col_ >= 1 && col_ <= OPEN);
  // The wrap comes first because it changes both the row and, by scrolling, the slot that row maps
  // to.
  if (col_ == OPEN) LineEnd();
  rows_[Slot(row_)][col_ - 1] = Cell{code, attr_};
  Damage(row_);
  ++col_;
}

void Screen::PutCell(int row, int col, uint8_t code) {
  assert(col >= 1 && col <= SCREEN_COLS);
  rows_[Slot(row)][col - 1] = Cell{code, attr_};
  Damage(row);
}

void Screen::ControlCode(uint8_t code) {
  // The cursor moves count an open row as column 80 and row 25 as row 24: left from (5, 81) goes
  // to (5, 79).
  int col = std::min(col_, SCREEN_COLS);
  int row = std::min(row_, TEXT_ROWS);
  switch (code) {
    case 7:
      Bell();
      break;
    case 9: {
      if (col_ == OPEN) break;
      // Column 8 gives 9 and column 9 gives 17. Column 75 gives 81, so the blanks fill the row and
      // leave it open.
      int target = ((col_ - 1) / 8 + 1) * 8 + 1;
      while (col_ <= SCREEN_COLS && col_ < target) PutChar(' ');
      break;
    }
    case 10:
    case 13:
      LineEnd();
      break;
    case 11:
      row_ = 1;
      col_ = 1;
      break;
    case 12:
      Clear();
      break;
    case 28:  // right, to the next row's start after column 80
      if (col < SCREEN_COLS) {
        row_ = row, col_ = col + 1;
      } else if (row < TEXT_ROWS) {
        row_ = row + 1, col_ = 1;
      } else {
        row_ = row, col_ = col;
      }
      break;
    case 29:  // left, to the previous row's end before column 1
      if (col > 1) {
        row_ = row, col_ = col - 1;
      } else if (row > 1) {
        row_ = row - 1, col_ = SCREEN_COLS;
      } else {
        row_ = row, col_ = col;
      }
      break;
    case 30:
      row_ = std::max(row - 1, 1), col_ = col;
      break;
    case 31:
      row_ = std::min(row + 1, TEXT_ROWS), col_ = col;
      break;
    default:
      PutChar(code);
  }
}

namespace {
bool ActsAsControl(uint8_t c) {
  // The range test must come first, since shifting a 32-bit value by 32 or more is undefined.
  return c < 32 && ((CONTROL_CODES >> c) & 1u) != 0;
}
}  // namespace

void Screen::PrintText(std::string_view text, ItemEnd end) {
  if (!text.empty()) {
    // At column 75 the rest is 6, so 7 bytes start on a new row. Control codes count in the length
    // too. At column 1 a longer text is not moved but runs on over the following rows.
    int rest = OPEN - col_;
    if (static_cast<int>(text.size()) > rest && col_ > 1) LineEnd();
    size_t i = 0;
    while (i < text.size()) {
      auto c = static_cast<uint8_t>(text[i]);
      if (ActsAsControl(c)) {
        ControlCode(c);
        ++i;
        continue;
      }
      // A run of printable codes goes into its row in one pass, up to the row's end.
      if (col_ == OPEN) LineEnd();
      auto& cells = rows_[Slot(row_)];
      Damage(row_);
      // There is room for at least one cell here and the first code is printable, so each pass
      // advances.
      const size_t room = static_cast<size_t>(OPEN - col_);
      size_t n = 0;
      for (; n < room && i + n < text.size(); ++n) {
        auto code = static_cast<uint8_t>(text[i + n]);
        if (ActsAsControl(code)) break;
        cells[static_cast<size_t>(col_ - 1) + n] = Cell{code, attr_};
      }
      col_ += static_cast<int>(n);
      i += n;
    }
  }
  if (end == ItemEnd::LineEnd) LineEnd();
  if (end == ItemEnd::NextZone) NextZone();
}

void Screen::PrintNumber(int64_t n, ItemEnd end) {
  // The longest item is a sign, 19 digits and a blank, 21 characters. to_chars writes no
  // terminator, so the length comes from the end pointer.
  char text[24];
  text[0] = n < 0 ? '-' : ' ';
  // Digits of the magnitude, safe for the most negative value too.
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  char* last = std::to_chars(text + 1, text + sizeof text - 1, magnitude).ptr;
  *last++ = ' ';
  PrintText(std::string_view(text, static_cast<size_t>(last - text)), end);
}

void Screen::Tab(int n) {
  // Tab(80) gives 80, Tab(81) wraps to 1 and Tab(0) counts as 1. The target is never past 80, so
  // the blanks do not leave the row open.
  int t = (std::max(n, 1) - 1) % SCREEN_COLS + 1;
  if (col_ > t) LineEnd();
  while (col_ < t) PutChar(' ');
}

void Screen::NextZone() {
  for (int start : ZONE_STARTS) {
    // A position on a zone's start goes on to the next zone: 43 moves to 57, while from 57 the
    // next start is 71, past the limit, and a line end follows.
    if (start > col_) {
      if (start > LAST_ZONE_MOVE) break;
      while (col_ < start) PutChar(' ');
      return;
    }
  }
  LineEnd();
}

void Screen::ScrollWindowUp(int left, int top, int right, int bottom, int lines, uint8_t fill) {
  left = std::clamp(left, 1, SCREEN_COLS);
  right = std::clamp(right, 1, SCREEN_COLS);
  top = std::clamp(top, 1, SCREEN_ROWS);
  bottom = std::clamp(bottom, 1, SCREEN_ROWS);
  if (left > right || top > bottom) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  // Rows are filled from the top so that each source row, which lies below, is read before it is
  // overwritten. Scrolling rows 5-10 by 2 copies row 7 to row 5 and blanks rows 9 and 10.
  for (int row = top; row <= bottom; ++row) {
    auto& dst = rows_[Slot(row)];
    int from = row + lines;
    for (int col = left; col <= right; ++col) {
      dst[col - 1] = from <= bottom ? rows_[Slot(from)][col - 1] : Cell{0, fill};
    }
    Damage(row);
  }
}

int Screen::TakeBells() {
  int bells = bells_;
  bells_ = 0;
  return bells;
}

}  // namespace qs
