#pragma once
// A tmux pane's contents as the terminal holds them: `capture-pane -p -e -N` parsed into
// cells, each with its glyph and the colours and attributes tmux keeps for it.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qs::e2e {

struct Colour {
  enum class Kind { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  uint32_t value = 0;  // a palette index 0-255 (8-15 are the bright ones), or 0xRRGGBB
  bool operator==(const Colour&) const = default;
};

struct PaneCell {
  std::string glyph = " ";  // one character as UTF-8
  Colour fg, bg;
  bool bold = false;
  bool reverse = false;
  bool operator==(const PaneCell&) const = default;
};

// A cell's colours as a PC colour display names them: foreground 0-15, background 0-15,
// or -1 where the terminal's colour has no PC equivalent. The terminal's default colours
// count as light grey on black, bold as the bright form of an ordinary foreground, and
// reverse swaps the two, as a terminal shows them.
struct PcColours {
  int fg;
  int bg;
  bool operator==(const PcColours&) const = default;
};
PcColours ShownAsPc(const PaneCell& cell);
void PrintTo(const PcColours& colours, std::ostream* out);  // "14 on 4" in test messages

class PaneScreen {
 public:
  PaneScreen() = default;
  // `capture` is the output of `capture-pane -p -e -N` for a pane of `cols` x `rows`.
  static PaneScreen Parse(std::string_view capture, int cols, int rows);

  int cols() const { return cols_; }
  int rows() const { return rows_; }
  // 1-based, as the program counts rows and columns.
  const PaneCell& At(int row, int col) const;
  // A row's glyphs as UTF-8; Trimmed drops trailing blanks.
  std::string RowText(int row) const;
  std::string RowTrimmed(int row) const;
  // The glyphs of columns [col, col + length) of a row.
  std::string TextAt(int row, int col, int length) const;
  // Every row, numbered, for failure messages.
  std::string Dump() const;
  // The leading number of a row (a record line's number), or -1 when it has none.
  int RowNumber(int row) const;

  bool RowsEqual(const PaneScreen& other, int first_row, int last_row) const;

 private:
  int cols_ = 0;
  int rows_ = 0;
  std::vector<PaneCell> cells_;
};

}  // namespace qs::e2e
