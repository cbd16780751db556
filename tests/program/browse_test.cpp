// The browser, run in-process from the menu with scripted keys.

#include "browse/browse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/key_codes.h"
#include "shell/program.h"
#include "support/harness.h"
#include "support/key_text.h"

namespace qs {
namespace {

using test::ExtendedKey;
using test::FakeConsole;
using test::NumberOn;
using test::Records;
using test::RowText;
using test::RowTrimmed;
using test::TempDir;

// Movement keys by letter: Home, Up, PgUp, End, Down, PgDn.
std::string KeyFor(char c) {
  switch (c) {
    case 'H':
      return ExtendedKey(SCAN_HOME);
    case 'U':
      return ExtendedKey(SCAN_UP);
    case 'P':
      return ExtendedKey(SCAN_PGUP);
    case 'E':
      return ExtendedKey(SCAN_END);
    case 'D':
      return ExtendedKey(SCAN_DOWN);
    case 'N':
      return ExtendedKey(SCAN_PGDN);
  }
  return std::string(1, c);
}

struct BrowseRun {
  TempDir dir;
  FakeConsole fc;
  const std::vector<Screen>& at_keys = fc.RecordScreensAtKeys();
  explicit BrowseRun(int records) { dir.Write("CALLERS", Records(records)); }
  // Browses with `keys`, then leaves with q and quits at the menu; gives the page as it
  // stood when the browser's q was typed.
  Screen Browse(const std::vector<std::string>& keys) {
    fc.keys.Key("2").Key(" ");
    for (const std::string& k : keys) fc.keys.Key(k);
    fc.keys.Key("q").Key("q");
    EXPECT_EQ(RunProgram(fc.console), 0);
    return at_keys.at(at_keys.size() - 2);
  }
  Screen Browse(const std::string& letters) {
    std::vector<std::string> keys;
    for (char c : letters) keys.push_back(KeyFor(c));
    return Browse(keys);
  }
};

// Rows 1..23 show `top` down to `bottom` (records above the log show a blank text), the
// rest of the rows show nothing.
void ExpectPage(const Screen& s, int64_t top, int64_t bottom, int64_t n) {
  int row = 1;
  for (int64_t k = top; k >= bottom; --k, ++row) {
    ASSERT_LE(row, 23);
    EXPECT_EQ(NumberOn(s, row), k) << "row " << row;
    std::string text = RowText(s, row).substr(8, 64);
    if (k > n) {
      EXPECT_EQ(text, std::string(64, ' ')) << "row " << row;
    } else {
      EXPECT_EQ(text, test::Record("RECORD " + std::to_string(k))) << "row " << row;
    }
    EXPECT_EQ(s.At(row, 9).attr, MakeAttr(15, 1));
  }
  for (; row <= 24; ++row) EXPECT_EQ(RowTrimmed(s, row), "") << "row " << row;
}

struct PageCase {
  int n;
  const char* keys;
  int64_t top, bottom;
};

TEST(Browse, MovementKeysTable) {
  const PageCase cases[] = {
      {100, "", 100, 78},
      {100, "H", 100, 78},  // the top page is already shown
      {100, "N", 77, 55},
      {100, "NP", 100, 78},
      {100, "NU", 78, 56},
      {100, "D", 99, 77},
      {100, "DU", 100, 78},
      {100, "E", 23, 1},
      {100, "EE", 23, 1},
      {100, "EN", 23, 1},
      {100, "ED", 23, 1},
      {100, "EU", 24, 2},
      {100, "EP", 46, 24},
      {100, "EH", 100, 78},
      {100, "NNN", 31, 9},
      {100, "NNNN", 23, 1},                  // PgDn from r = 8 shows 23 down to 1
      {100, "DDDDDDDDDDDDDDDDDP", 100, 78},  // PgUp from r = 60 is capped at the top
      {23, "", 23, 1},
      {23, "HUPEDN", 23, 1},  // r = N - P: nothing moves
      {10, "", 10, 1},
      {10, "U", 25, 3},
      {10, "E", 23, 1},
      {10, "N", 23, 1},
      {0, "", 0, 1},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " records, keys '" + c.keys + "'");
    BrowseRun run(c.n);
    Screen page = run.Browse(std::string(c.keys));
    ExpectPage(page, c.top, c.bottom, c.n);
  }
}

TEST(Browse, ShortLogDownPrintsRecord1Again) {
  BrowseRun run(10);
  Screen page = run.Browse("D");  // the first page left r = 1
  for (int row = 1; row <= 10; ++row) EXPECT_EQ(NumberOn(page, row), 11 - row);
  EXPECT_EQ(NumberOn(page, 11), 1);
  EXPECT_EQ(RowTrimmed(page, 12), "");
}

TEST(Browse, EmptyLogShowsAnEmptyPageAndDownABlankLine1) {
  BrowseRun run(0);
  Screen page = run.Browse("D");
  EXPECT_EQ(NumberOn(page, 1), 1);
  EXPECT_EQ(RowText(page, 1).substr(8, 64), std::string(64, ' '));
  EXPECT_EQ(RowTrimmed(page, 2), "");
}

TEST(Browse, KeyHelpLayout) {
  BrowseRun run(100);
  run.Browse("");
  const Screen& help = run.at_keys.at(1);  // as the key that starts the browse is typed
  EXPECT_EQ(RowTrimmed(help, 4), "   Browse callers file with these keys");
  EXPECT_EQ(RowTrimmed(help, 6), "      Esc  = quit");
  EXPECT_EQ(RowTrimmed(help, 7), "      Home = top of file");
  EXPECT_EQ(RowTrimmed(help, 8), "      End  = end of file");
  EXPECT_EQ(RowTrimmed(help, 9), "      PgUp = previous 25 lines");
  EXPECT_EQ(RowTrimmed(help, 10), "      PgDn = next 25 lines");
  EXPECT_EQ(RowTrimmed(help, 11), "        \x18  = back 1 line");
  EXPECT_EQ(RowTrimmed(help, 12), "        \x19  = down 1 line");
  EXPECT_EQ(RowTrimmed(help, 14), "   Press any key to start..");
  EXPECT_EQ(help.At(1, 1).attr, MakeAttr(15, 1));
}

TEST(Browse, MonochromePagesAreGreyOnBlack) {
  BrowseRun run(100);
  run.fc.display.colours = 2;
  Screen page = run.Browse("");
  EXPECT_EQ(page.At(1, 9).attr, MakeAttr(7, 0));
  EXPECT_EQ(page.At(24, 1).attr, MakeAttr(7, 0));
}

TEST(Browse, WholeKeyIsUpperCasedBeforeItsScanCode) {
  struct {
    int scan;
    const char* before;  // keys before it
    int64_t top;
  } cases[] = {
      {103, "N", 100},  // Ctrl-F10 acts as Home
      {104, "N", 78},   // Alt-F1 as Up
      {105, "N", 100},  // Alt-F2 as PgUp
      {111, "", 23},    // Alt-F8 as End
      {112, "", 99},    // Alt-F9 as Down
      {113, "", 77},    // Alt-F10 as PgDn
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scan);
    BrowseRun run(100);
    std::vector<std::string> keys;
    for (const char* k = c.before; *k; ++k) keys.push_back(KeyFor(*k));
    keys.push_back(ExtendedKey(c.scan));
    Screen page = run.Browse(keys);
    EXPECT_EQ(NumberOn(page, 1), c.top);
    EXPECT_EQ(run.fc.display.bells, 0);
  }
}

TEST(Browse, OtherKeysBeepAndLeaveThePage) {
  BrowseRun run(100);
  Screen page = run.Browse({"a", ExtendedKey(SCAN_LEFT), ExtendedKey(59), "\r", "1"});
  EXPECT_EQ(run.fc.display.bells, 5);
  ExpectPage(page, 100, 78, 100);
}

TEST(Browse, EscQAndXLeaveForTheMenu) {
  for (std::string key : {"\x1b", "q", "Q", "x", "X"}) {
    SCOPED_TRACE(key);
    TempDir dir;
    dir.Write("CALLERS", Records(50));
    FakeConsole fc;
    const auto& at_keys = fc.RecordScreensAtKeys();
    fc.keys.Key("2").Key(" ").Key(key).Key("q");
    EXPECT_EQ(RunProgram(fc.console), 0);
    ASSERT_EQ(at_keys.size(), 4u);
    EXPECT_EQ(RowText(at_keys[3], 12).substr(26, 22), "1. search callers file");
  }
}

}  // namespace
}  // namespace qs
