#pragma once
// The renderer: turns the screen model into the bytes that bring a terminal up to date.
// Pure: it keeps its view of what the terminal shows (the front buffer, and where the
// cursor is, which attribute and character set are in force) and emits only the
// difference: per damaged row, a cursor move only on a jump, SGR only when the look
// changes, each glyph in the terminal's encoding. A frame appends to a caller's buffer, so
// that it goes out in one write(). Every control string comes from the escape vocabulary.
//
// A frame is made of units: its head (after Invalidate(): the attributes reset, the cursor
// hidden, the terminal cleared), one unit for each row it draws, top to bottom, and its
// tail (the line-drawing set switched off, the cursor placed). A caller that sends a frame
// slowly may stop it anywhere (it finishes the sequence or character in progress,
// model/sequence_cut.h) and tell the renderer how far the frame got, in units: the view
// becomes what the terminal then shows, and the next frame sends what differs from that.
//
// A full block (character 219) goes out as a blank whose background is the block's
// colour wherever the style can show that colour as a background, so that no font leaves
// a seam between blocks; else, outside UTF-8 or with 8 colours (a bright colour: bold and
// reverse video), as a reverse-video blank; else as its glyph.
//
// It never relies on the terminal's autowrap: after a write to column 80 the cursor's
// place is taken as unknown and the next write positions explicitly, so a write to the
// last cell never scrolls the terminal (the terminal runs with autowrap off; one whose
// auto margins cannot be turned off never has its bottom right cell written).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "model/escape_vocabulary.h"
#include "model/glyph_encoding.h"
#include "model/screen.h"

namespace qs {

// The SGR sequences of the ANSI vocabulary that show PC attribute `attr` in `style`,
// starting from all attributes off.
std::string SgrFor(uint8_t attr, ColourStyle style);

class Renderer {
  // A cell as the terminal shows it: the code whose encoded glyph is sent, and its look
  // (the lowest look with the same SGR, so looks alike compare equal).
  struct Shown {
    uint8_t code = 0;
    uint16_t look = 0;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

 public:
  // What the terminal shows, as the renderer follows it: a value, so that a caller that
  // may stop a frame keeps the view the frame began from.
  class View {
   public:
    // The cells are known (false: the next frame clears the terminal first).
    bool known() const { return valid; }

   private:
    friend class Renderer;
    bool valid = false;  // false: the next frame clears the terminal and sends every cell
    std::array<std::array<Shown, SCREEN_COLS>, SCREEN_ROWS> cells{};
    // Rows that may differ from the screen last framed, damaged in it or not (a frame
    // stopped before it drew them).
    std::array<bool, SCREEN_ROWS> stale{};
    std::optional<bool> cursor_shown = false;  // nothing: not known
    // Where the cursor is (row 0: not known), which look its attribute has (-1: not
    // known), whether the line-drawing set is on, and whether that is not known.
    int cursor_row = 0, cursor_col = 0;
    int look = -1;
    bool line_drawing = false;
    bool line_drawing_unknown = false;
  };

  // How far a frame got before it was stopped, in its units: its head; every row it drew up
  // to `last_row_through`; row `partial_row` (0: none) in part; its tail.
  struct Progress {
    bool head = false;
    int last_row_through = 0;
    int partial_row = 0;
    bool tail = false;
  };

  // An ANSI terminal in a UTF-8 locale.
  explicit Renderer(ColourStyle style);
  Renderer(ColourStyle style, EscapeVocabulary vocabulary, GlyphEncoding glyphs);

  // Appends to `out` the bytes that change the terminal from the view to `screen` (the
  // screen's damage marks which rows may differ), and takes them as shown. The terminal's
  // screen origin is its top-left cell; the 80x25 screen is drawn there. Ends with the
  // cursor shown at the print position when the screen's cursor is visible, hidden
  // otherwise. Does not clear the screen's damage. The same as BeginFrame(), DrawRow() for
  // every row and EndFrame().
  void Frame(const Screen& screen, std::string& out);

  // The units of a frame, one by one: a frame is BeginFrame(), then DrawRow() for rows 1
  // to 25 in turn (a row with nothing to draw appends nothing), then EndFrame().
  void BeginFrame(std::string& out);
  // Appends row `row`'s unit; false when the row needs none.
  bool DrawRow(const Screen& screen, int row, std::string& out);
  void EndFrame(const Screen& screen, std::string& out);

  // Forgets what the terminal shows: the next frame resets the attributes, clears the
  // terminal and sends every cell.
  void Invalidate();

  // The view as it stands, and a view taken back (a frame made only to weigh its cost).
  const View& view() const { return view_; }
  void Restore(const View& view) { view_ = view; }
  // The frame last made, from view `began` (taken after its head), was stopped after
  // `progress`: the terminal shows that frame's rows through, `began`'s other rows, and
  // anything in the row in part; where the cursor is, the attribute and the character set
  // are not known. The next frame sends every cell that differs from that.
  void Resume(const View& began, const Progress& progress);

  const EscapeVocabulary& vocabulary() const { return vocabulary_; }

 private:
  // Looks: 0-255 the PC attributes, then a solid colour (a blank on that background) and
  // a reversed colour (a reverse-video blank) for each of the 16 colours.
  static constexpr int SOLID_LOOK = 256;
  static constexpr int REVERSED_LOOK = SOLID_LOOK + 16;
  static constexpr int LOOKS = REVERSED_LOOK + 16;

  // A cell the terminal may show anything in: it differs from every cell drawn.
  static constexpr Shown UNKNOWN{0, LOOKS};

  Shown ShownAs(const Cell& cell) const;
  void Put(uint8_t code, std::string& out);
  void MoveTo(int row, int col, std::string& out);
  void ShowCursor(bool shown, std::string& out);

  ColourStyle style_;
  EscapeVocabulary vocabulary_;
  GlyphEncoding glyphs_;
  std::array<std::string, LOOKS> sgr_;
  std::array<uint16_t, LOOKS> same_look_;
  bool has_line_drawing_ = false;  // some glyph goes out inside the line-drawing set
  View view_;
  bool draw_all_ = false;  // the frame being made began by clearing the terminal
};

}  // namespace qs
