/*
 * Feed() passes bytes one at a time to Step(), a state machine whose state outlives the call.
 * Printable characters end in Put(), which writes the cell grid at the cursor; a finished control
 * sequence ends in ControlSequence(), which moves the cursor, erases, switches modes or queues a
 * reply. Modes, scroll region and margins left by earlier sequences decide where later characters
 * land, so the order of the input matters. Input outside the accepted vocabulary goes to Fault(),
 * and reading carries on with the next byte.
 */
#include "support/virtual_terminal.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qs::test {

namespace {

constexpr size_t MAX_FAULTS_KEPT = 20;
constexpr size_t MAX_PARAMETER_BYTES = 40;

std::string Hex(uint8_t byte) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", byte);
  return buf;
}

// The numbers of a parameter string of digits and ';' (an empty field is -1); false when
// it holds anything else.
bool Numbers(const std::string& params, std::vector<int>& out) {
  // No parameters at all give an empty list, while "5;" gives 5 and -1, and ";7" gives -1 and 7.
  out.clear();
  if (params.empty()) return true;
  int value = -1;
  for (char c : params) {
    if (c == ';') {
      out.push_back(value);
      value = -1;
    } else if (c >= '0' && c <= '9') {
      // The cap keeps a long run of digits from overflowing int: at most 100000 * 10 + 9 is
      // computed before it is cut back.
      value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 100000);
    } else {
      return false;
    }
  }
  out.push_back(value);
  return true;
}

// Whether the SGR parameters are ones the program's colour styles use.
bool KnownSgr(const std::vector<int>& p) {
  for (size_t i = 0; i < p.size(); ++i) {
    int v = p[i];
    bool ok = v == -1 || v == 0 || v == 1 || v == 7 || (v >= 30 && v <= 37) ||
              (v >= 40 && v <= 47) || (v >= 90 && v <= 97) || (v >= 100 && v <= 107);
    // A 24-bit colour takes five numbers, as in 38;2;10;20;30, so it is accepted only when all
    // five are there and the last three lie in 0 to 255. The index then skips the four that
    // follow, which would otherwise be judged as styles of their own.
    if (!ok && (v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
      ok = true;
      for (size_t k = i + 2; k <= i + 4; ++k) ok = ok && p[k] >= 0 && p[k] <= 255;
      i += 4;
    }
    if (!ok) return false;
  }
  return true;
}

// The glyph of `c` in the DEC line-drawing set (`_` to `~`; the rest as in ASCII).
char32_t LineDrawingGlyph(char32_t c) {
  static constexpr char32_t GLYPHS[] = {
      U'\u00A0', U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0',
      U'\u00B1', U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C',
      U'\u23BA', U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534',
      U'\u252C', U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7',
  };
  // The table has one entry for each character from `_` (0x5F) to `~` (0x7E), 32 in all: `q` is
  // entry 0x71 - 0x5F = 18, the horizontal line U+2500.
  return c >= U'_' && c <= U'~' ? GLYPHS[c - U'_'] : c;
}

}  // namespace

VirtualTerminal::VirtualTerminal(int cols, int rows)
    : cols_(cols), rows_(rows), bottom_(rows), right_(cols) {
  cells_.assign(static_cast<size_t>(rows_),
                std::vector<char32_t>(static_cast<size_t>(cols_), U' '));
}

void VirtualTerminal::Feed(std::string_view bytes) {
  for (char c : bytes) {
    Step(static_cast<uint8_t>(c));
    // Advanced after the step, so a fault names the byte being read, counted from 0 across all
    // calls.
    ++offset_;
  }
}

void VirtualTerminal::FeedOther(std::string_view bytes) {
  other_ = true;
  Feed(bytes);
  other_ = false;
}

void VirtualTerminal::Answer(bool modes, bool synchronized_output) {
  // Questions read before this call were counted but get no reply later.
  answer_status_ = true;
  answer_modes_ = modes;
  knows_synchronized_output_ = synchronized_output;
}

std::string VirtualTerminal::TakeReplies() {
  // Hands the waiting replies over and leaves none, so each is taken once.
  return std::exchange(replies_, {});
}

bool VirtualTerminal::whole_screen() const {
  return top_ == 1 && bottom_ == rows_ && left_ == 1 && right_ == cols_;
}

bool VirtualTerminal::line_drawing() const {
  return (shifted_out_ ? g1_ : g0_) == '0';
}

void VirtualTerminal::Resize(int cols, int rows) {
  std::vector<std::vector<char32_t>> cells(static_cast<size_t>(rows),
                                           std::vector<char32_t>(static_cast<size_t>(cols), U' '));
  for (int r = 0; r < std::min(rows, rows_); ++r) {
    for (int c = 0; c < std::min(cols, cols_); ++c) cells[r][c] = cells_[r][c];
  }
  cells_ = std::move(cells);
  cols_ = cols;
  rows_ = rows;
  // The inner max keeps the upper bound from falling below 1, which std::clamp does not allow, if
  // a size is zero. A cursor waiting past the last column is pulled back onto it.
  row_ = std::clamp(row_, 1, std::max(rows_, 1));
  col_ = std::clamp(col_, 1, std::max(cols_, 1));
  top_ = left_ = 1;  // as xterm does, the whole screen again
  bottom_ = rows_;
  right_ = cols_;
  at_margin_ = false;
}

std::string VirtualTerminal::Cells(int row, int first, int count) const {
  std::string out;
  if (row < 1 || row > rows_) return out;
  // The end is worked out from `first` before that is raised to 1: first -1 with count 5 gives
  // columns 1 to 3.
  int last = count < 0 ? cols_ : std::min(cols_, first + count - 1);
  for (int c = std::max(first, 1); c <= last; ++c) AppendUtf8(out, cells_[row - 1][c - 1]);
  return out;
}

std::string VirtualTerminal::RowTrimmed(int row) const {
  std::string text = Cells(row);
  // For a row of blanks the search gives npos, and npos + 1 is 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void VirtualTerminal::Fault(const std::string& what) {
  // Counted even when the text is not kept, so fault_count() stays exact past the limit.
  ++fault_count_;
  if (faults_.size() < MAX_FAULTS_KEPT) {
    faults_.push_back("at byte " + std::to_string(offset_) + ": " + what);
  }
}

void VirtualTerminal::ClearCells() {
  for (auto& row : cells_) std::fill(row.begin(), row.end(), U' ');
}

void VirtualTerminal::Put(char32_t cp) {
  if (line_drawing()) cp = LineDrawingGlyph(cp);
  // The wrap is put off until another character arrives. With autowrap off the column is still the
  // margin's, so this character overwrites that cell and sets the flag again.
  if (at_margin_) {
    at_margin_ = false;
    if (autowrap()) {  // no scrolling: the program never scrolls
      row_ = std::min(row_ + 1, bottom_);
      col_ = left_;
    }
  }
  // Reached when the margin is the window's own edge: there the cursor steps to cols_ + 1 with no
  // wrap pending, and the next character is refused whatever autowrap says.
  if (col_ > cols_) {
    Fault("a character written past the right edge of a " + std::to_string(cols_) +
          "-column window");
    return;
  }
  if (!synchronizing()) ++drawn_outside_updates_;
  // A cursor already right of the right margin is bounded by the window instead.
  const int edge = col_ <= right_ ? right_ : cols_;
  std::vector<char32_t>& line = cells_[row_ - 1];
  const auto at = line.begin() + (col_ - 1);
  // Copied from the back because the ranges overlap. With the edge at 80 and the cursor at 78,
  // cells 78 and 79 move to 79 and 80, and the old cell 80 is lost.
  if (insert_mode()) std::copy_backward(at, line.begin() + (edge - 1), line.begin() + edge);
  *at = cp;
  if (col_ == edge && edge < cols_) {
    at_margin_ = true;
  } else {
    ++col_;
  }
}

void VirtualTerminal::Step(uint8_t byte) {
  switch (state_) {
    case State::Ground:
      if (byte == 0x1B) {
        state_ = State::Escape;
        sequence_start_ = offset_;
      } else if (byte == 0x07) {
        ++bells_;
      } else if (byte == 0x0F) {
        shifted_out_ = false;
      } else if (byte == 0x0E && other_) {
        // Shifting to G1 is accepted only from FeedOther(), but shifting back is accepted from
        // either source.
        shifted_out_ = true;
      } else if (byte < 0x20 || byte == 0x7F) {
        Fault("control character " + Hex(byte));
      } else if (byte < 0x80) {
        Put(byte);
      } else if (utf8_.Take(byte) == Utf8Reader::Step::More) {
        state_ = State::Utf8;
      } else {
        Fault("byte " + Hex(byte) + " that starts no UTF-8 character (C1 or malformed)");
      }
      return;
    case State::Utf8:
      switch (utf8_.Take(byte)) {
        case Utf8Reader::Step::More:
          return;
        case Utf8Reader::Step::Character:
          break;
        case Utf8Reader::Step::Dropped:
        case Utf8Reader::Step::Broken:
          Fault("malformed UTF-8 at byte " + Hex(byte));
          state_ = State::Ground;
          // The byte that broke the character may itself begin something valid, such as ESC, so it
          // is read again from the ground state.
          return Step(byte);
      }
      state_ = State::Ground;
      // A C1 control can also come well formed in two bytes: C2 85 decodes to U+0085, which must
      // not reach the grid.
      if (utf8_.code_point() >= 0x80 && utf8_.code_point() <= 0x9F) {
        Fault("C1 control U+00" + Hex(static_cast<uint8_t>(utf8_.code_point())).substr(2));
      } else {
        Put(utf8_.code_point());
      }
      return;
    case State::Escape:
      if (byte == '[') {
        state_ = State::Csi;
        params_.clear();
        intermediates_.clear();
      } else if (byte == '(' || (byte == ')' && other_)) {
        state_ = State::Designate;
        designating_g1_ = byte == ')';
      } else {
        Fault("escape sequence ESC " +
              (byte >= 0x20 && byte < 0x7F ? std::string(1, static_cast<char>(byte)) : Hex(byte)) +
              " (not the program's)");
        state_ = State::Ground;
      }
      return;
    case State::Designate:
      state_ = State::Ground;
      if (byte != 'B' && byte != '0') {
        return Fault("character set " + Hex(byte) + " (not ASCII nor line drawing)");
      }
      (designating_g1_ ? g1_ : g0_) = static_cast<char>(byte);
      return;
    case State::Csi:
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::Ground;
        ControlSequence(static_cast<char>(byte));
      } else if (byte >= 0x30 && byte <= 0x3F) {
        // Bytes past the limit are dropped but still consumed, so the sequence ends at its proper
        // final byte; ControlSequence() then refuses it by its length.
        if (params_.size() < MAX_PARAMETER_BYTES) params_ += static_cast<char>(byte);
      } else if (byte >= 0x20 && byte <= 0x2F) {
        if (intermediates_.size() < 2) intermediates_ += static_cast<char>(byte);
      } else {
        Fault("byte " + Hex(byte) + " inside a control sequence");
        state_ = State::Ground;
      }
      return;
  }
}

void VirtualTerminal::SetMode(ModelMode mode, bool on) {
  const bool was = modes_[mode];
  // Stored before the effects below, because Home() reads origin mode to choose its corner.
  modes_[mode] = on;
  if (mode == ModelMode::AlternateScreen && on) ClearCells();
  // The cursor goes home both when origin mode is set and when it is reset.
  if (mode == ModelMode::OriginMode) Home();
  if (mode == ModelMode::Margins && !on) {
    left_ = 1;
    right_ = cols_;
  }
  // Only a change from set to reset ends an update; a reset with none open is not counted.
  if (mode == ModelMode::SynchronizedOutput && was && !on) ++synchronized_updates_;
}

void VirtualTerminal::ReplyMode(const ModelModeRow& row) {
  if (!answer_modes_) return;
  // In the reply 1 means set, 2 reset and 0 not recognized: autowrap on is answered with `CSI
  // ?7;1$y`.
  char state = modes_[row.mode] ? '1' : '2';
  const bool known =
      row.reported && (row.mode != ModelMode::SynchronizedOutput || knows_synchronized_output_);
  if (!known) state = '0';
  replies_ += "\x1b[" + std::string(row.ansi_params) + ";" + state + "$y";
}

void VirtualTerminal::Home() {
  row_ = origin_mode() ? top_ : 1;
  col_ = origin_mode() ? left_ : 1;
  at_margin_ = false;
}

void VirtualTerminal::MoveTo(int row, int col, const std::string& shown) {
  at_margin_ = false;
  if (origin_mode()) {  // inside the region and the margins, whatever the numbers
    // Row 3 in a region starting at row 5 is 5 + 3 - 1 = 7, held at the region's bottom.
    row_ = std::min(top_ + row - 1, bottom_);
    col_ = std::min(left_ + col - 1, right_);
    return;
  }
  if (row > rows_ || col > cols_) {
    // After this fault the cursor stays where it was, so later text lands at the old position.
    return Fault("cursor moved outside a " + std::to_string(cols_) + "x" + std::to_string(rows_) +
                 " window: " + shown);
  }
  row_ = row;
  col_ = col;
}

void VirtualTerminal::ControlSequence(char final_byte) {
  const std::string shown = "CSI " + params_ + (!intermediates_.empty() ? " (intermediate) " : "") +
                            std::string(1, final_byte);
  const ModelModeRow* mode = ModelModes::ByAnsiParams(params_);
  // Mode questions are handled first, since the next check refuses every sequence with an
  // intermediate byte.
  if (intermediates_ == "$" && final_byte == 'p' && mode != nullptr) {
    ++questions_;
    ReplyMode(*mode);
    return;
  }
  // Parameters that reached the limit may have been cut short, so they are refused rather than
  // acted on.
  if (!intermediates_.empty() || params_.size() >= MAX_PARAMETER_BYTES) {
    return Fault("control sequence " + shown + " (not the program's)");
  }
  if (final_byte == 'n' && params_ == "5") {
    ++questions_;
    if (answer_status_) replies_ += "\x1b[0n";
    return;
  }
  std::vector<int> p;
  // Modes are looked up by their whole parameter text and must come before Numbers(), which would
  // reject the `?`.
  if (final_byte == 'h' || final_byte == 'l') {
    if (mode == nullptr) {
      return Fault("mode " + shown + " (not one the program sets)");
    }
    SetMode(mode->mode, final_byte == 'h');
    return;
  }
  if (!Numbers(params_, p)) return Fault("control sequence " + shown + " (not the program's)");
  // A missing, empty or zero number takes the default, so `CSI H` and `CSI 0;0 H` both go to row
  // 1, column 1.
  auto number = [&](size_t i, int otherwise) {
    return i < p.size() && p[i] > 0 ? p[i] : otherwise;
  };
  switch (final_byte) {
    case 'H':
      if (p.size() > 2) return Fault("cursor move " + shown + " with more than two numbers");
      return MoveTo(number(0, 1), number(1, 1), shown);
    case 'm':
      if (!KnownSgr(p)) return Fault("colour sequence " + shown + " (not the program's)");
      return;
    case 'J':
      if (params_ != "2") return Fault("erase " + shown + " (the program erases with 2 only)");
      // An erasure counts as one drawing, however many cells it clears; the cursor does not move.
      if (!synchronizing()) ++drawn_outside_updates_;
      ClearCells();
      return;
    case 'r':
    case 's': {
      // A scroll region, or left and right margins (only while mode 69 is set).
      const bool rows = final_byte == 'r';
      // The program itself may only send these without numbers, which restores the full extent.
      if ((!params_.empty() && !other_) || (!rows && !margins_mode())) {
        return Fault("control sequence " + shown + " (not the program's)");
      }
      const int first = number(0, 1), last = number(1, rows ? rows_ : cols_);
      // An ignored request leaves both the old limits and the cursor alone.
      if (first >= last || last > (rows ? rows_ : cols_)) return;  // ignored
      (rows ? top_ : left_) = first;
      (rows ? bottom_ : right_) = last;
      // Comes after the new limits are stored, since under origin mode home is their top left
      // corner.
      Home();
      return;
    }
    default:
      return Fault("control sequence " + shown + " (not the program's)");
  }
}

}  // namespace qs::test
