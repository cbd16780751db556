#pragma once
// A model terminal that reads the program's output the way a terminal would, and knows
// nothing but the program's own vocabulary:
//  - text: well-formed UTF-8 of printable characters (no C0 control, no DEL, no C1);
//  - BEL, as the bell;
//  - CSI sequences: cursor position `CSI row;col H`, colours `CSI ... m` (reset, bold,
//    reverse, the 8 and 16 colours, 24-bit colour), `CSI 2 J`, and the modes the program
//    sets and undoes, `CSI ? n h` and `CSI ? n l` for n = 1049, 1036, 7 and 25;
//  - the program's questions: the state of those modes, `CSI ? n $ p`, and the status
//    report `CSI 5 n` (this terminal answers neither).
// Anything else is a fault: another control character, another escape sequence (OSC
// `ESC ]`, DCS `ESC P`, `ESC c`, a query, a scroll region...), malformed UTF-8, a cursor
// move outside the window, or a character written past the window's right edge.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/utf8.h"

namespace qs::test {

class VirtualTerminal {
 public:
  explicit VirtualTerminal(int cols = 80, int rows = 25);

  // Reads more output; it may end inside a sequence or a character, which the next Feed()
  // completes.
  void Feed(std::string_view bytes);
  // The window changes size: cells that still fit stay, the cursor is kept inside.
  void Resize(int cols, int rows);

  // Each fault, with the offset of its byte in all the output fed (the first 20 only).
  const std::vector<std::string>& faults() const { return faults_; }
  size_t fault_count() const { return fault_count_; }

  int cols() const { return cols_; }
  int rows() const { return rows_; }
  // `count` cells of a row from column `first` as UTF-8 (a blank for a cell never written);
  // rows and columns from 1. count < 0: to the end of the row.
  std::string Cells(int row, int first = 1, int count = -1) const;
  // The whole row without its trailing blanks.
  std::string RowTrimmed(int row) const;
  int bells() const { return bells_; }
  bool alternate_screen() const { return alternate_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool autowrap() const { return autowrap_; }
  int questions() const { return questions_; }

 private:
  enum class State { Ground, Escape, Csi, Utf8 };

  void Step(uint8_t byte);
  void Fault(const std::string& what);
  void Put(char32_t cp);
  void ControlSequence(char final_byte);
  void ClearCells();

  int cols_, rows_;
  std::vector<std::vector<char32_t>> cells_;
  int row_ = 1, col_ = 1;  // col_ is cols_ + 1 after a write to the last column
  int bells_ = 0;
  int questions_ = 0;
  bool alternate_ = false, cursor_visible_ = true, autowrap_ = true;

  State state_ = State::Ground;
  std::string params_;
  std::string intermediates_;
  Utf8Reader utf8_;
  uint64_t offset_ = 0;  // of the byte being read
  uint64_t sequence_start_ = 0;

  std::vector<std::string> faults_;
  size_t fault_count_ = 0;
};

}  // namespace qs::test
