/*
 * Frame() brings a terminal up to date by comparing the screen with front_, the record of what the
 * terminal shows, and appending bytes for the differences. ShownAs() reduces each cell to a glyph
 * code and an index into the SGR strings the constructor built, and DrawRow() compares and sends
 * these pairs while tracking the cursor, the look and the line-drawing state. Each change is noted
 * in changes_ with its offset in the buffer. Cut() undoes the notes past a given offset, so it
 * must be called with offsets into the buffer of the latest Frame(), with Inserted() keeping those
 * offsets right and Settle() dropping them.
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
    // The index alone tells the kind of look: 4 is attribute 4, 260 is colour 4 on itself (256 +
    // 4), and 276 is colour 4 in reverse video (272 + 4).
    if (look < SOLID_LOOK) {
      l = LookOfAttr(static_cast<uint8_t>(look));
    } else if (look < REVERSED_LOOK) {
      l = Look{look - SOLID_LOOK, look - SOLID_LOOK, false};
    } else {
      l = Look{look - REVERSED_LOOK, 0, true};
    }
    sgr_[look] = vocabulary_.Sgr(l, style_);
    same_look_[look] = static_cast<uint16_t>(look);
    // The search stops at the lowest index with an identical string, so cells whose attributes
    // this style renders alike compare equal and are not sent again.
    for (int other = 0; other < look; ++other) {
      if (sgr_[other] == sgr_[look]) {
        same_look_[look] = static_cast<uint16_t>(other);
        break;
      }
    }
  }
}

Renderer::Shown Renderer::ShownAs(const Cell& cell) const {
  int look = cell.attr;
  uint8_t code = cell.code;
  // A full block hides its background, so only the foreground counts: with attribute 0x14, where
  // colour 4 can be a background, the cell becomes a blank with look 260.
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

void Renderer::MoveTo(int row, int col, std::string& out) {
  // An unknown place has row 0, which equals no screen row, so it forces a move.
  if (cursor_row_ == row && cursor_col_ == col) return;
  cursor_row_ = row;
  cursor_col_ = col;
  vocabulary_.AppendMove(out, row, col);
}

void Renderer::Put(uint8_t code, std::string& out) {
  if (glyphs_.line_drawing[code] != line_drawing_) {
    line_drawing_ = glyphs_.line_drawing[code];
    out += line_drawing_ ? vocabulary_.line_drawing_on : vocabulary_.line_drawing_off;
  }
  out += glyphs_.text[code];
}

void Renderer::DrawRow(int row, const std::array<Cell, SCREEN_COLS>& cells, bool all,
                       std::string& out) {
  auto& front = front_[row - 1];
  std::array<Shown, SCREEN_COLS> shown;
  // The whole row is converted first because the gap rewrite below reads columns already passed,
  // and the row is stored as the new front at the end.
  for (int col = 1; col <= SCREEN_COLS; ++col) shown[col - 1] = ShownAs(cells[col - 1]);
  int last_col =
      row == SCREEN_ROWS && vocabulary_.last_cell_scrolls ? SCREEN_COLS - 1 : SCREEN_COLS;
  for (int col = 1; col <= last_col; ++col) {
    const Shown& cell = shown[col - 1];
    if (!all && cell == front[col - 1]) continue;
    // A short gap on the cursor's row costs less to rewrite (its cells are unchanged,
    // so the terminal shows them already) than to jump over, when it needs no SGR and no
    // switch of the line-drawing set.
    if (cursor_row_ == row && cursor_col_ < col) {
      // If the move takes 7 bytes and three one-byte glyphs lie between, rewrite ends at 3, the
      // glyphs go out and MoveTo() then adds nothing. A gap cell with another look or character
      // set makes rewrite 8, which ends the loop and rules the rewrite out.
      std::string jump;
      vocabulary_.AppendMove(jump, row, col);
      size_t rewrite = 0;
      for (int c = cursor_col_; c < col && rewrite <= jump.size(); ++c) {
        const Shown& gap = shown[c - 1];
        bool same = gap.look == look_ && glyphs_.line_drawing[gap.code] == line_drawing_;
        rewrite = same ? rewrite + glyphs_.text[gap.code].size() : jump.size() + 1;
      }
      if (rewrite <= jump.size()) {
        for (int c = cursor_col_; c < col; ++c) out += glyphs_.text[shown[c - 1].code];
        cursor_col_ = col;
      }
    }
    MoveTo(row, col, out);
    if (cell.look != look_) {
      out += sgr_[cell.look];
      look_ = cell.look;
      // On such a terminal the SGR just sent also left the line-drawing set, so Put() must see it
      // as off to switch it on again.
      if (vocabulary_.reset_ends_line_drawing) line_drawing_ = false;
    }
    Put(cell.code, out);
    // The offset is taken after the glyph, so a cut exactly there keeps the cell. The old front
    // value is still intact, as the row is replaced only after the loop.
    if (front[col - 1] != cell) {
      changes_.push_back({out.size(), Change::What::Cell, static_cast<uint8_t>(row - 1),
                          static_cast<uint8_t>(col - 1), front[col - 1], false});
    }
    if (col < SCREEN_COLS) {
      cursor_col_ = col + 1;
    } else {
      cursor_row_ = 0;  // at the margin, with or without a pending wrap: position anew
    }
  }
  front = shown;
}

void Renderer::ShowCursor(bool shown, std::string& out) {
  out += shown ? vocabulary_.cursor_shown : vocabulary_.cursor_hidden;
  // The note must hold the old visibility, so it is made before cursor_shown_ changes.
  changes_.push_back({out.size(), Change::What::Cursor, 0, 0, {}, cursor_shown_});
  cursor_shown_ = shown;
}

void Renderer::PlaceCursor(const Screen& screen, std::string& out) {
  if (screen.cursor_visible()) {
    // An open row has column 81, which no terminal column matches, so the cursor stands on column
    // 80. It is moved before it is shown, so it does not appear at its old place.
    MoveTo(screen.row(), std::min(screen.col(), SCREEN_COLS), out);
    if (!cursor_shown_) ShowCursor(true, out);
  } else if (cursor_shown_) {
    ShowCursor(false, out);
  }
}

void Renderer::Invalidate() {
  valid_ = false;
  changes_.clear();
}

void Renderer::Settle() {
  changes_.clear();
  // With the end at 0, a later Cut() returns at once and Inserted() shifts nothing.
  emitted_end_ = 0;
}

void Renderer::Cut(size_t kept) {
  if (kept >= emitted_end_) return;  // only what followed the frames went
  // Undoing runs from newest to oldest: a full frame may hide and then show the cursor, and the
  // state before the first of these must win.
  for (; !changes_.empty() && changes_.back().at > kept; changes_.pop_back()) {
    const Change& change = changes_.back();
    switch (change.what) {
      case Change::What::Cell:
        front_[change.row][change.col] = change.before;
        // The screen's damage may have been cleared since the frame, so the row needs its own mark
        // to be compared again.
        stale_[change.row] = true;
        break;
      case Change::What::Cursor:
        cursor_shown_ = change.cursor_shown;
        break;
      case Change::What::Clear:
        // If the clear itself was cut off, the next frame starts over. If it got through, valid_
        // stays true and the cells not yet drawn go back to UNKNOWN.
        valid_ = false;
        break;
    }
  }
  // The cursor's place, the attribute and the character set are as the bytes kept left
  // them: the next frame sets each before it relies on it.
  cursor_row_ = 0;
  look_ = -1;
  // The set can be on only if the vocabulary can switch it on and some glyph uses it; otherwise no
  // switching off is needed.
  line_drawing_unknown_ =
      !vocabulary_.line_drawing_on.empty() &&
      std::ranges::find(glyphs_.line_drawing, true) != std::ranges::end(glyphs_.line_drawing);
  emitted_end_ = kept;
}

void Renderer::Inserted(size_t at, size_t count) {
  // Offsets ascend, so the walk from the back can stop at the first one not past `at`. With 5
  // bytes inserted at 20, a change at 24 moves to 29 and one at 20 stays.
  for (auto change = changes_.rbegin(); change != changes_.rend() && change->at > at; ++change)
    change->at += count;
  if (emitted_end_ > at) emitted_end_ += count;
}

void Renderer::Frame(const Screen& screen, std::string& out) {
  changes_.clear();  // what earlier frames changed is through, or was cut off already
  if (line_drawing_unknown_) {
    out += vocabulary_.line_drawing_off;
    line_drawing_ = false;
    line_drawing_unknown_ = false;
  }
  if (!valid_) {
    // The reset precedes the clear because many terminals fill an erased screen with the current
    // background colour.
    out += vocabulary_.reset;
    ShowCursor(false, out);
    out += vocabulary_.clear;
    changes_.push_back({out.size(), Change::What::Clear, 0, 0, {}, false});
    for (auto& row : front_) row.fill(UNKNOWN);
    look_ = -1;
    line_drawing_ = false;
    cursor_row_ = 0;
    for (int row = 1; row <= SCREEN_ROWS; ++row) DrawRow(row, screen.RowCells(row), true, out);
    valid_ = true;
  } else {
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      if (screen.RowDamaged(row) || stale_[row - 1]) {
        DrawRow(row, screen.RowCells(row), false, out);
      }
    }
  }
  stale_.fill(false);
  // Left on, the set would turn ordinary text written after the frame into line-drawing glyphs.
  if (line_drawing_) {
    out += vocabulary_.line_drawing_off;
    line_drawing_ = false;
  }
  PlaceCursor(screen, out);
  emitted_end_ = out.size();
}

}  // namespace qs
