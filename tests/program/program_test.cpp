// The whole program in-process: scripted keys, a fixed clock, an in-memory display and a
// temporary directory holding the CALLERS fixture.

#include "shell/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/key_codes.h"
#include "support/harness.h"
#include "support/key_text.h"

namespace qs {
namespace {

using test::ExtendedKey;
using test::FakeConsole;
using test::Records;
using test::RowText;
using test::RowTrimmed;
using test::TempDir;

// The cast makes 219 compare equal to the characters RowText returns, also where char is signed.
constexpr char BLOCK = static_cast<char>(219);

// True when the whole screen, status row included, is blank in colour 7 on 0. Code 0 and a space
// both count as blank, since they look the same; a single cell with another code or attribute
// makes it false.
bool IsClearedGrey(const Screen& s) {
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      const Cell& cell = s.At(row, col);
      if ((cell.code != 0 && cell.code != ' ') || cell.attr != MakeAttr(7, 0)) return false;
    }
  }
  return true;
}

TEST(StartUp, WithoutCallersShowsNotFoundAndEndsAfterAKey) {
  TempDir dir;
  FakeConsole fc;
  // Recording has to be switched on before RunProgram. The reference then fills as the program
  // reads keys, one screen for each scripted key, showing what was on display when that key was
  // read.
  const auto& at_keys = fc.RecordScreensAtKeys();
  fc.keys.Key("z");
  EXPECT_EQ(RunProgram(fc.console), 0);
  ASSERT_EQ(at_keys.size(), 1u);
  const Screen& shown = at_keys[0];
  EXPECT_EQ(RowTrimmed(shown, 13), "  CALLERS file not found...");
  EXPECT_EQ(RowTrimmed(shown, 15), "  press any key to continue...");
  EXPECT_EQ(shown.At(13, 2).attr, MakeAttr(7, 0));
  EXPECT_TRUE(IsClearedGrey(fc.display.last));
  EXPECT_FALSE(std::filesystem::exists("CALLERS"));  // the not-found path creates nothing
}

TEST(StartUp, ADirectoryNamedCallersIsNotTheLog) {
  TempDir dir;
  std::filesystem::create_directory("CALLERS");
  FakeConsole fc;
  // z is not one of the menu's exit keys tested below, so a run that ends after it ended at the
  // not-found notice and never reached the menu.
  fc.keys.Key("z");
  EXPECT_EQ(RunProgram(fc.console), 0);
  EXPECT_TRUE(IsClearedGrey(fc.display.last));
}

TEST(Menu, ExitKeysFinishWithAClearedGreyScreen) {
  // Each key gets its own directory and console, so the bell count and the last screen belong to
  // that key alone. No bell shows the key was accepted as an exit, not refused.
  for (std::string key : {"q", "Q", "x", "X", "3", "\x1b"}) {
    SCOPED_TRACE(key);
    TempDir dir;
    dir.Write("CALLERS", Records(5));
    FakeConsole fc;
    fc.keys.Key(key);
    EXPECT_EQ(RunProgram(fc.console), 0);
    EXPECT_TRUE(IsClearedGrey(fc.display.last));
    EXPECT_EQ(fc.display.bells, 0);
  }
}

TEST(Menu, OtherKeysBeepAndChangeNothing) {
  TempDir dir;
  dir.Write("CALLERS", Records(5));
  FakeConsole fc;
  const auto& at_keys = fc.RecordScreensAtKeys();
  fc.keys.Key("4").Key("\r").Extended(SCAN_UP).Extended(SCAN_PGDN).Key("a").Key("q");
  EXPECT_EQ(RunProgram(fc.console), 0);
  // Five refused keys give five bells; the closing q is silent but still adds the sixth recorded
  // screen.
  EXPECT_EQ(fc.display.bells, 5);
  ASSERT_EQ(at_keys.size(), 6u);
  const Screen& before = at_keys.front();
  const Screen& after = at_keys.back();  // the menu as q is typed
  // Row 25 is left out because it holds the clock, which is free to change between keys.
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(RowText(after, row), RowText(before, row));
}

TEST(Menu, StatusLineFollowsTheClock) {
  TempDir dir;
  dir.Write("CALLERS", Records(5));
  FakeConsole fc;
  std::vector<std::string> status;  // each different status line shown
  // Runs on each presented screen. Frames without the status text are skipped, and a row equal to
  // the last one kept is dropped, so the list holds one entry per change of the line, however
  // often the screen is redrawn.
  fc.display.on_present = [&](const Screen& s) {
    std::string row = RowText(s, 25);
    if (row.find("For use") != std::string::npos && (status.empty() || status.back() != row)) {
      status.push_back(row);
    }
  };
  fc.keys.Tick().Tick().Tick().Key("q");  // three idle seconds at the menu
  EXPECT_EQ(RunProgram(fc.console), 0);
  ASSERT_GE(status.size(), 3u);
  // The pieces fill the row exactly: a block, 27 characters of date, time and padding, 21 spaces,
  // 30 of text and a closing block make 80.
  std::string expected = std::string(1, BLOCK) + "12-20-2026   09:15:30      " +
                         std::string(21, ' ') + "For use with RBBS callers file" + BLOCK;
  EXPECT_EQ(status[0], expected);
  EXPECT_NE(status[1].find("09:15:31"), std::string::npos);
  EXPECT_NE(status[2].find("09:15:32"), std::string::npos);
}

// The clock goes on past the ends of 32-bit time (signed: 2038; unsigned: 2106), also on
// a 32-bit system.
TEST(Menu, StatusLineClockGoesOnPastTheEndsOf32BitTime) {
  struct Case {
    int64_t seconds;  // since 1970, UTC: the test binaries' local time
    const char* shown[3];
  };
  // Each case starts two seconds before the limit. For the signed one, 03:14:06 is 2^31 - 2,
  // 03:14:07 is the last value that fits, and 03:14:08 is the first past it. The operand is
  // widened to int64_t before the shift because 1 << 32 does not fit a 32-bit int.
  const Case cases[] = {
      {(int64_t{1} << 31) - 2, {"01-19-2038   03:14:06", "03:14:07", "03:14:08"}},
      {(int64_t{1} << 32) - 2, {"02-07-2106   06:28:14", "06:28:15", "06:28:16"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("CALLERS", Records(5));
    FakeConsole fc;
    fc.clock.SetNow(WallTime{std::chrono::seconds(c.seconds)});
    std::vector<std::string> status;  // each different status line shown
    fc.display.on_present = [&](const Screen& s) {
      std::string row = RowText(s, 25);
      if (row.find("For use") != std::string::npos && (status.empty() || status.back() != row)) {
        status.push_back(row);
      }
    };
    fc.keys.Tick().Tick().Tick().Key("q");
    EXPECT_EQ(RunProgram(fc.console), 0);
    ASSERT_GE(status.size(), 3u) << c.shown[0];
    // Skips the block in column 1 and takes 10 characters of date, 3 spaces and 8 of time.
    EXPECT_EQ(status[0].substr(1, 21), c.shown[0]);
    EXPECT_NE(status[1].find(c.shown[1]), std::string::npos) << status[1];
    EXPECT_NE(status[2].find(c.shown[2]), std::string::npos) << status[2];
  }
}

TEST(Menu, StatusLineColoursFollowTheTitle) {
  TempDir dir;
  dir.Write("CALLERS", Records(5));
  for (int colours : {16, 2}) {
    FakeConsole fc;
    fc.display.colours = colours;
    const auto& at_keys = fc.RecordScreensAtKeys();
    fc.keys.Tick().Key("q");  // the key is read before the pass writes the status line
    RunProgram(fc.console);
    const Screen& first = at_keys.at(0);
    uint8_t attr = colours == 16 ? MakeAttr(14, 4) : MakeAttr(7, 0);
    // Columns 1 and 80 are left out because the colour title has the ends of the red bar there,
    // drawn as blocks with red as their foreground.
    for (int col = 2; col <= 79; ++col) EXPECT_EQ(first.At(25, col).attr, attr) << col;
  }
}

TEST(Title, ColourLayoutCellForCell) {
  TempDir dir;
  dir.Write("CALLERS", Records(5));
  FakeConsole fc;
  const auto& at_keys = fc.RecordScreensAtKeys();
  fc.keys.Key("q");
  RunProgram(fc.console);
  const Screen& title = at_keys.at(0);

  // Only the foreground is compared: a solid block covers its cell, so the background does not
  // show.
  auto is_block = [&](int row, int col, int fg) {
    const Cell& c = title.At(row, col);
    return c.code == 219 && AttrForeground(c.attr) == fg;
  };
  // The points checked here fit a black block on rows 6 to 15, columns 23 to 56, and a red panel
  // one row lower and two columns to the right, on rows 7 to 16, columns 25 to 58. The blue cells
  // tested below lie just outside both.
  EXPECT_TRUE(is_block(6, 23, 0));  // the black block's top-left edge
  EXPECT_TRUE(is_block(6, 56, 0));
  EXPECT_TRUE(is_block(15, 24, 0));
  EXPECT_TRUE(is_block(7, 25, 4));  // the red panel
  EXPECT_TRUE(is_block(16, 58, 4));
  EXPECT_TRUE(is_block(1, 1, 4));  // the red bars
  EXPECT_TRUE(is_block(1, 80, 4));
  EXPECT_TRUE(is_block(25, 1, 4));
  EXPECT_TRUE(is_block(25, 80, 4));
  EXPECT_EQ(AttrBackground(title.At(17, 58).attr), 1);  // blue around it
  EXPECT_EQ(title.At(17, 58).code, 0);
  EXPECT_EQ(AttrBackground(title.At(16, 24).attr), 1);

  const std::pair<int, std::string> texts[] = {{8, "       Quillermantascope"},
                                               {10, "            Ver 1.6     "},
                                               {12, " 1. search callers file "},
                                               {13, " 2. browse callers file "},
                                               {15, " Esc =  quit            "}};
  for (const auto& [row, text] : texts) {
    // Offset 25 is column 26, so the 24 characters end at column 49. Column 50 must be panel
    // again, which proves the text, trailing spaces included, is no longer than that.
    EXPECT_EQ(RowText(title, row).substr(25, 24), text);
    for (int col = 26; col <= 49; ++col) EXPECT_EQ(title.At(row, col).attr, MakeAttr(14, 4));
    EXPECT_TRUE(is_block(row, 50, 4));
  }
  // The identification line: yellow on red over the bar from column 7, at most 65 long.
  std::string id = RowText(title, 1).substr(6);
  // The bar resumes where the text stops, so the index of the first block is the length of the
  // text. With the limit of 65, the bar is back by column 72 at the latest.
  size_t end = id.find(BLOCK);
  ASSERT_NE(end, std::string::npos);
  EXPECT_GT(end, 0u);
  EXPECT_LE(end, 65u);
  EXPECT_EQ(title.At(1, 7).attr, MakeAttr(14, 4));
}

TEST(Title, MonochromeLayoutCellForCell) {
  TempDir dir;
  dir.Write("CALLERS", Records(5));
  FakeConsole fc;
  // Two colours is below the eight from which DisplayIsColour answers true, so the title takes its
  // monochrome form.
  fc.display.colours = 2;
  const auto& at_keys = fc.RecordScreensAtKeys();
  fc.keys.Key("q");
  RunProgram(fc.console);
  const Screen& title = at_keys.at(0);

  const char TL = static_cast<char>(218), HZ = static_cast<char>(196), TR = static_cast<char>(191),
             VT = static_cast<char>(179), BL = static_cast<char>(192), BR = static_cast<char>(217);
  auto blank = std::string(30, ' ');
  // The box covers rows 7 to 16 and columns 26 to 57: 30 characters inside and one for each side,
  // which gives the 32 compared below.
  const std::string rows[10] = {TL + std::string(30, HZ) + TR,
                                VT + std::string("       Quillermantascope      ") + VT,
                                VT + blank + VT,
                                VT + std::string("            Ver 1.6           ") + VT,
                                VT + blank + VT,
                                VT + std::string(" 1. search callers file       ") + VT,
                                VT + std::string(" 2. browse callers file       ") + VT,
                                VT + blank + VT,
                                VT + std::string(" Esc =  quit                  ") + VT,
                                BL + std::string(30, HZ) + BR};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(RowText(title, 7 + i).substr(25, 32), rows[i]) << "row " << 7 + i;
    EXPECT_EQ(RowText(title, 7 + i).substr(0, 25), std::string(25, ' '));
  }
  std::string row1 = RowText(title, 1);
  // Only the presence of the two texts in row 1 is checked, not their wording.
  EXPECT_NE(row1[0], ' ');
  EXPECT_NE(row1[54], ' ');  // the second text from column 55
  for (int row = 1; row <= 25; ++row) {
    // ASSERT stops at the first wrong cell; a wrong default colour would otherwise report up to
    // 2000 failures.
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(title.At(row, col).attr, MakeAttr(7, 0));
  }
}

TEST(ErrorScreen, EmptyLogSearchedGivesError63InStep20) {
  TempDir dir;
  dir.Write("CALLERS", "");
  FakeConsole fc;
  const auto& at_keys = fc.RecordScreensAtKeys();
  fc.keys.Key("1").Keys("X").Key("\r").Key("z");
  EXPECT_EQ(RunProgram(fc.console), 0);
  ASSERT_EQ(at_keys.size(), 4u);
  // Screen 3 is the one z is typed on, after "1", "X" and Enter, so it shows the result of the
  // search. No q follows: the program ends after the error screen and does not return to the menu.
  const Screen& error = at_keys[3];
  EXPECT_EQ(RowTrimmed(error, 13), "  error  63  in line  20");
  EXPECT_EQ(RowTrimmed(error, 15), "  press any key to continue...");
  EXPECT_EQ(RowTrimmed(error, 12), "");
  EXPECT_TRUE(IsClearedGrey(fc.display.last));
  EXPECT_EQ(dir.Read("CALLERS"), "");
}

// Deleted after start-up, the log reads as an empty one: every screen is the empty log's,
// and nothing is created.
TEST(ErrorScreen, ALogDeletedAfterStartUpShowsWhatAnEmptyLogShows) {
  const std::vector<std::string> keys = {"2",  " ", ExtendedKey(SCAN_DOWN), "q", "1", "X",
                                         "\r", "z"};  // browse, Down; search
  // Indexed by the bool deleted: [0] is the run with an empty log, [1] the run whose log is
  // removed.
  std::vector<Screen> screens[2];
  for (bool deleted : {false, true}) {
    TempDir dir;
    // The log to be deleted starts with five records, so a program that still showed old contents
    // would differ from the empty run.
    dir.Write("CALLERS", deleted ? Records(5) : "");
    FakeConsole fc;
    // The file goes as the menu hands over "2": after the start-up check has found it, but before
    // the browser acts on the key.
    fc.keys.on_key = [&](const std::string& key) {
      if (deleted && key == "2") std::filesystem::remove("CALLERS");
    };
    for (const std::string& k : keys) fc.keys.Key(k);
    fc.RecordScreensAtKeys();
    EXPECT_EQ(RunProgram(fc.console), 0);
    EXPECT_EQ(std::filesystem::exists("CALLERS"), !deleted);
    screens[deleted] = fc.screens_at_keys;
  }
  ASSERT_EQ(screens[true].size(), keys.size());
  ASSERT_EQ(screens[false].size(), keys.size());
  // Screen i is what key i was typed on, so screen 0 is the menu from before the deletion. Row 25
  // can be compared here because both runs start from the same fixed clock and script no ticks.
  for (size_t i = 1; i < keys.size(); ++i) {
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      EXPECT_EQ(RowText(screens[true][i], row), RowText(screens[false][i], row))
          << "at key " << i << ", row " << row;
    }
  }
  EXPECT_EQ(RowTrimmed(screens[true][2], 1), "");                        // the empty first page
  EXPECT_EQ(RowText(screens[true][3], 1), " 1" + std::string(78, ' '));  // Down: blank line 1
  EXPECT_EQ(RowTrimmed(screens[true][7], 13), "  error  63  in line  20");
}

TEST(BreakKey, CtrlCAtTheSearchPromptEndsTheProgramAtOnce) {
  TempDir dir;
  dir.Write("CALLERS", Records(5));
  FakeConsole fc;
  // No Enter is typed, so the search for "ab" is never started; the break has to act while the
  // name is still being entered.
  fc.keys.Key("1").Keys("ab").Key("\x03").Key("z");
  EXPECT_EQ(RunProgram(fc.console), 0);
  const Screen& s = fc.display.last;
  // The page is left as it was: no colour reset, no clear.
  EXPECT_EQ(RowTrimmed(s, 21), "   Input filename to search for: ? ab*Break*");
  EXPECT_EQ(RowTrimmed(s, 22), "Hit any key to return to system");
  // Still 15 on 1, where the other ways out leave the screen 7 on 0.
  EXPECT_EQ(s.At(22, 1).attr, MakeAttr(15, 1));
}

}  // namespace
}  // namespace qs
