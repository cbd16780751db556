/*
 * Plays a program's output onto a grid of cells and notes what the entry's strings do not account
 * for. Feed takes the bytes in order: it tries the cursor move first, then Match for the fixed
 * strings, then Put for a printable character, and the rest become faults. Cursor, modes and byte
 * offset carry over from one Feed to the next, but a half-received sequence does not, so each has
 * to arrive whole in one call.
 */
#include "support/entry_terminal.h"

#include <algorithm>
#include <utility>

#include "model/utf8.h"

namespace qs::test {

EntryStrings Adm3aStrings() {
  EntryStrings s;
  s.clear = "\x1a";
  s.bell = "\a";
  return s;
}

EntryStrings Wy60Strings() {
  EntryStrings s;
  s.clear = "\x1b+";
  s.bell = "\a";
  s.reverse = "\x1bG4";
  // Split because a hex escape takes every hex digit after it: \x1b joined to cD would be read as
  // one number.
  s.attributes_off =
      "\x1b(\x1bH\x03\x1bG0\x1b"
      "cD";
  s.cursor_hidden = "\x1b`0";
  s.cursor_shown = "\x1b`1";
  s.line_drawing_on =
      "\x1b"
      "cE";
  s.line_drawing_off =
      "\x1b"
      "cD";
  s.enter = "\x1bw0";
  s.leave = "\x1bw1";
  s.line_drawing = {{'Z', U'\u250C'}, {'?', U'\u2510'}, {'@', U'\u2514'}, {'Y', U'\u2518'},
                    {'D', U'\u2500'}, {'3', U'\u2502'}, {'C', U'\u251C'}, {'4', U'\u2524'},
                    {'A', U'\u2534'}, {'B', U'\u252C'}, {'E', U'\u253C'}, {'2', U'\u2592'},
                    {'[', U'\u2588'}, {'x', U'\u00B0'}, {'q', U'\u00B1'}, {'s', U'\u2264'},
                    {'r', U'\u2265'}, {'c', U'\u03C0'}, {'~', U'\u00B7'}};
  return s;
}

EntryTerminal::EntryTerminal(EntryStrings strings, int cols, int rows)
    : strings_(std::move(strings)),
      cols_(cols),
      rows_(rows),
      cells_(static_cast<size_t>(rows), std::vector<ModelCell>(static_cast<size_t>(cols))) {}

// The offset runs on over all Feeds, from 0, and moves only once a byte is dealt with, so it names
// the byte at fault. Faults after the twentieth are dropped.
void EntryTerminal::Fault(const std::string& what) {
  if (faults_.size() < 20) faults_.push_back(what + " at byte " + std::to_string(offset_));
}

// Takes the longest of the entry's strings that starts at `i`, and acts on it.
bool EntryTerminal::Match(std::string_view bytes, size_t& i) {
  std::pair<const std::string*, int> known[] = {
      {&strings_.attributes_off, 0},
      {&strings_.clear, 1},
      {&strings_.bell, 2},
      {&strings_.reverse, 3},
      {&strings_.cursor_hidden, 4},
      {&strings_.cursor_shown, 5},
      {&strings_.line_drawing_on, 6},
      {&strings_.line_drawing_off, 7},
      {&strings_.enter, 8},
      {&strings_.leave, 9},
  };
  int best = -1;
  size_t best_length = 0;
  for (auto [s, action] : known) {
    if (!s->empty() && s->size() > best_length && bytes.substr(i, s->size()) == *s) {
      best = action;
      best_length = s->size();
    }
  }
  if (best < 0) return false;
  switch (best) {
    case 0:
      reverse_ = false;
      // The Wyse 60's string ends with its line-drawing-off string and is matched whole, so action
      // 7 never sees that part; the set has to be left here.
      if (strings_.attributes_off.find(strings_.line_drawing_off) != std::string::npos) {
        modes_[ModelMode::LineDrawing] = false;
      }
      break;
    case 1:
      for (auto& r : cells_) std::fill(r.begin(), r.end(), ModelCell{});
      row_ = col_ = 1;
      break;
    case 2:
      ++bells_;
      break;
    case 3:
      reverse_ = true;
      break;
    case 4:
      modes_[ModelMode::CursorShown] = false;
      break;
    case 5:
      modes_[ModelMode::CursorShown] = true;
      break;
    case 6:
      modes_[ModelMode::LineDrawing] = true;
      break;
    case 7:
      modes_[ModelMode::LineDrawing] = false;
      break;
    case 8:
      // A count, not a switch: after two enters and one leave entered_ is 1 and the alternate
      // screen is still on.
      modes_[ModelMode::AlternateScreen] = ++entered_ > 0;
      break;
    case 9:
      modes_[ModelMode::AlternateScreen] = --entered_ > 0;
      break;
  }
  i += best_length;
  offset_ += best_length;
  return true;
}

void EntryTerminal::Feed(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '=') {
      if (i + 3 >= bytes.size()) {
        Fault("unfinished cursor move");
        return;
      }
      // The byte is 32 plus a position from 0, while the model counts from 1: a blank (32) gives
      // 1, '8' (56) gives row 25.
      int row = static_cast<unsigned char>(bytes[i + 2]) - 31;
      int col = static_cast<unsigned char>(bytes[i + 3]) - 31;
      if (row < 1 || row > rows_ || col < 1 || col > cols_) {
        Fault("cursor move off the screen");
      } else {
        row_ = row;
        col_ = col;
      }
      // A move off the screen is skipped whole too, or its position bytes would be drawn as text.
      i += 4;
      offset_ += 4;
      continue;
    }
    if (Match(bytes, i)) continue;
    if (b >= 0x20 && b < 0x7f) {
      char32_t glyph = b;
      if (modes_[ModelMode::LineDrawing]) {
        auto it = strings_.line_drawing.find(static_cast<char>(b));
        if (it == strings_.line_drawing.end()) {
          Fault("a byte the line-drawing set does not have");
        } else {
          glyph = it->second;
        }
      }
      Put(glyph);
    } else if (b == 0x1b) {
      Fault("an escape sequence the entry does not have");
    } else if (b >= 0x80) {
      Fault("a byte above 127");
    } else {
      Fault("control character " + std::to_string(b));
    }
    ++i;
    ++offset_;
  }
}

void EntryTerminal::Put(char32_t glyph) {
  cells_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(col_ - 1)] = {glyph, reverse_};
  // The cursor wraps as soon as the last column is written. On an 80 by 25 screen, a character at
  // row 25, column 80 makes row_ 26: a fault, after which the cells stay where they are and
  // writing goes on at row 25, column 1.
  if (++col_ <= cols_) return;
  col_ = 1;
  if (++row_ > rows_) {
    Fault("the screen scrolled");
    row_ = rows_;
  }
}

std::string EntryTerminal::Row(int row) const {
  std::string out;
  for (const ModelCell& c : cells_[static_cast<size_t>(row - 1)]) AppendUtf8(out, c.glyph);
  return out;
}

}  // namespace qs::test
