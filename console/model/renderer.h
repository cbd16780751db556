#pragma once
// The renderer: turns the screen model into the bytes that bring a terminal up to date.
// Pure: it keeps a copy of what the terminal shows (the front buffer) and emits only the
// difference: per damaged row, a cursor move only on a jump, SGR only when the look
// changes, each glyph in the terminal's encoding. Frame() appends to a caller's buffer, so
// a frame goes out in one write(). Every control string comes from the escape vocabulary.
//
// A full block (character 219) goes out as a blank whose background is the block's
// colour wherever the style can show that colour as a background, so that no font leaves
// a seam between blocks; else, outside UTF-8 or with 8 colours (a bright colour: bold and
// reverse video), as a reverse-video blank; else as its glyph.
//
// It never relies on the terminal's autowrap: after a write to column 80 the cursor's
// place is taken as unknown and the next write positions explicitly, so a write to the
// last cell never scrolls the terminal (the terminal runs with autowrap off; one whose
// auto margins cannot be turned off never has its bottom right cell written). Each frame
// ends with the line-drawing set switched off.
//
// A frame may be cut short before all of it has gone: Frame() notes where in its buffer
// each cell and the cursor's visibility change is through, so that after a cut the front
// buffer can go back to what the terminal shows once the bytes kept are through, and the
// next frame sends only what differs from that.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/escape_vocabulary.h"
#include "model/glyph_encoding.h"
#include "model/screen.h"

namespace qs {

// The full SGR sequence of the ANSI vocabulary (leading 0, so it does not depend on what
// was set before) that shows PC attribute `attr` in `style`.
std::string SgrFor(uint8_t attr, ColourStyle style);

class Renderer {
 public:
  // An ANSI terminal in a UTF-8 locale.
  explicit Renderer(ColourStyle style);
  Renderer(ColourStyle style, EscapeVocabulary vocabulary, GlyphEncoding glyphs);

  // Appends to `out` the bytes that change the terminal from the front buffer to
  // `screen` (the screen's damage marks which rows may differ), then updates the front
  // buffer. The terminal's screen origin is its top-left cell; the 80x25 screen is drawn
  // there. Ends with the cursor shown at the print position when the screen's cursor is
  // visible, hidden otherwise. Does not clear the screen's damage.
  void Frame(const Screen& screen, std::string& out);

  // Forgets what the terminal shows: the next Frame() resets the attributes, clears the
  // terminal and sends every cell.
  void Invalidate();

  // The bytes emitted so far can no longer be taken back (all of them have been written):
  // until the next Frame(), which may go into a new buffer, nothing is cut.
  void Settle();
  // The buffer the last frame went into is cut at `kept` (between sequences and
  // characters) and what followed thrown away: the front buffer becomes what the terminal
  // shows once the bytes kept are through, and the next Frame() (appended at `kept`) sends
  // every cell that differs from it, damaged in the screen or not. Only the last frame's
  // changes are noted, so a cut never falls before the frame that replaced an earlier cut.
  void Cut(size_t kept);
  // Other bytes, `count` of them, went into that buffer at offset `at`: what was emitted
  // after `at` moved on by as many.
  void Inserted(size_t at, size_t count);

  const EscapeVocabulary& vocabulary() const { return vocabulary_; }

 private:
  // Looks: 0-255 the PC attributes, then a solid colour (a blank on that background) and
  // a reversed colour (a reverse-video blank) for each of the 16 colours.
  static constexpr int SOLID_LOOK = 256;
  static constexpr int REVERSED_LOOK = SOLID_LOOK + 16;
  static constexpr int LOOKS = REVERSED_LOOK + 16;

  // A cell as the terminal shows it: the code whose encoded glyph is sent, and its look
  // (the lowest look with the same SGR, so looks alike compare equal).
  struct Shown {
    uint8_t code = 0;
    uint16_t look = 0;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  // A cell the terminal may show anything in (cleared by a frame cut short before the cell
  // was drawn again): it differs from every cell drawn.
  static constexpr Shown UNKNOWN{0, LOOKS};

  // A change to the terminal, noted for Cut(): where in the buffer it is through, and what
  // it changed. Kept in the order emitted.
  struct Change {
    enum class What : uint8_t { Cell, Cursor, Clear };
    size_t at;
    What what;
    uint8_t row, col;   // of a Cell, from 0
    Shown before;       // a Cell's
    bool cursor_shown;  // a Cursor's before
  };

  Shown ShownAs(const Cell& cell) const;
  void DrawRow(int row, const std::array<Cell, SCREEN_COLS>& cells, bool all, std::string& out);
  void Put(uint8_t code, std::string& out);
  void MoveTo(int row, int col, std::string& out);
  void ShowCursor(bool shown, std::string& out);
  void PlaceCursor(const Screen& screen, std::string& out);

  ColourStyle style_;
  EscapeVocabulary vocabulary_;
  GlyphEncoding glyphs_;
  std::array<std::string, LOOKS> sgr_;
  std::array<uint16_t, LOOKS> same_look_;
  bool valid_ = false;
  std::array<std::array<Shown, SCREEN_COLS>, SCREEN_ROWS> front_{};
  // Where the terminal's cursor is (row 0: not known), which look its attribute has (-1:
  // not known) and whether the line-drawing set is on, after the bytes emitted so far.
  int cursor_row_ = 0, cursor_col_ = 0;
  int look_ = -1;
  bool line_drawing_ = false;
  bool cursor_shown_ = false;
  // After a cut: whether the line-drawing set is on is not known (it is switched off
  // before anything is drawn).
  bool line_drawing_unknown_ = false;

  std::vector<Change> changes_;            // the last frame's, oldest first
  size_t emitted_end_ = 0;                 // where the last frame ended in the buffer
  std::array<bool, SCREEN_ROWS> stale_{};  // rows a cut left differing from the screen framed
};

}  // namespace qs
