#pragma once
// The renderer: turns the screen model into the bytes that bring a terminal up to date.
// Pure: it keeps a copy of what the terminal shows (the front buffer) and emits only the
// difference: per damaged row, a cursor move only on a jump, SGR only when the attribute
// changes, code page 437 as UTF-8. Frame() appends to a caller's buffer, so a frame goes
// out in one write().

#include <array>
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

class Renderer {
 public:
  explicit Renderer(ColourStyle style) : style_(style) {}

  // Appends to `out` the bytes that change the terminal from the front buffer to
  // `screen` (the screen's damage marks which rows may differ), then updates the front
  // buffer. The terminal's screen origin is its top-left cell; the 80x25 screen is drawn
  // there. Ends with the cursor shown at the print position when the screen's cursor is
  // visible, hidden otherwise. Does not clear the screen's damage.
  void Frame(const Screen& screen, std::string& out);

  // Forgets what the terminal shows: the next Frame() clears the terminal and sends
  // every cell.
  void Invalidate() { valid_ = false; }

  ColourStyle style() const { return style_; }

 private:
  ColourStyle style_;
  bool valid_ = false;
  std::array<std::array<Cell, SCREEN_COLS>, SCREEN_ROWS> front_{};
  // What the terminal's cursor and attribute are known to be after the last frame.
  int cursor_row_ = 0, cursor_col_ = 0;
  int attr_ = -1;
  bool cursor_shown_ = false;
};

}  // namespace qs
