/*
 * Turns the 80x25 screen model into terminal output by comparing it with a remembered view of what
 * the terminal already shows. The constructor prepares one control string for each look; a frame
 * then runs BeginFrame, DrawRow for rows 1 to 25 and EndFrame, in that order, appending to the
 * caller's buffer. These steps share view_, which is updated as bytes are appended, so those bytes
 * must reach the terminal in order. If a frame is cut short, Resume rebuilds view_ from the view
 * before the rows and the progress made.
 */
#include "model/renderer.h"

#include <algorithm>
#include <utility>

#include "model/cp437.h"

namespace qs {

namespace {

constexpr uint8_t BLANK = ' ';

Look LookOfAttr(uint8_t attr) {
  return Look{AttrForeground(attr), AttrBackground(attr), false};
}

}  // namespace

std::string SgrFor(uint8_t attr, ColourStyle style) {
  return AnsiVocabulary().Sgr(LookOfAttr(attr), style);
}

Renderer::Renderer(ColourStyle style) : Renderer(style, AnsiVocabulary(), Utf8Glyphs()) {}

Renderer::Renderer(ColourStyle style, EscapeVocabulary vocabulary, GlyphEncoding glyphs)
    : style_(style), vocabulary_(std::move(vocabulary)), glyphs_(std::move(glyphs)) {
  for (int look = 0; look < LOOKS; ++look) {
    Look l;
    if (look < SOLID_LOOK) {
      l = LookOfAttr(static_cast<uint8_t>(look));
    } else if (look < REVERSED_LOOK) {
      l = Look{look - SOLID_LOOK, look - SOLID_LOOK, false};
    } else {
      l = Look{look - REVERSED_LOOK, 0, true};
    }
    sgr_[look] = vocabulary_.Sgr(l, style_);
    same_look_[look] = static_cast<uint16_t>(look);
    // The search goes upward, so the first match is the lowest look with this string. Cells whose
    // attributes look alike in this style then compare equal and cost no output.
    for (int other = 0; other < look; ++other) {
      if (sgr_[other] == sgr_[look]) {
        same_look_[look] = static_cast<uint16_t>(other);
        break;
      }
    }
  }
  has_line_drawing_ =
      !vocabulary_.line_drawing_on.empty() &&
      std::ranges::find(glyphs_.line_drawing, true) != std::ranges::end(glyphs_.line_drawing);
}

// For a full block only the foreground matters. With foreground 4, the look becomes 256 + 4 = 260
// if the style has that background, or 272 + 4 = 276 if reverse video is used; otherwise the glyph
// and attribute stay.
Renderer::Shown Renderer::ShownAs(const Cell& cell) const {
  int look = cell.attr;
  uint8_t code = cell.code;
  if (code == FULL_BLOCK) {
    int colour = AttrForeground(cell.attr);
    if (ShowsAsBackground(colour, style_)) {
      code = BLANK;
      look = SOLID_LOOK + colour;
    } else if ((!glyphs_.utf8 || style_ == ColourStyle::Ansi8) && vocabulary_.CanReverse()) {
      // Where bold shows as bright (8 colours), a bold reverse blank is the bright colour
      // without the seams a block glyph has in many fonts.
      code = BLANK;
      look = colour == 0 ? MakeAttr(7, 0) : REVERSED_LOOK + colour;  // black: a plain blank
    }
  }
  return Shown{code, same_look_[look]};
}

// Row 0 in the view matches no real row, so an unknown cursor place always gets an explicit move.
void Renderer::MoveTo(int row, int col, std::string& out) {
  if (view_.cursor_row == row && view_.cursor_col == col) return;
  view_.cursor_row = row;
  view_.cursor_col = col;
  vocabulary_.AppendMove(out, row, col);
}

void Renderer::Put(uint8_t code, std::string& out) {
  if (glyphs_.line_drawing[code] != view_.line_drawing) {
    view_.line_drawing = glyphs_.line_drawing[code];
    out += view_.line_drawing ? vocabulary_.line_drawing_on : vocabulary_.line_drawing_off;
  }
  out += glyphs_.text[code];
}

bool Renderer::DrawRow(const Screen& screen, int row, std::string& out) {
  const bool stale = view_.stale[row - 1];
  if (!draw_all_ && !stale && !screen.RowDamaged(row)) return false;
  // Cleared before drawing because the comparison below covers the whole row, damaged or not.
  view_.stale[row - 1] = false;
  const size_t began = out.size();
  const std::array<Cell, SCREEN_COLS>& cells = screen.RowCells(row);
  auto& front = view_.cells[row - 1];
  std::array<Shown, SCREEN_COLS> shown;
  for (int col = 1; col <= SCREEN_COLS; ++col) shown[col - 1] = ShownAs(cells[col - 1]);
  int last_col =
      row == SCREEN_ROWS && vocabulary_.last_cell_scrolls ? SCREEN_COLS - 1 : SCREEN_COLS;
  for (int col = 1; col <= last_col; ++col) {
    const Shown& cell = shown[col - 1];
    if (!draw_all_ && cell == front[col - 1]) continue;
    // A short gap on the cursor's row costs less to rewrite (its cells are unchanged,
    // so the terminal shows them already) than to jump over, when it needs no SGR and no
    // switch of the line-drawing set.
    if (view_.cursor_row == row && view_.cursor_col < col) {
      // The jump is built only to measure it. If it takes 6 bytes, a gap of six one-byte glyphs is
      // rewritten and a gap of seven is jumped over; a gap cell needing another look or character
      // set sets the cost past the limit at once.
      std::string jump;
      vocabulary_.AppendMove(jump, row, col);
      size_t rewrite = 0;
      for (int c = view_.cursor_col; c < col && rewrite <= jump.size(); ++c) {
        const Shown& gap = shown[c - 1];
        bool same = gap.look == view_.look && glyphs_.line_drawing[gap.code] == view_.line_drawing;
        rewrite = same ? rewrite + glyphs_.text[gap.code].size() : jump.size() + 1;
      }
      if (rewrite <= jump.size()) {
        for (int c = view_.cursor_col; c < col; ++c) out += glyphs_.text[shown[c - 1].code];
        view_.cursor_col = col;
      }
    }
    MoveTo(row, col, out);
    // The look goes out before the glyph: where it ends the line-drawing set, Put sees that and
    // switches the set on again.
    if (cell.look != view_.look) {
      out += sgr_[cell.look];
      view_.look = cell.look;
      if (vocabulary_.reset_ends_line_drawing) view_.line_drawing = false;
    }
    Put(cell.code, out);
    if (col < SCREEN_COLS) {
      view_.cursor_col = col + 1;
    } else {
      view_.cursor_row = 0;  // at the margin, with or without a pending wrap: position anew
    }
  }
  front = shown;
  return out.size() != began;
}

void Renderer::ShowCursor(bool shown, std::string& out) {
  out += shown ? vocabulary_.cursor_shown : vocabulary_.cursor_hidden;
  view_.cursor_shown = shown;
}

void Renderer::Invalidate() {
  view_.valid = false;
}

void Renderer::BeginFrame(std::string& out) {
  // This comes before any glyph, even when the terminal is not cleared, since a stopped frame may
  // have left the set on.
  if (view_.line_drawing_unknown) {
    out += vocabulary_.line_drawing_off;
    view_.line_drawing = false;
    view_.line_drawing_unknown = false;
  }
  draw_all_ = !view_.valid;
  if (!draw_all_) return;
  out += vocabulary_.reset;
  ShowCursor(false, out);
  out += vocabulary_.clear;
  // A view taken after the head thus holds no known cells, so if the frame stops early, Resume
  // marks the undrawn rows stale.
  for (auto& row : view_.cells) row.fill(UNKNOWN);
  view_.stale.fill(false);
  view_.look = -1;
  view_.line_drawing = false;
  view_.cursor_row = 0;
  view_.valid = true;
}

void Renderer::EndFrame(const Screen& screen, std::string& out) {
  draw_all_ = false;
  if (view_.line_drawing) {
    out += vocabulary_.line_drawing_off;
    view_.line_drawing = false;
  }
  if (screen.cursor_visible()) {
    // The print position can be column 81 after a full row; the cursor is then placed on column
    // 80.
    MoveTo(screen.row(), std::min(screen.col(), SCREEN_COLS), out);
    // An empty cursor_shown differs from both true and false, so an unknown state is sent again.
    if (view_.cursor_shown != true) ShowCursor(true, out);
  } else if (view_.cursor_shown != false) {
    ShowCursor(false, out);
  }
}

void Renderer::Frame(const Screen& screen, std::string& out) {
  BeginFrame(out);
  for (int row = 1; row <= SCREEN_ROWS; ++row) DrawRow(screen, row, out);
  EndFrame(screen, out);
}

// Must follow the stopped frame directly, while view_ still describes that frame as if it were
// complete.
void Renderer::Resume(const View& began, const Progress& progress) {
  if (!progress.head) {
    Invalidate();
  } else {
    const View framed = view_;
    view_ = began;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      if (row <= progress.last_row_through) {
        view_.cells[row - 1] = framed.cells[row - 1];
        view_.stale[row - 1] = framed.stale[row - 1];
      } else if (row == progress.partial_row) {
        view_.cells[row - 1].fill(UNKNOWN);
        view_.stale[row - 1] = true;
      } else if (view_.cells[row - 1] != framed.cells[row - 1]) {
        // The screen's damage may be cleared before the next frame, so the stale mark is what gets
        // this row compared again.
        view_.stale[row - 1] = true;
      }
    }
    view_.cursor_shown = progress.tail ? framed.cursor_shown : std::nullopt;
  }
  // The bytes kept may end anywhere in a unit: the next frame sets the cursor's place,
  // the attribute and the character set before it relies on them.
  view_.cursor_row = 0;
  view_.look = -1;
  view_.line_drawing_unknown = has_line_drawing_;
}

}  // namespace qs
