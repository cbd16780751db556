// The printing rules of the screen model, as a table of calls and the cells and position
// they leave.

#include "model/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/runtime_error.h"
#include "support/harness.h"

namespace qs {
namespace {

using test::RowText;

// Only `text.size()` cells are compared, starting at `col`, so the rest of the row goes unchecked.
// A blank inside or at the end of `text` is therefore a check of its own: {1, 1, "abc "} also
// requires column 4 to be blank.
struct RowExpect {
  int row;
  int col;  // first column of `text`
  std::string text;
};

// One row of the table. `calls` runs on a newly made Screen, so no case depends on another. With
// `rows` empty, only the position left is checked.
struct PrintCase {
  const char* name;
  std::function<void(Screen&)> calls;
  std::vector<RowExpect> rows;
  // `col` may be 81: column 80 has been written but the line is not broken yet.
  int row, col;  // the position left
};

// `n` must not be negative, since the cast would turn it into a huge length.
std::string Xs(int n) {
  return std::string(static_cast<size_t>(n), 'x');
}

const std::vector<PrintCase>& PrintCases() {
  // Built once, on the first call, and handed out by reference afterwards.
  static const std::vector<PrintCase> cases = {
      {"text then line end",
       [](Screen& s) { s.PrintText("abc", ItemEnd::LineEnd); },
       {{1, 1, "abc "}},
       2,
       1},
      {"no line end keeps the row", [](Screen& s) { s.PrintText("abc"); }, {}, 1, 4},
      {"empty text prints nothing",
       [](Screen& s) {
         s.Locate(3, 5);
         s.PrintText("");
       },
       {},
       3,
       5},
      {"empty text with line end is an empty line",
       [](Screen& s) {
         s.Locate(3, 5);
         s.PrintText("", ItemEnd::LineEnd);
       },
       {},
       4,
       1},
      {"column 80 leaves the row open",
       [](Screen& s) {
         // The three characters fill columns 78 to 80. Row 6 must still be blank, because the
         // break waits for something more to print.
         s.Locate(5, 78);
         s.PrintText("abc");
       },
       {{5, 78, "abc"}, {6, 1, " "}},
       5,
       81},
      {"next character after column 80 breaks the line",
       [](Screen& s) {
         s.Locate(5, 80);
         s.PrintText("a");
         s.PrintText("b");
       },
       {{5, 80, "a"}, {6, 1, "b"}},
       6,
       2},
      {"line end from the open row is one line end",
       [](Screen& s) {
         s.Locate(5, 1);
         // Eighty characters leave the column at 81, and the line end then uses up the pending
         // break: the position is row 6, not row 7.
         s.PrintText(Xs(80), ItemEnd::LineEnd);
       },
       {{5, 1, Xs(80)}, {6, 1, "  "}},
       6,
       1},
      {"an item that does not fit starts a new line",
       [](Screen& s) {
         // From column 75 there are 80 - 75 + 1 = 6 cells left, one too few for seven characters,
         // so all six stay blank and the item goes to row 3 unsplit.
         s.Locate(2, 75);
         s.PrintText("abcdefg");
       },
       {{2, 75, "      "}, {3, 1, "abcdefg"}},
       3,
       8},
      {"an item that just fits stays",
       [](Screen& s) {
         s.Locate(2, 74);
         s.PrintText("abcdefg");
       },
       {{2, 74, "abcdefg"}},
       2,
       81},
      {"an item longer than a row at column 1 wraps",
       [](Screen& s) { s.PrintText(Xs(85)); },
       {{1, 1, Xs(80)}, {2, 1, "xxxxx "}},
       2,
       6},
      {"number item takes sign, digits and a blank",
       [](Screen& s) {
         // " 63 " takes columns 1 to 4, the blank in front standing where a minus sign would. The
         // bar lands in column 5.
         s.PrintNumber(63);
         s.PrintText("|");
       },
       {{1, 1, " 63 |"}},
       1,
       6},
      {"negative number", [](Screen& s) { s.PrintNumber(-7); }, {{1, 1, "-7 "}}, 1, 4},
      {"number that does not fit moves whole",
       [](Screen& s) {
         // Three cells are left from column 78, but " 12 " needs four: its blanks count towards
         // the fit.
         s.Locate(1, 78);
         s.PrintNumber(12);
       },
       {{2, 1, " 12 "}},
       2,
       5},
      {"tab forward writes blanks",
       [](Screen& s) {
         s.PrintText("ab");
         s.Tab(9);
         s.PrintText("c");
       },
       {{1, 1, "ab      c"}},
       1,
       10},
      {"tab to the current column does nothing",
       [](Screen& s) {
         s.Locate(4, 9);
         s.Tab(9);
       },
       {},
       4,
       9},
      {"tab left of the position starts a new line",
       [](Screen& s) {
         // Column 2 is behind column 20, so the tab moves to row 13 and writes one blank there
         // before the x.
         s.Locate(12, 20);
         s.Tab(2);
         s.PrintText("x");
       },
       {{13, 1, " x"}},
       13,
       3},
      {"tab 0 and negative mean column 1; over 80 wraps round",
       [](Screen& s) {
         // Tab(0) finds the position already at column 1 and stays. After the a the position is
         // column 2, so Tab(-5), also meaning column 1, has to go to row 4. Tab(84) becomes 84 -
         // 80 = 4 and blanks columns 2 and 3.
         s.Locate(3, 1);
         s.Tab(0);
         s.PrintText("a");
         s.Tab(-5);
         s.PrintText("b");
         s.Tab(84);
         s.PrintText("c");
       },
       {{3, 1, "a"}, {4, 1, "b  c"}},
       4,
       5},
      {"tab from the open row starts a new line",
       [](Screen& s) {
         s.Locate(3, 80);
         s.PrintText("z");
         s.Tab(5);
       },
       {{4, 1, "    "}},
       4,
       5},
      {"print zones",
       [](Screen& s) {
         // Zones begin at 1, 15, 29, 43 and 57. The date ends in column 11 and the next item
         // starts at 15; the time ends in column 22 and the z goes to 29.
         s.Locate(25, 2);
         s.PrintText("12-20-2026", ItemEnd::NextZone);
         s.PrintText("09:15:30", ItemEnd::NextZone);
         s.PrintText("z");
       },
       {{25, 1, " 12-20-2026   09:15:30      z"}},
       25,
       30},
      {"zone past column 67 is a line end",
       [](Screen& s) {
         // The next start after column 60 would be 71, where a full zone of 14 columns no longer
         // fits in 80.
         s.Locate(2, 60);
         s.NextZone();
       },
       {},
       3,
       1},
      {"zone 57 is still reached from column 50",
       [](Screen& s) {
         s.Locate(2, 50);
         s.NextZone();
       },
       {},
       2,
       57},
      {"line end on row 24 scrolls",
       [](Screen& s) {
         s.PrintText("top", ItemEnd::LineEnd);
         s.PrintText("second");
         s.Locate(24, 1);
         s.PrintText("bottom", ItemEnd::LineEnd);
       },
       {{1, 1, "second"}, {23, 1, "bottom"}, {24, 1, std::string(80, ' ')}},
       24,
       1},
      {"line end on row 25 scrolls rows 1-24, not row 25",
       [](Screen& s) {
         s.Locate(25, 1);
         s.PrintText("status");
         s.Locate(2, 1);
         s.PrintText("two");
         // Column 7 is where "status" ended, so the line end is made from row 25 itself. It leaves
         // the position on row 24, not 25.
         s.Locate(25, 7);
         s.LineEnd();
       },
       {{1, 1, "two"}, {25, 1, "status"}},
       24,
       1},
      {"bell rings and prints nothing",
       [](Screen& s) {
         // The literal is split because a hex escape takes in every hex digit that follows: joined
         // up, \x07b would be the single character 0x7B.
         s.PrintText(
             "a\x07"
             "b");
       },
       {{1, 1, "ab"}},
       1,
       3},
      {"code 9 tabs to the next 8k+1",
       [](Screen& s) { s.PrintText("ab\tc\t\td"); },
       {{1, 1, "ab      c               d"}},
       1,
       26},
      {"codes 10 and 13 end the line",
       [](Screen& s) { s.PrintText("a\nb\rc"); },
       {{1, 1, "a"}, {2, 1, "b"}, {3, 1, "c"}},
       3,
       2},
      {"code 11 goes home",
       [](Screen& s) {
         s.Locate(5, 5);
         s.PrintText(
             "a\x0b"
             "b");
       },
       {{1, 1, "b"}, {5, 5, "a"}},
       1,
       2},
      {"code 12 clears",
       [](Screen& s) {
         // The a printed before the clear must be gone as well, and the b then starts from row 1,
         // column 1.
         s.PrintText("junk", ItemEnd::LineEnd);
         s.PrintText(
             "a\x0c"
             "b");
       },
       {{1, 1, "b   "}, {2, 1, "  "}},
       1,
       2},
      {"codes 28-31 move without printing",
       [](Screen& s) {
         s.Locate(5, 5);
         // From (5, 5): right twice to column 7, left to 6, up to row 4, down twice to row 6. The
         // a lands at (6, 6).
         s.PrintText(
             "\x1c\x1c\x1d\x1e\x1f\x1f"
             "a");
       },
       {{6, 6, "a"}, {5, 5, "   "}},
       6,
       7},
      {"cursor moves stay inside rows 1-24",
       [](Screen& s) {
         s.Locate(1, 1);
         s.PrintText(
             "\x1e\x1d"
             "a");
         s.Locate(24, 80);  // one code per item, so the fit rule does not break the line
         s.PrintText("\x1f");
         s.PrintText("\x1c");
         s.PrintText("b");
       },
       {{1, 1, "a"}, {24, 80, "b"}},
       24,
       81},
      {"right at column 80 goes to the next row",
       [](Screen& s) {
         s.Locate(3, 80);
         s.PrintText("\x1c");
         s.PrintText("a");
       },
       {{4, 1, "a"}},
       4,
       2},
      {"other low codes show as glyphs",
       [](Screen& s) { s.PrintText(std::string("\x01\x04\x18\x19\x1b\x00", 6)); },
       {{1, 1, std::string("\x01\x04\x18\x19\x1b ", 6)}},
       1,
       7},
  };
  return cases;
}

TEST(ScreenPrinting, Table) {
  for (const PrintCase& c : PrintCases()) {
    // Names the case in a failure message, as all cases fail on the same source lines.
    SCOPED_TRACE(c.name);
    Screen s;
    c.calls(s);
    for (const RowExpect& e : c.rows) {
      // Screen columns count from 1 and string offsets from 0, hence `col - 1`.
      EXPECT_EQ(RowText(s, e.row).substr(e.col - 1, e.text.size()), e.text) << "row " << e.row;
    }
    EXPECT_EQ(s.row(), c.row);
    EXPECT_EQ(s.col(), c.col);
  }
}

TEST(ScreenPrinting, BlanksTakeTheCurrentColours) {
  Screen s;
  s.SetColours(15, 1);
  s.Clear();
  EXPECT_EQ(s.At(25, 80).attr, MakeAttr(15, 1));
  s.SetColours(14, 4);
  s.Locate(3, 1);
  s.PrintText("a");
  // The tab blanks columns 2 to 4 in the new colours. Column 5, where it stops, is not written and
  // keeps those of the clear.
  s.Tab(5);
  EXPECT_EQ(s.At(3, 4).attr, MakeAttr(14, 4));
  EXPECT_EQ(s.At(3, 5).attr, MakeAttr(15, 1));
  s.Locate(24, 1);
  s.LineEnd();  // the new row 24 comes in blank in the current colours
  EXPECT_EQ(s.At(24, 40).attr, MakeAttr(14, 4));
  EXPECT_EQ(s.At(2, 1).code, 'a');
}

TEST(ScreenPrinting, LocateOutsideTheScreenIsError5) {
  // Each limit is overstepped by one, in row and in column, and a negative row is tried too.
  const int bad[][2] = {{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, 5}};
  for (const auto& rc : bad) {
    Screen s;
    try {
      s.Locate(rc[0], rc[1]);
      // Reached only when Locate returns without throwing; the failure is recorded and the loop
      // goes on to the next pair.
      ADD_FAILURE() << "no error for " << rc[0] << "," << rc[1];
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), 5);
    }
  }
  Screen s;
  s.SetKeyLine(true);
  EXPECT_THROW(s.Locate(25, 1), RuntimeError);  // row 25 belongs to the key line
  s.SetKeyLine(false);
  EXPECT_NO_THROW(s.Locate(25, 1));
  s.Locate(7, 33);
  s.Locate(9);  // an omitted column is kept
  EXPECT_EQ(s.col(), 33);
}

TEST(ScreenPrinting, ManyScrollsKeepRowsInOrder) {
  Screen s;
  for (int n = 1; n <= 1000; ++n) s.PrintText("line " + std::to_string(n), ItemEnd::LineEnd);
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(test::RowTrimmed(s, row), "line " + std::to_string(1000 - 23 + row));
  }
  EXPECT_EQ(test::RowTrimmed(s, 24), "");
}

TEST(ScreenWindow, ScrollWindowUpMovesAndBlanksOnlyTheWindow) {
  Screen s;
  for (int row = 1; row <= 5; ++row) {
    s.Locate(row, 1);
    s.PrintText(std::string(10, static_cast<char>('a' + row - 1)));
  }
  s.Locate(5, 10);
  // The window is columns 3 to 6 of rows 2 to 4, moved up one line. Row 4 is blanked inside it in
  // the given colours, and row 5 must not be drawn in.
  s.ScrollWindowUp(3, 2, 6, 4, 1, MakeAttr(2, 3));
  EXPECT_EQ(RowText(s, 2).substr(0, 10), "bbccccbbbb");
  EXPECT_EQ(RowText(s, 3).substr(0, 10), "ccddddcccc");
  EXPECT_EQ(RowText(s, 4).substr(0, 10), "dd    dddd");
  EXPECT_EQ(s.At(4, 3).attr, MakeAttr(2, 3));
  EXPECT_EQ(RowText(s, 5).substr(0, 10), "eeeeeeeeee");
  EXPECT_EQ(s.row(), 5);  // the print position is not moved
  EXPECT_EQ(s.col(), 10);

  s.ScrollWindowUp(1, 1, 80, 23, 23, MakeAttr(15, 1));  // as many lines as rows: all blank
  EXPECT_EQ(test::RowTrimmed(s, 1), "");
  EXPECT_EQ(s.At(23, 80).attr, MakeAttr(15, 1));
}

TEST(ScreenDamage, ScrollAndWritesMarkRows) {
  Screen s;
  s.ClearDamage();
  s.Locate(5, 1);
  s.PrintText("x");
  EXPECT_TRUE(s.RowDamaged(5));
  EXPECT_FALSE(s.RowDamaged(6));
  // Cleared again so that the marks checked below come from the scroll alone.
  s.ClearDamage();
  s.ScrollTextUp();
  EXPECT_TRUE(s.RowDamaged(1));
  EXPECT_TRUE(s.RowDamaged(24));
  EXPECT_FALSE(s.RowDamaged(25));
}

}  // namespace
}  // namespace qs
