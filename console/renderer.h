#pragma once
// The renderer: turns the screen model into the bytes that bring a terminal up to date.
// Pure: it keeps a copy of what the terminal shows (the front buffer) and emits only the
// difference: per damaged row, a cursor move only on a jump, SGR only when the attribute
// changes, code page 437 as UTF-8. Frame() appends to a caller's buffer, so a frame goes
// out in one write().
//
// It never relies on the terminal's autowrap: after a write to column 80 the cursor's
// place is taken as unknown and the next write positions explicitly, so a write to the
// last cell never scrolls the terminal (the terminal runs with autowrap off).

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.h"

namespace qs {

// How PC colours reach the terminal.
enum class ColourStyle {
  Mono,        // no colour: bright foreground as bold, a non-black background as reverse
  Ansi8,       // SGR 30-37 / 40-47; bright foregrounds as bold + 30-37 (Linux console)
  Ansi16,      // SGR 30-37, 90-97 / 40-47
  TrueColour,  // the exact VGA colours with SGR 38;2 / 48;2
};

// The full SGR sequence (leading 0, so it does not depend on what was set before) that
// shows PC attribute `attr` in `style`.
std::string SgrFor(uint8_t attr, ColourStyle style);

class Renderer {
 public:
  explicit Renderer(ColourStyle style);

  // Appends to `out` the bytes that change the terminal from the front buffer to
  // `screen` (the screen's damage marks which rows may differ), then updates the front
  // buffer. The terminal's screen origin is its top-left cell; the 80x25 screen is drawn
  // there. Ends with the cursor shown at the print position when the screen's cursor is
  // visible, hidden otherwise. Does not clear the screen's damage.
  void Frame(const Screen& screen, std::string& out);

  // Forgets what the terminal shows: the next Frame() resets the attributes, clears the
  // terminal and sends every cell.
  void Invalidate() { valid_ = false; }

  ColourStyle style() const { return style_; }

 private:
  void DrawRow(int row, const std::array<Cell, SCREEN_COLS>& cells, bool all, std::string& out);
  void MoveTo(int row, int col, std::string& out);
  void PlaceCursor(const Screen& screen, std::string& out);

  ColourStyle style_;
  // Per attribute: its SGR sequence, and the lowest attribute that looks the same in this
  // style (two attributes with one look need no SGR between them).
  std::array<std::string, 256> sgr_;
  std::array<uint8_t, 256> look_;
  bool valid_ = false;
  std::array<std::array<Cell, SCREEN_COLS>, SCREEN_ROWS> front_{};
  // Where the terminal's cursor is (row 0: not known) and which look its attribute has
  // (-1: not known) after the bytes emitted so far.
  int cursor_row_ = 0, cursor_col_ = 0;
  int attr_ = -1;
  bool cursor_shown_ = false;
};

}  // namespace qs
