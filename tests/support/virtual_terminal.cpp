#include "support/virtual_terminal.h"

#include <algorithm>
#include <cstdio>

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
  out.clear();
  if (params.empty()) return true;
  int value = -1;
  for (char c : params) {
    if (c == ';') {
      out.push_back(value);
      value = -1;
    } else if (c >= '0' && c <= '9') {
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
    if (!ok && (v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
      ok = true;
      for (size_t k = i + 2; k <= i + 4; ++k) ok = ok && p[k] >= 0 && p[k] <= 255;
      i += 4;
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace

VirtualTerminal::VirtualTerminal(int cols, int rows) : cols_(cols), rows_(rows) {
  cells_.assign(static_cast<size_t>(rows_),
                std::vector<char32_t>(static_cast<size_t>(cols_), U' '));
}

void VirtualTerminal::Feed(std::string_view bytes) {
  for (char c : bytes) {
    Step(static_cast<uint8_t>(c));
    ++offset_;
  }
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
  row_ = std::clamp(row_, 1, std::max(rows_, 1));
  col_ = std::clamp(col_, 1, std::max(cols_, 1));
}

std::string VirtualTerminal::Cells(int row, int first, int count) const {
  std::string out;
  if (row < 1 || row > rows_) return out;
  int last = count < 0 ? cols_ : std::min(cols_, first + count - 1);
  for (int c = std::max(first, 1); c <= last; ++c) AppendUtf8(out, cells_[row - 1][c - 1]);
  return out;
}

std::string VirtualTerminal::RowTrimmed(int row) const {
  std::string text = Cells(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void VirtualTerminal::Fault(const std::string& what) {
  ++fault_count_;
  if (faults_.size() < MAX_FAULTS_KEPT) {
    faults_.push_back("at byte " + std::to_string(offset_) + ": " + what);
  }
}

void VirtualTerminal::ClearCells() {
  for (auto& row : cells_) std::fill(row.begin(), row.end(), U' ');
}

void VirtualTerminal::Put(char32_t cp) {
  if (col_ > cols_) {
    Fault("a character written past the right edge of a " + std::to_string(cols_) +
          "-column window");
    return;
  }
  cells_[row_ - 1][col_ - 1] = cp;
  ++col_;
}

void VirtualTerminal::Step(uint8_t byte) {
  switch (state_) {
    case State::Ground:
      if (byte == 0x1B) {
        state_ = State::Escape;
        sequence_start_ = offset_;
      } else if (byte == 0x07) {
        ++bells_;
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
          return Step(byte);
      }
      state_ = State::Ground;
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
      } else {
        Fault("escape sequence ESC " +
              (byte >= 0x20 && byte < 0x7F ? std::string(1, static_cast<char>(byte)) : Hex(byte)) +
              " (not the program's)");
        state_ = State::Ground;
      }
      return;
    case State::Csi:
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::Ground;
        ControlSequence(static_cast<char>(byte));
      } else if (byte >= 0x30 && byte <= 0x3F) {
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

void VirtualTerminal::ControlSequence(char final_byte) {
  const std::string shown = "CSI " + params_ + (!intermediates_.empty() ? " (intermediate) " : "") +
                            std::string(1, final_byte);
  static const std::string modes[] = {"?1049", "?1036", "?7", "?25"};
  const bool known_mode = std::find(std::begin(modes), std::end(modes), params_) != std::end(modes);
  if (intermediates_ == "$" && final_byte == 'p' && known_mode) {
    ++questions_;
    return;
  }
  if (!intermediates_.empty() || params_.size() >= MAX_PARAMETER_BYTES) {
    return Fault("control sequence " + shown + " (not the program's)");
  }
  if (final_byte == 'n' && params_ == "5") {
    ++questions_;
    return;
  }
  std::vector<int> p;
  if (final_byte == 'h' || final_byte == 'l') {
    if (!known_mode) {
      return Fault("mode " + shown + " (not one the program sets)");
    }
    bool on = final_byte == 'h';
    if (params_ == "?1049") {
      if (on) ClearCells();
      alternate_ = on;
    } else if (params_ == "?25") {
      cursor_visible_ = on;
    } else if (params_ == "?7") {
      autowrap_ = on;
    }
    return;
  }
  if (!Numbers(params_, p)) return Fault("control sequence " + shown + " (not the program's)");
  switch (final_byte) {
    case 'H': {
      if (p.size() > 2) return Fault("cursor move " + shown + " with more than two numbers");
      int row = p.size() > 0 && p[0] > 0 ? p[0] : 1;
      int col = p.size() > 1 && p[1] > 0 ? p[1] : 1;
      if (row > rows_ || col > cols_) {
        return Fault("cursor moved outside a " + std::to_string(cols_) + "x" +
                     std::to_string(rows_) + " window: " + shown);
      }
      row_ = row;
      col_ = col;
      return;
    }
    case 'm':
      if (!KnownSgr(p)) return Fault("colour sequence " + shown + " (not the program's)");
      return;
    case 'J':
      if (params_ != "2") return Fault("erase " + shown + " (the program erases with 2 only)");
      ClearCells();
      return;
    default:
      return Fault("control sequence " + shown + " (not the program's)");
  }
}

}  // namespace qs::test
