// Fuzz target for the screen model: the input is a sequence of calls with arbitrary
// arguments and text bytes.
//
// Input: calls, each an op byte and its arguments. Op byte: bits 0-3 the call, bits 4-5
// the item end of a print (0 none, 1 line end, 2 next zone), bit 6 "column omitted" for
// Locate, bit 7 "wide arguments" (4-byte integers, 8-byte numbers, 2-byte text lengths;
// otherwise one byte each). Integers are little-endian and signed.
//   0 SetColours(fg, bg)       1 Clear()                  2 Locate(row[, col])
//   3 PrintText(len, bytes)    4 PrintNumber(n)           5 Tab(n)
//   6 NextZone()               7 LineEnd()                8 ScrollTextUp()
//   9 ScrollWindowUp(left, top, right, bottom, lines, fill byte)
//  10 PutCell(row byte, col byte, code) - row and column taken modulo the screen
//  11 SetPosition(row, col)   12 SetKeyLine(byte & 1)    13 TakeBells(), ClearDamage()
//  14, 15 PrintText as 3
// Checks after every call: the position stays within rows 1-25 and columns 1-81; only
// Locate raises, only error 5, exactly when its arguments are off the screen, and then it
// leaves the position alone; every row changed since the last ClearDamage() is marked
// damaged; each call leaves the cells and the position its rules give, a print item those
// of a model that prints one code at a time with the direct cell calls; printing that
// starts in the text area never reaches row 25.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "model/runtime_error.h"
#include "model/screen.h"

namespace {

using qs::Cell;
using qs::ItemEnd;
using qs::Screen;
using qs::SCREEN_COLS;
using qs::SCREEN_ROWS;
using qs::TEXT_ROWS;
using qs::fuzz::Escaped;
using qs::fuzz::FuzzInput;

std::string Position(const Screen& s) {
  return "(" + std::to_string(s.row()) + ", " + std::to_string(s.col()) + ")";
}

bool SameRow(const Screen& a, int row_a, const Screen& b, int row_b) {
  return a.RowCells(row_a) == b.RowCells(row_b);
}

bool BlankRow(const Screen& s, int row, uint8_t attr) {
  for (const Cell& cell : s.RowCells(row)) {
    if (!(cell == Cell{0, attr})) return false;
  }
  return true;
}

// The text of `size` cells of `row` ending just before column `end`.
std::string CellsBefore(const Screen& s, int row, int end, size_t size) {
  std::string text;
  for (int col = end - static_cast<int>(size); col < end; ++col) {
    text += static_cast<char>(s.At(row, col).code);
  }
  return text;
}

bool ActsAsControl(uint8_t c) {
  return c == 7 || (c >= 9 && c <= 13) || (c >= 28 && c <= 31);
}

// The printing rules followed one code at a time on a copy of the screen, with the direct
// cell calls: what PrintText must leave. A control code acts as an item of its own would,
// except at the open end of a row, where it acts without the line break a new item gets.
Screen ModelPrint(const Screen& before, std::string_view text, ItemEnd end) {
  Screen m = before;
  int r = m.row();
  int c = m.col();
  auto line_end = [&] {
    if (r >= TEXT_ROWS) {
      m.ScrollTextUp();
      r = TEXT_ROWS;
    } else {
      ++r;
    }
    c = 1;
  };
  auto act_alone = [&](const char& code, int col) {
    m.SetPosition(r, col);
    m.PrintText(std::string_view(&code, 1));
    r = m.row();
    c = m.col();
  };
  if (static_cast<int>(text.size()) > SCREEN_COLS + 1 - c && c > 1) line_end();
  for (const char& ch : text) {
    auto code = static_cast<uint8_t>(ch);
    if (!ActsAsControl(code)) {
      if (c == SCREEN_COLS + 1) line_end();
      m.PutCell(r, c, code);
      ++c;
    } else if (c <= SCREEN_COLS) {
      act_alone(ch, c);
    } else if (code == 7) {
      m.Bell();
    } else if (code == 10 || code == 13) {
      line_end();
    } else if (code != 9) {  // a tab does nothing there; the rest act as from column 80
      act_alone(ch, SCREEN_COLS);
    }
  }
  m.SetPosition(r, c);
  if (end == ItemEnd::LineEnd) m.LineEnd();
  if (end == ItemEnd::NextZone) m.NextZone();
  return m;
}

class ScreenRun {
 public:
  explicit ScreenRun(FuzzInput& in) : in_(in) {}

  void Run() {
    while (!in_.empty()) {
      const uint8_t op = in_.Byte();
      before_ = screen_;
      op_ = op;
      ++calls_;
      Call(op);
      FUZZ_CHECK(screen_.row() >= 1 && screen_.row() <= SCREEN_ROWS, Where());
      FUZZ_CHECK(screen_.col() >= 1 && screen_.col() <= SCREEN_COLS + 1, Where());
      CheckDamage();
    }
  }

  // Every row that differs from the screen as of the last ClearDamage() is marked.
  void CheckDamage() {
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      if (!SameRow(screen_, row, clean_, row)) {
        FUZZ_CHECK(screen_.RowDamaged(row),
                   Where() + " row " + std::to_string(row) + " changed but is not marked damaged");
      }
    }
  }

 private:
  std::string Where() const {
    return "call " + std::to_string(calls_) + " (op " + std::to_string(op_) + "): position " +
           Position(before_) + " -> " + Position(screen_);
  }

  int64_t Int(bool wide) { return in_.Signed(wide ? 4 : 1); }

  static ItemEnd End(uint8_t op) {
    switch ((op >> 4) & 3) {
      case 1:
        return ItemEnd::LineEnd;
      case 2:
        return ItemEnd::NextZone;
      default:
        return ItemEnd::None;
    }
  }

  void Call(uint8_t op) {
    const bool wide = op & 0x80;
    switch (op & 0x0F) {
      case 0: {
        int fg = static_cast<int>(Int(wide));
        int bg = static_cast<int>(Int(wide));
        screen_.SetColours(fg, bg);
        FUZZ_CHECK(screen_.attr() == qs::MakeAttr(fg, bg), Where());
        break;
      }
      case 1:
        screen_.Clear();
        FUZZ_CHECK(screen_.row() == 1 && screen_.col() == 1, Where());
        for (int row = 1; row <= SCREEN_ROWS; ++row) {
          FUZZ_CHECK(BlankRow(screen_, row, screen_.attr()),
                     Where() + " row " + std::to_string(row));
        }
        break;
      case 2:
        Locate(op, wide);
        break;
      case 4: {
        int64_t n = in_.Signed(wide ? 8 : 1);
        PrintNumber(n, End(op));
        break;
      }
      case 5: {
        int n = static_cast<int>(Int(wide));
        Print([&] { screen_.Tab(n); }, "");
        int t = (std::max(n, 1) - 1) % SCREEN_COLS + 1;
        FUZZ_CHECK(screen_.col() == t, Where() + " Tab(" + std::to_string(n) + ")");
        break;
      }
      case 6:
        Print([&] { screen_.NextZone(); }, "");
        CheckZone();
        break;
      case 7:
        Print([&] { screen_.LineEnd(); }, "");
        FUZZ_CHECK(screen_.col() == 1, Where());
        FUZZ_CHECK(screen_.row() == std::min(before_.row() + 1, TEXT_ROWS), Where());
        break;
      case 8:
        screen_.ScrollTextUp();
        CheckScroll();
        break;
      case 9:
        ScrollWindow(wide);
        break;
      case 10: {
        int row = in_.Byte() % SCREEN_ROWS + 1;
        int col = in_.Byte() % SCREEN_COLS + 1;
        uint8_t code = in_.Byte();
        screen_.PutCell(row, col, code);
        FUZZ_CHECK((screen_.At(row, col) == Cell{code, screen_.attr()}), Where());
        FUZZ_CHECK(screen_.row() == before_.row() && screen_.col() == before_.col(), Where());
        break;
      }
      case 11: {
        int row = static_cast<int>(Int(wide));
        int col = static_cast<int>(Int(wide));
        screen_.SetPosition(row, col);
        FUZZ_CHECK(screen_.row() == std::clamp(row, 1, SCREEN_ROWS), Where());
        FUZZ_CHECK(screen_.col() == std::clamp(col, 1, SCREEN_COLS + 1), Where());
        break;
      }
      case 12:
        screen_.SetKeyLine(in_.Byte() & 1);
        break;
      case 13:
        FUZZ_CHECK(screen_.TakeBells() >= 0, Where());
        FUZZ_CHECK(screen_.TakeBells() == 0, Where());
        screen_.ClearDamage();
        FUZZ_CHECK(!screen_.AnyDamage(), Where());
        clean_ = screen_;
        break;
      default:
        PrintText(op, wide);
    }
  }

  void Locate(uint8_t op, bool wide) {
    int row = static_cast<int>(Int(wide));
    std::optional<int> col;
    if (!(op & 0x40)) col = static_cast<int>(Int(wide));
    const int last_row = screen_.key_line_on() ? TEXT_ROWS : SCREEN_ROWS;
    const bool valid = row >= 1 && row <= last_row && (!col || (*col >= 1 && *col <= SCREEN_COLS));
    const std::string args = Where() + " Locate(" + std::to_string(row) + ", " +
                             (col ? std::to_string(*col) : "omitted") + ")";
    try {
      screen_.Locate(row, col);
    } catch (const qs::RuntimeError& e) {
      FUZZ_CHECK(e.number() == qs::ERR_ILLEGAL_FUNCTION_CALL, args);
      FUZZ_CHECK(!valid, args + " raised");
      FUZZ_CHECK(screen_.row() == before_.row() && screen_.col() == before_.col(), args);
      return;
    }
    FUZZ_CHECK(valid, args + " did not raise");
    FUZZ_CHECK(screen_.row() == row, args);
    FUZZ_CHECK(screen_.col() == (col ? *col : std::min(before_.col(), SCREEN_COLS)), args);
  }

  // A print call: nothing but Locate raises; one that starts in the text area stays
  // there and leaves row 25 alone (unless its text clears the screen).
  template <typename F>
  void Print(F call, std::string_view text) {
    try {
      call();
    } catch (...) {
      FUZZ_CHECK(false, Where() + " a print call raised");
    }
    if (before_.row() <= TEXT_ROWS) {
      FUZZ_CHECK(screen_.row() <= TEXT_ROWS, Where() + " text [" + Escaped(text) + "]");
      if (text.find('\x0c') == std::string_view::npos) {
        FUZZ_CHECK(SameRow(before_, SCREEN_ROWS, screen_, SCREEN_ROWS),
                   Where() + " row 25 changed by text [" + Escaped(text) + "]");
      }
    }
  }

  void CheckItemEnd(ItemEnd end) {
    if (end == ItemEnd::LineEnd) {
      FUZZ_CHECK(screen_.col() == 1 && screen_.row() <= TEXT_ROWS, Where());
    } else if (end == ItemEnd::NextZone) {
      CheckZone();
    }
  }

  void CheckZone() {
    const int col = screen_.col();
    if (col == 1) {
      FUZZ_CHECK(screen_.row() <= TEXT_ROWS, Where());
    } else {
      FUZZ_CHECK(col == 15 || col == 29 || col == 43 || col == 57, Where() + " zone");
    }
  }

  // The cells, position and bells a print leaves are the model's.
  void CheckModel(std::string_view text, ItemEnd end) {
    Screen want = ModelPrint(before_, text, end);
    const std::string what =
        Where() + " printing [" + Escaped(text) + "] end " + std::to_string(static_cast<int>(end));
    FUZZ_CHECK(screen_.row() == want.row() && screen_.col() == want.col(),
               what + ", the model's position " + Position(want));
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      FUZZ_CHECK(SameRow(screen_, row, want, row),
                 what + ", row " + std::to_string(row) + " shows [" +
                     Escaped(CellsBefore(screen_, row, SCREEN_COLS + 1, SCREEN_COLS)) +
                     "], the model's [" +
                     Escaped(CellsBefore(want, row, SCREEN_COLS + 1, SCREEN_COLS)) + "]");
    }
    Screen shown = screen_;
    FUZZ_CHECK(shown.TakeBells() == want.TakeBells(), what + ", bells");
  }

  void PrintText(uint8_t op, bool wide) {
    const size_t size = wide ? static_cast<uint16_t>(in_.Signed(2)) : in_.Byte();
    const std::string_view text = in_.Bytes(size);
    const ItemEnd end = End(op);
    Print([&] { screen_.PrintText(text, end); }, text);
    CheckItemEnd(end);
    CheckModel(text, end);
  }

  void PrintNumber(int64_t n, ItemEnd end) {
    Print([&] { screen_.PrintNumber(n, end); }, "");
    CheckItemEnd(end);
    const std::string digits = std::to_string(n);
    CheckModel(n < 0 ? digits + " " : " " + digits + " ", end);
  }

  void CheckScroll() {
    FUZZ_CHECK(screen_.row() == before_.row() && screen_.col() == before_.col(), Where());
    for (int row = 1; row < TEXT_ROWS; ++row) {
      FUZZ_CHECK(SameRow(screen_, row, before_, row + 1), Where() + " row " + std::to_string(row));
    }
    FUZZ_CHECK(BlankRow(screen_, TEXT_ROWS, screen_.attr()), Where());
    FUZZ_CHECK(SameRow(screen_, SCREEN_ROWS, before_, SCREEN_ROWS), Where());
  }

  void ScrollWindow(bool wide) {
    int left = static_cast<int>(Int(wide));
    int top = static_cast<int>(Int(wide));
    int right = static_cast<int>(Int(wide));
    int bottom = static_cast<int>(Int(wide));
    int lines = static_cast<int>(Int(wide));
    uint8_t fill = in_.Byte();
    screen_.ScrollWindowUp(left, top, right, bottom, lines, fill);
    const std::string args = Where() + " ScrollWindowUp(" + std::to_string(left) + ", " +
                             std::to_string(top) + ", " + std::to_string(right) + ", " +
                             std::to_string(bottom) + ", " + std::to_string(lines) + ")";
    FUZZ_CHECK(screen_.row() == before_.row() && screen_.col() == before_.col(), args);

    // The window is clamped to the screen; the cells outside it stay as they were.
    left = std::clamp(left, 1, SCREEN_COLS);
    right = std::clamp(right, 1, SCREEN_COLS);
    top = std::clamp(top, 1, SCREEN_ROWS);
    bottom = std::clamp(bottom, 1, SCREEN_ROWS);
    const bool empty = left > right || top > bottom;
    const int height = bottom - top + 1;
    if (lines <= 0 || lines >= height) lines = height;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      for (int col = 1; col <= SCREEN_COLS; ++col) {
        const bool inside = !empty && row >= top && row <= bottom && col >= left && col <= right;
        Cell want = before_.At(row, col);
        if (inside) want = row + lines <= bottom ? before_.At(row + lines, col) : Cell{0, fill};
        FUZZ_CHECK(screen_.At(row, col) == want,
                   args + " cell (" + std::to_string(row) + ", " + std::to_string(col) + ")");
      }
    }
  }

  FuzzInput& in_;
  Screen screen_;
  Screen before_;
  Screen clean_;  // the screen at the last ClearDamage()
  uint8_t op_ = 0;
  int calls_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  ScreenRun(in).Run();
  return 0;
}
