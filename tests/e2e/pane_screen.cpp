/*
 * Turns the text of a tmux pane capture into a grid of cells and answers the tests' questions
 * about it. Parse walks the bytes once with a pen: SGR sequences change the pen, and each glyph is
 * stored with the pen's colours and attributes. The row readers and RowsEqual reach the cells
 * through At, which checks the 1-based position. Cells keep the colours as the terminal names
 * them, and ShownAsPc converts them to PC numbers only when asked.
 */
#include "e2e/pane_screen.h"

#include <cstdlib>
#include <stdexcept>

namespace qs::e2e {

namespace {

// ANSI colour number to PC colour number: bits 0 and 2 swap (the swap is its own inverse).
constexpr int ANSI_TO_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Indexed by PC colour number, so blue is 1 and red is 4. Entry 6 is brown (0xAA5500), not a dark
// yellow.
constexpr uint32_t VGA_RGB[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Bright colours keep their offset of 8: index 9 gives 8 + ANSI_TO_PC[1] = 12. From 16 up the
// answer is -1, even if the shade happens to match a PC colour.
int PcFromIndex(uint32_t index) {
  if (index < 8) return ANSI_TO_PC[index];
  if (index < 16) return 8 + ANSI_TO_PC[index - 8];
  return -1;
}

// Only an exact match counts; a shade one step off gives -1.
int PcFromRgb(uint32_t rgb) {
  for (int pc = 0; pc < 16; ++pc) {
    if (VGA_RGB[pc] == rgb) return pc;
  }
  return -1;
}

int PcFrom(const Colour& c, int default_pc) {
  switch (c.kind) {
    case Colour::Kind::Default:
      return default_pc;
    case Colour::Kind::Indexed:
      return PcFromIndex(c.value);
    case Colour::Kind::Rgb:
      return PcFromRgb(c.value);
  }
  return -1;
}

// Applies one SGR sequence's parameters to the current attributes.
void ApplySgr(std::string_view params, PaneCell& pen) {
  std::vector<int> p;
  size_t start = 0;
  for (;;) {
    size_t end = params.find(';', start);
    std::string_view field =
        params.substr(start, end == std::string_view::npos ? end : end - start);
    // An empty field counts as 0, so a bare "ESC[m" yields one parameter, 0, and resets the pen.
    p.push_back(field.empty() ? 0 : std::atoi(std::string(field).c_str()));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (size_t i = 0; i < p.size(); ++i) {
    int code = p[i];
    // Moves `i` past the parameters it uses, so they are not read again as codes. With "38;5;1"
    // the pen gets index 1 and `i` ends on the 1, which would otherwise switch bold on.
    auto extended = [&](Colour& target) {
      if (i + 2 < p.size() && p[i + 1] == 5) {
        target = {Colour::Kind::Indexed, static_cast<uint32_t>(p[i + 2])};
        i += 2;
      } else if (i + 4 < p.size() && p[i + 1] == 2) {
        target = {Colour::Kind::Rgb,
                  static_cast<uint32_t>((p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4])};
        i += 4;
      }
    };
    if (code == 0) {
      PaneCell fresh;
      pen.fg = fresh.fg;
      pen.bg = fresh.bg;
      pen.bold = pen.reverse = false;
    } else if (code == 1) {
      pen.bold = true;
    } else if (code == 22) {
      pen.bold = false;
    } else if (code == 7) {
      pen.reverse = true;
    } else if (code == 27) {
      pen.reverse = false;
    } else if (code >= 30 && code <= 37) {
      pen.fg = {Colour::Kind::Indexed, static_cast<uint32_t>(code - 30)};
    } else if (code == 38) {
      extended(pen.fg);
    } else if (code == 39) {
      pen.fg = {};
    } else if (code >= 40 && code <= 47) {
      pen.bg = {Colour::Kind::Indexed, static_cast<uint32_t>(code - 40)};
    } else if (code == 48) {
      extended(pen.bg);
    } else if (code == 49) {
      pen.bg = {};
    } else if (code >= 90 && code <= 97) {
      // Bright codes map to indexes 8-15: 91 becomes 9.
      pen.fg = {Colour::Kind::Indexed, static_cast<uint32_t>(code - 90 + 8)};
    } else if (code >= 100 && code <= 107) {
      pen.bg = {Colour::Kind::Indexed, static_cast<uint32_t>(code - 100 + 8)};
    }
  }
}

// A stray continuation byte counts as one byte long, so Parse moves forward on any input.
size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

PcColours ShownAsPc(const PaneCell& cell) {
  int fg = PcFrom(cell.fg, 7);
  int bg = PcFrom(cell.bg, 0);
  // Bold must be applied before the swap, since it brightens the foreground only: a bold, reversed
  // cell in default colours goes from 7 on 0 to 15 on 0, then to 0 on 15. A foreground of -1 or
  // one already bright stays as it is.
  if (cell.bold && fg >= 0 && fg < 8) fg += 8;
  if (cell.reverse) std::swap(fg, bg);
  return {fg, bg};
}

void PrintTo(const PcColours& colours, std::ostream* out) {
  *out << colours.fg << " on " << colours.bg;
}

PaneScreen PaneScreen::Parse(std::string_view capture, int cols, int rows) {
  PaneScreen s;
  s.cols_ = cols;
  s.rows_ = rows;
  s.cells_.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), PaneCell{});
  PaneCell pen;  // tmux carries the attributes from one line to the next
  int row = 1, col = 1;
  size_t i = 0;
  // A capture with fewer lines than `rows` leaves the remaining cells as default blanks; surplus
  // lines are ignored.
  while (i < capture.size() && row <= rows) {
    unsigned char ch = static_cast<unsigned char>(capture[i]);
    if (ch == '\n') {
      ++row;
      col = 1;
      ++i;
    } else if (ch == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
      size_t end = i + 2;
      while (end < capture.size() && (capture[end] < 0x40 || capture[end] > 0x7e)) ++end;
      // Other CSI sequences are skipped without taking up a column.
      if (end < capture.size() && capture[end] == 'm') {
        ApplySgr(capture.substr(i + 2, end - i - 2), pen);
      }
      // For a sequence cut off by the end of the capture this lands past the end, which stops the
      // loop.
      i = end + 1;
    } else {
      size_t len = Utf8Length(ch);
      // Glyphs beyond the right edge are dropped, but the column still counts until the next
      // newline.
      if (col <= cols) {
        PaneCell& cell = s.cells_[static_cast<size_t>((row - 1) * cols + (col - 1))];
        // The glyph has to be set after this copy, which brings the pen's own blank with it.
        cell = pen;
        cell.glyph = std::string(capture.substr(i, len));
      }
      ++col;
      i += len;
    }
  }
  return s;
}

const PaneCell& PaneScreen::At(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) {
    throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(col) +
                            " is outside the pane");
  }
  return cells_[static_cast<size_t>((row - 1) * cols_ + (col - 1))];
}

std::string PaneScreen::RowText(int row) const {
  return TextAt(row, 1, cols_);
}

std::string PaneScreen::RowTrimmed(int row) const {
  std::string text = RowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string PaneScreen::TextAt(int row, int col, int length) const {
  std::string text;
  // Clipped at the right edge: in 80 columns, column 75 with length 10 gives six glyphs. A row
  // outside the pane or a column below 1 makes At throw.
  for (int c = col; c < col + length && c <= cols_; ++c) text += At(row, c).glyph;
  return text;
}

std::string PaneScreen::Dump() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    std::string number = std::to_string(row);
    out += std::string(3 - std::min<size_t>(3, number.size()), ' ') + number + "|" +
           RowTrimmed(row) + "\n";
  }
  return out;
}

int PaneScreen::RowNumber(int row) const {
  std::string text = RowText(row);
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size() || text[i] < '0' || text[i] > '9') return -1;
  // Conversion stops at the first character that is not a digit, so " 100    RECORD 100" gives
  // 100.
  return std::atoi(text.c_str() + i);
}

// Compares glyphs, raw colours and attributes, both end rows included. Panes of different widths
// are unequal; a row that either pane lacks makes At throw.
bool PaneScreen::RowsEqual(const PaneScreen& other, int first_row, int last_row) const {
  if (cols_ != other.cols_) return false;
  for (int row = first_row; row <= last_row; ++row) {
    for (int col = 1; col <= cols_; ++col) {
      if (!(At(row, col) == other.At(row, col))) return false;
    }
  }
  return true;
}

}  // namespace qs::e2e
