#pragma once
// The record lines a streaming scan holds back from the screen model until something
// shows them: a frame, a pause, the end of the scan, an error screen. Formatting a record
// that scrolls away before the next frame is work nobody sees.
//
// Why only the last 24 lines need printing: printed from row 24, column 1, a record line
// holding none of the codes 7, 11, 12, 29 and 30 writes cells of row 24 only, every line
// end it makes scrolls, and it ends at row 24, column 1 again. Each such line scrolls at
// least once (its own line end), so after 24 of them every row of the text area has come
// in blank from below during them: the screen no longer depends on anything printed
// before them. A line holding one of those codes (a bell, a move to row 1, a clear, a move
// left or up), or one that would not start at row 24, column 1, is printed at once, after
// the lines held before it. Printing them all in order, then, always gives the screen,
// position and bells that printing each line as it came would have given.

#include <array>
#include <cstddef>
#include <cstdint>

#include "callers/callers_file.h"
#include "model/console.h"

namespace qs {

class HeldRecordLines {
 public:
  // The record line of record n in the current colours: held back, or printed now. While
  // lines are held, nothing else may print; PrintHeld() first.
  void Print(Console& c, int64_t n, const CallerRecord& text);
  // Prints the lines held back, oldest first, and holds none.
  void PrintHeld(Console& c);
  bool empty() const { return count_ == 0; }

  // True when the record line, printed from row 24, column 1, stays on row 24.
  static bool StaysOnBottomRow(const CallerRecord& text);

 private:
  struct Line {
    int64_t n;
    CallerRecord text;
  };
  // One line end per line at least: this many scroll the whole text area away.
  static constexpr size_t CAPACITY = TEXT_ROWS;

  std::array<Line, CAPACITY> lines_;
  size_t next_ = 0;  // where the next line goes
  size_t count_ = 0;
};

}  // namespace qs
