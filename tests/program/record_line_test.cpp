#include "callers/record_line.h"

#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace qs {
namespace {

using test::FakeConsole;
using test::RowText;
using test::RowTrimmed;

// 64 characters, none of them blank, so every column of the text shows.
const std::string TEXT = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789#$";

CallerRecord MakeRecord(const std::string& bytes) {
  CallerRecord r;
  r.fill(' ');
  for (size_t i = 0; i < bytes.size() && i < r.size(); ++i) r[i] = bytes[i];
  return r;
}

constexpr char UNTOUCHED = '~';  // not a character of TEXT
constexpr uint8_t OLD_ATTR = MakeAttr(7, 0);
constexpr uint8_t NEW_ATTR = MakeAttr(14, 1);

// Marks every cell of rows 1-3 in the old colours, then selects the new ones, so that
// the test sees which cells the line wrote and in which colours.
void MarkRows(Screen& screen) {
  for (int row = 1; row <= 3; ++row) {
    for (int col = 1; col <= SCREEN_COLS; ++col) screen.PutCell(row, col, UNTOUCHED);
  }
  screen.SetColours(14, 1);
}

// Columns from..to of a row written as `text`, the rest untouched.
std::string Row(int from, const std::string& text) {
  std::string row(SCREEN_COLS, UNTOUCHED);
  row.replace(from - 1, text.size(), text);
  return row;
}

TEST(RecordLine, NumberTabAndTextInTheirColumns) {
  struct Case {
    bool marked;
    int64_t n;
    std::string row1, row2;  // the rows expected after the line
    int end_row;             // the row the line end leaves the position on
  };
  const std::string D(1, DIAMOND);
  const Case cases[] = {
      {false, 1, Row(1, " 1      " + TEXT), Row(1, ""), 2},
      {false, 123456, Row(1, " 123456 " + TEXT), Row(1, ""), 2},
      // Past the tab's column the tab writes nothing: the text follows on the same row.
      {false, 1234567, Row(1, " 1234567 " + TEXT), Row(1, ""), 2},
      {false, 12345678901234, Row(1, " 12345678901234 " + TEXT), Row(1, ""), 2},
      // Only where 80 columns cannot hold the line does the text start a row of its own.
      {false, 123456789012345, Row(1, " 123456789012345 "), Row(1, TEXT), 3},
      {true, 1, Row(1, " 1     " + D + TEXT), Row(1, ""), 2},
      {true, 12345, Row(1, " 12345 " + D + TEXT), Row(1, ""), 2},
      {true, 123456, Row(1, " 123456 " + D + TEXT), Row(1, ""), 2},
      {true, 1234567890123, Row(1, " 1234567890123 " + D + TEXT), Row(1, ""), 2},
      {true, 12345678901234, Row(1, " 12345678901234 "), Row(1, D + TEXT), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.marked ? "marked " : "plain ") + std::to_string(c.n));
    FakeConsole fc;
    MarkRows(fc.screen());
    if (c.marked) {
      MarkedRecordLine(fc.console, c.n, MakeRecord(TEXT));
    } else {
      RecordLine(fc.console, c.n, MakeRecord(TEXT));
    }
    EXPECT_EQ(RowText(fc.screen(), 1), c.row1);
    EXPECT_EQ(RowText(fc.screen(), 2), c.row2);
    EXPECT_EQ(RowText(fc.screen(), 3), Row(1, ""));
    EXPECT_EQ(fc.screen().row(), c.end_row);
    EXPECT_EQ(fc.screen().col(), 1);

    // Every written cell is in the current colours; untouched ones keep the old ones.
    for (int row = 1; row <= 2; ++row) {
      for (int col = 1; col <= SCREEN_COLS; ++col) {
        const Cell& cell = fc.screen().At(row, col);
        EXPECT_EQ(cell.attr, cell.code == UNTOUCHED ? OLD_ATTR : NEW_ATTR)
            << "row " << row << " column " << col;
      }
    }
  }
}

TEST(RecordLine, LowCodesShowAsGlyphsExceptTheControls) {
  // Every code 0-31 that does not act, then DEL and 255.
  std::string glyphs;
  for (int c = 0; c < 32; ++c) {
    if (c != 7 && !(c >= 9 && c <= 13) && !(c >= 28 && c <= 31)) glyphs += static_cast<char>(c);
  }
  glyphs += '\x7f';
  glyphs += '\xff';
  ASSERT_LE(glyphs.size(), 64u);
  FakeConsole fc;
  RecordLine(fc.console, 2, MakeRecord(glyphs));
  for (size_t i = 0; i < glyphs.size(); ++i) {
    EXPECT_EQ(fc.screen().At(1, 9 + static_cast<int>(i)).code, static_cast<uint8_t>(glyphs[i]))
        << "code " << static_cast<int>(static_cast<uint8_t>(glyphs[i]));
  }
  EXPECT_EQ(fc.screen().TakeBells(), 0);
  EXPECT_EQ(fc.screen().row(), 2);
}

TEST(RecordLine, BellTabAndCarriageReturnActInTheText) {
  FakeConsole fc;
  RecordLine(fc.console, 5, MakeRecord("A\aB\tC\rD"));
  EXPECT_EQ(fc.screen().TakeBells(), 1);
  // A in 9, B in 10, the tab blanks 11-16, C in 17; the CR ends the line and the rest
  // (D and 57 blanks) fills row 2 from column 1.
  EXPECT_EQ(RowTrimmed(fc.screen(), 1), " 5      AB      C");
  EXPECT_EQ(fc.screen().At(1, 11).code, ' ');  // blanks written by the tab, not left empty
  EXPECT_EQ(RowTrimmed(fc.screen(), 2), "D");
  EXPECT_EQ(fc.screen().At(2, 58).code, ' ');
  EXPECT_EQ(fc.screen().At(2, 59).code, 0);
  EXPECT_EQ(fc.screen().row(), 3);
}

TEST(RecordLine, ClearHomeAndCursorMovesActInTheText) {
  FakeConsole fc;
  fc.console.PrintLine("EARLIER LINE");
  // 12 clears (the number and XY go), P at 1,1; 28 right; Q at 1,3; 31 down; R at 2,4;
  // 30 up and 29 left; S at 1,4; 11 home; T at 1,1; three times down; the padding blanks
  // then fill row 4 from column 2.
  RecordLine(fc.console, 7, MakeRecord("XY\x0cP\x1cQ\x1fR\x1e\x1dS\x0bT\x1f\x1f\x1f"));
  EXPECT_EQ(RowTrimmed(fc.screen(), 1), "T QS");
  EXPECT_EQ(RowTrimmed(fc.screen(), 2), "   R");
  EXPECT_EQ(RowText(fc.screen(), 3), std::string(80, ' '));
  EXPECT_EQ(fc.screen().At(4, 49).code, ' ');
  EXPECT_EQ(fc.screen().At(4, 50).code, 0);
  EXPECT_EQ(fc.screen().row(), 5);
  EXPECT_EQ(fc.screen().col(), 1);
}

TEST(RecordLine, RecordEndingInCrLfEndsTheLineThreeTimes) {
  FakeConsole fc;
  std::string bytes = std::string(62, 'T') + "\r\n";
  RecordLine(fc.console, 9, MakeRecord(bytes));
  EXPECT_EQ(RowTrimmed(fc.screen(), 1), " 9      " + std::string(62, 'T'));
  EXPECT_EQ(RowTrimmed(fc.screen(), 2), "");
  EXPECT_EQ(RowTrimmed(fc.screen(), 3), "");
  EXPECT_EQ(fc.screen().row(), 4);
}

}  // namespace
}  // namespace qs
