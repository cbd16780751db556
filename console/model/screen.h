#pragma once
// The screen model: 25 rows of 80 PC character cells and every printing rule of the
// console. Pure: no I/O. Rows and columns are 1-based throughout.
//
// Printing rules:
//  - Rows 1-24 are the scrolling text area; row 25 never scrolls.
//  - A line end goes to column 1 of the next row; on row 24 or 25 it scrolls rows 1-24 up
//    one row (the new row 24 blank in the current colours) and goes to (24, 1).
//  - Writing column 80 leaves the row open (Col() == 81); the next printable character
//    first breaks the line.
//  - An item of n characters that does not fit in the rest of the row, printed when the
//    position is past column 1, gets a line end first. An empty text prints nothing.
//  - Codes 0-31 show their glyphs, except 7 (bell), 9 (blanks to the next column 8k+1),
//    10 and 13 (line end), 11 (to row 1, column 1), 12 (clear), 28-31 (move right, left,
//    up, down, staying inside rows 1-24, printing nothing).
//  - Scrolling costs one blank row: rows 1-24 live in a ring of row indexes.

#include <array>
#include <bitset>
#include <cassert>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qs {

inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLS = 80;
inline constexpr int TEXT_ROWS = 24;  // the scrolling text area

// The codes below 32 that act as controls inside printed text (bit n for code n): bell 7,
// tab 9, line feed 10, home 11, clear 12, carriage return 13, right 28, left 29, up 30,
// down 31. Every other code prints its glyph.
inline constexpr uint32_t CONTROL_CODES = (1u << 7) | (0x1Fu << 9) | (0xFu << 28);
// Those of them that ring or can take the print position off the bottom text row other
// than by scrolling (bell, home, clear, left, up); the rest, from the bottom row, keep to
// it.
inline constexpr uint32_t ROW_LEAVING_CODES =
    (1u << 7) | (1u << 11) | (1u << 12) | (1u << 29) | (1u << 30);

// The PC colours the program names (0-15; 8-15 are the bright ones, foreground only).
inline constexpr int BLACK = 0;
inline constexpr int BLUE = 1;
inline constexpr int RED = 4;
inline constexpr int WHITE = 7;
inline constexpr int YELLOW = 14;
inline constexpr int BRIGHT_WHITE = 15;

struct ColourPair {
  int fg;
  int bg;
};
// The colours a screen starts in, and the ones the program leaves it in.
inline constexpr ColourPair PLAIN_COLOURS{WHITE, BLACK};

// Attribute byte as on the PC: foreground in bits 0-3, background in bits 4-6.
inline constexpr uint8_t MakeAttr(int fg, int bg) {
  return static_cast<uint8_t>((fg & 15) | ((bg & 7) << 4));
}
inline constexpr int AttrForeground(uint8_t attr) {
  return attr & 15;
}
inline constexpr int AttrBackground(uint8_t attr) {
  return (attr >> 4) & 7;
}

struct Cell {
  uint8_t code = 0;  // code page 437 character; 0 shows as a blank
  uint8_t attr = MakeAttr(PLAIN_COLOURS.fg, PLAIN_COLOURS.bg);
  friend bool operator==(const Cell&, const Cell&) = default;
};

// What follows a print item.
enum class ItemEnd { None, LineEnd, NextZone };

class Screen {
 public:
  Screen();

  // Colours apply to all later output, the blanks of clearing, tabbing and scrolling too.
  void SetColours(int fg, int bg);
  uint8_t attr() const { return attr_; }

  // Blanks all 25 rows in the current colours; position (1, 1).
  void Clear();

  // Row 1-25 (25 only while the function-key line is off), column 1-80; an omitted column
  // is left unchanged (an open row's column stays 80). Anything else: RuntimeError 5.
  void Locate(int row, std::optional<int> col = std::nullopt);

  // A text item: its bytes from the position, control codes acting.
  void PrintText(std::string_view text, ItemEnd end = ItemEnd::None);
  // A number item: sign (blank or '-'), digits, one blank.
  void PrintNumber(int64_t n, ItemEnd end = ItemEnd::None);
  // Tab(n): t = ((max(n, 1) - 1) mod 80) + 1; past t a line end first; blanks up to t.
  void Tab(int n);
  // To the next print zone (1, 15, 29, 43, 57, 71): blanks up to it if it is column 67
  // or less, else a line end.
  void NextZone();
  void LineEnd();

  // Scrolls rows 1-24 up one row; the new row 24 is blank. The position is not moved.
  void ScrollTextUp();
  // Scrolls the window (1-based corners) up by `lines`, blanking the rows that come in
  // with `fill`; lines == 0 or lines >= the window's height blanks the whole window.
  // The print position is not changed.
  void ScrollWindowUp(int left, int top, int right, int bottom, int lines, uint8_t fill);

  // Direct cell access (the line input draws its line with it). PutCell writes one cell
  // in the current colours without moving the position.
  const Cell& At(int row, int col) const {
    assert(col >= 1 && col <= SCREEN_COLS);
    return rows_[Slot(row)][col - 1];
  }
  void PutCell(int row, int col, uint8_t code);
  const std::array<Cell, SCREEN_COLS>& RowCells(int row) const { return rows_[Slot(row)]; }

  int row() const { return row_; }
  int col() const { return col_; }  // 81 while the row is open after column 80
  // Moves the position without the range checks of Locate (for the line input);
  // row 1-25, column 1-81.
  void SetPosition(int row, int col);

  // The function-key line occupies row 25 while it is on.
  void SetKeyLine(bool on) { key_line_on_ = on; }
  bool key_line_on() const { return key_line_on_; }

  // The hardware cursor, visible only while a line is typed.
  void SetCursorVisible(bool visible) { cursor_visible_ = visible; }
  bool cursor_visible() const { return cursor_visible_; }

  // Bells rung since the last TakeBells().
  void Bell() { ++bells_; }
  int bells() const { return bells_; }
  int TakeBells();

  // Rows whose cells may have changed since the last ClearDamage().
  bool RowDamaged(int row) const {
    assert(row >= 1 && row <= SCREEN_ROWS);
    return damage_[row - 1];
  }
  bool AnyDamage() const { return damage_.any(); }
  void ClearDamage() { damage_.reset(); }

 private:
  int Slot(int row) const;     // ring slot of a screen row (1-25)
  void PutChar(uint8_t code);  // a printable code at the position, with the deferred wrap
  void ControlCode(uint8_t code);
  void BlankRow(int slot);
  void Damage(int row) { damage_.set(row - 1); }

  std::array<std::array<Cell, SCREEN_COLS>, SCREEN_ROWS> rows_;
  int top_ = 0;  // ring slot holding row 1; row 25 always lives in slot 24
  int row_ = 1;
  int col_ = 1;
  uint8_t attr_ = MakeAttr(PLAIN_COLOURS.fg, PLAIN_COLOURS.bg);
  bool key_line_on_ = false;
  bool cursor_visible_ = false;
  int bells_ = 0;
  std::bitset<SCREEN_ROWS> damage_;
};

}  // namespace qs
