// The screens as a real terminal shows them: the title screens with their colours, the
// live status line, the search's highlight, the browser's help and pages under the real
// keys, and keys sent as the escape sequences a terminal sends.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_command.h"

namespace qs::e2e {
namespace {

using namespace std::chrono_literals;

// A full block (code 219) as a 16-colour terminal shows it: a blank on the block's colour.
const std::string SOLID = " ";

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct CellColours {
  int row, col;
  std::string glyph;
  int fg, bg;  // PC colour numbers
  const char* what;
};

void ExpectCells(const PaneScreen& s, const std::vector<CellColours>& cells) {
  for (const auto& c : cells) {
    SCOPED_TRACE(std::string(c.what) + " at row " + std::to_string(c.row) + ", column " +
                 std::to_string(c.col));
    EXPECT_EQ(s.At(c.row, c.col).glyph, c.glyph);
    EXPECT_EQ(ShownAsPc(s.At(c.row, c.col)), (PcColours{c.fg, c.bg}));
  }
}

using TitleScreen = E2eTest;

TEST_F(TitleScreen, ColourLayoutInTheTerminalsColours) {
  GenerateCallers(200);
  TmuxSession& s = Start(WithTerm("xterm-256color"));
  ASSERT_TRUE(WaitForTitle(s));
  PaneScreen screen = s.Settled();
  SCOPED_TRACE(screen.Dump());

  ExpectCells(screen, {
                          {1, 1, SOLID, 4, 4, "the red bar"},
                          {1, 80, SOLID, 4, 4, "the red bar's end"},
                          {1, 7, "Q", 14, 4, "the identification line"},
                          {2, 1, " ", 0, 1, "the blue background"},
                          {6, 23, SOLID, 0, 0, "the black block's top edge"},
                          {15, 24, SOLID, 0, 0, "the black block's left edge"},
                          {7, 25, SOLID, 4, 4, "the red panel"},
                          {16, 58, SOLID, 4, 4, "the red panel's corner"},
                          {17, 58, " ", 0, 1, "the blue below the panel"},
                          {12, 27, "1", 14, 4, "menu choice 1"},
                          {15, 49, " ", 14, 4, "the end of the Esc line"},
                          {25, 1, SOLID, 4, 4, "the bottom bar"},
                          {25, 2, screen.At(25, 2).glyph, 14, 4, "the status line's date"},
                          {25, 13, " ", 14, 4, "the blanks between date and time"},
                          {25, 80, SOLID, 4, 4, "the bottom bar's end"},
                      });
  EXPECT_EQ(screen.TextAt(1, 1, 6), Repeat(SOLID, 6));
  EXPECT_EQ(screen.TextAt(8, 26, 24), "       Quillermantascope");
  EXPECT_EQ(screen.TextAt(10, 26, 24), "            Ver 1.6     ");
  EXPECT_EQ(screen.TextAt(12, 26, 24), " 1. search callers file ");
  EXPECT_EQ(screen.TextAt(13, 26, 24), " 2. browse callers file ");
  EXPECT_EQ(screen.TextAt(15, 26, 24), " Esc =  quit            ");
  EXPECT_EQ(screen.TextAt(25, 50, 30), "For use with RBBS callers file");
  EXPECT_FALSE(s.State().cursor_visible);
  EXPECT_TRUE(s.State().alternate_on);

  // The status line follows the clock: local date and time, the seconds moving on.
  std::string date = screen.TextAt(25, 2, 10), time = screen.TextAt(25, 15, 8);
  EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d\d-\d\d-\d\d\d\d)"))) << date;
  EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d\d:\d\d:\d\d)"))) << time;
  // The machine's local time, as `date` tells it in the program's environment.
  CommandResult now = RunCommand({"env", "-i", "date", "+%m-%d-%Y %H:%M:%S"});
  auto seconds = [](const std::string& hms) {
    return std::stoi(hms.substr(0, 2)) * 3600 + std::stoi(hms.substr(3, 2)) * 60 +
           std::stoi(hms.substr(6, 2));
  };
  int d = std::abs(seconds(now.output.substr(11, 8)) - seconds(time));
  EXPECT_LE(std::min(d, 24 * 3600 - d), 10)
      << "shown " << date << " " << time << ", the clock says " << now.output;
  if (time.substr(0, 5) != "23:59" && time.substr(0, 5) != "00:00") {
    EXPECT_EQ(date, now.output.substr(0, 10));
  }
  EXPECT_TRUE(s.WaitFor(
      "the time on the status line to move on from " + time,
      [&](const PaneScreen& now) { return now.TextAt(25, 15, 8) != time; }, 5s));
}

struct MonoCase {
  const char* name;
  PaneOptions options;
};

void PrintTo(const MonoCase& c, std::ostream* out) {
  *out << c.name;
}

class MonochromeTitle : public E2eTest, public testing::WithParamInterface<MonoCase> {};

TEST_P(MonochromeTitle, PlainLayoutWithoutAColour) {
  GenerateCallers(200);
  TmuxSession& s = Start(GetParam().options);
  ASSERT_TRUE(WaitForTitle(s));
  PaneScreen screen = s.Settled();
  SCOPED_TRACE(screen.Dump());

  const std::string V = "\xe2\x94\x82", H = "\xe2\x94\x80";
  EXPECT_EQ(screen.TextAt(1, 1, 25), "Quillermantascope Ver 1.6");
  EXPECT_EQ(screen.TextAt(1, 55, 21), "RBBS callers log tool");
  EXPECT_EQ(screen.TextAt(7, 26, 32), "\xe2\x94\x8c" + Repeat(H, 30) + "\xe2\x94\x90");
  EXPECT_EQ(screen.TextAt(8, 26, 32), V + "       Quillermantascope      " + V);
  EXPECT_EQ(screen.TextAt(10, 26, 32), V + "            Ver 1.6           " + V);
  EXPECT_EQ(screen.TextAt(12, 26, 32), V + " 1. search callers file       " + V);
  EXPECT_EQ(screen.TextAt(13, 26, 32), V + " 2. browse callers file       " + V);
  EXPECT_EQ(screen.TextAt(15, 26, 32), V + " Esc =  quit                  " + V);
  EXPECT_EQ(screen.TextAt(16, 26, 32), "\xe2\x94\x94" + Repeat(H, 30) + "\xe2\x94\x98");
  EXPECT_TRUE(std::regex_match(screen.TextAt(25, 2, 10), std::regex(R"(\d\d-\d\d-\d\d\d\d)")));
  EXPECT_EQ(screen.TextAt(25, 50, 30), "For use with RBBS callers file");

  // Not one cell carries a colour or an attribute: light grey on black throughout.
  int coloured = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const PaneCell& cell = screen.At(row, col);
      if (!(cell.fg == Colour{}) || !(cell.bg == Colour{}) || cell.bold || cell.reverse) {
        ++coloured;
      }
    }
  }
  EXPECT_EQ(coloured, 0);
}

INSTANTIATE_TEST_SUITE_P(
    E2e, MonochromeTitle,
    testing::Values(MonoCase{"Vt100", WithTerm("vt100")},
                    MonoCase{"NoColor", WithTerm("xterm-256color", {"NO_COLOR=1"})}),
    [](const testing::TestParamInfo<MonoCase>& info) { return std::string(info.param.name); });

using Menu = E2eTest;

TEST_F(Menu, OtherKeysFromTheTerminalBeepAndChangeNothing) {
  WriteCallers(Records(100));
  TmuxSession& s = Start();
  ASSERT_TRUE(WaitForTitle(s));
  PaneScreen title = s.Settled();
  // Alt-Q and Alt-X come as ESC and the letter in one write: read as Esc and then the
  // letter, either would end the program.
  const char* keys[] = {"4", "Enter", "Up", "PageDown", "F1", "a", "M-q", "M-x"};
  int bells = 0;
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    s.SendKeys({key});
    ASSERT_TRUE(s.WaitForBells(++bells));
  }
  EXPECT_TRUE(s.Settled().RowsEqual(title, 1, 24));
  EXPECT_EQ(s.Bells(), bells);  // one beep a key
  EXPECT_FALSE(s.ExitStatus());
  s.SendKeys({"2"});  // and the menu still answers
  EXPECT_TRUE(s.WaitForRow(14, "   Press any key to start.."));
}

using Search = E2eTest;

TEST_F(Search, TypedNameIsHighlightedAndTheScanPausesAfterTheNextRecord) {
  const std::string upload = "     B:ZORKMANIA.ZIP >> uploaded << at  5:59 PM using X";
  WriteCallers(Records(100, {{40, upload}}));
  TmuxSession& s = Start();
  ASSERT_TRUE(WaitForTitle(s));
  s.SendKeys({"1"});
  ASSERT_TRUE(s.WaitForRow(21, "   Input filename to search for: ?"));
  PaneState prompt = s.State();
  EXPECT_TRUE(prompt.cursor_visible);  // the hardware cursor shows while the line is typed
  EXPECT_EQ(prompt.cursor_row, 21);
  EXPECT_EQ(prompt.cursor_col, 36);
  PaneScreen asked = s.Capture();
  EXPECT_EQ(asked.TextAt(17, 4, 41), "Searches for a specified file and returns");
  EXPECT_EQ(ShownAsPc(asked.At(17, 4)), (PcColours{15, 1}));
  EXPECT_EQ(ShownAsPc(asked.At(1, 1)), (PcColours{15, 1}));  // the page is cleared in blue

  s.SendText("ZORKMANIA");
  ASSERT_TRUE(s.WaitForRow(21, "   Input filename to search for: ? ZORKMANIA"));
  s.SendKeys({"Enter"});
  // Records 100 down to 40 and then 39 scroll by; the scan stops with 40 and 39 at the
  // bottom of the page.
  ASSERT_TRUE(s.WaitFor("the pause after record 39", [](const PaneScreen& screen) {
    return screen.RowNumber(22) == 40 && screen.RowNumber(23) == 39;
  }));
  PaneScreen paused = s.Settled();
  SCOPED_TRACE(paused.Dump());
  for (int row = 1; row <= 23; ++row) {  // after 62 lines and 39 scrolls, row for row
    int n = 62 - row;
    std::string text = n == 40 ? upload : "RECORD " + std::to_string(n);
    EXPECT_EQ(paused.TextAt(row, 1, 72), " " + std::to_string(n) + "     " + Record(text)) << row;
  }
  EXPECT_EQ(paused.RowTrimmed(24), "");
  ExpectCells(paused, {
                          {22, 2, "4", 14, 1, "the match's number"},
                          {22, 14, "B", 14, 1, "the match's text"},
                          {22, 72, " ", 14, 1, "the match's last character"},
                          {23, 2, "3", 15, 1, "the record after the match"},
                          {23, 9, "R", 15, 1, "the record after the match"},
                          {21, 9, "R", 15, 1, "the record before the match"},
                      });

  s.SendKeys({"Escape"});  // at the pause: the search ends, the menu comes back
  EXPECT_TRUE(WaitForTitle(s));
  EXPECT_FALSE(s.ExitStatus());
}

TEST_F(Search, LineInputEditsWithTheKeysTmuxSends) {
  const std::string upload = "     B:ZORKMANIA.ZIP >> uploaded << at  5:59 PM using X";
  WriteCallers(Records(100, {{40, upload}}));
  TmuxSession& s = Start();
  ASSERT_TRUE(WaitForTitle(s));
  s.SendKeys({"1"});
  const std::string prompt = "   Input filename to search for: ?";
  ASSERT_TRUE(s.WaitForRow(21, prompt));

  struct Edit {
    std::string typed;              // typed first
    std::vector<std::string> keys;  // then these keys, by tmux name
    std::string then;               // then this typed
    std::string line;               // the line shown afterwards from column 36
    int cursor;                     // the cursor's place in it
  };
  const Edit edits[] = {
      {"ZORQMANIA", {"Home", "Right", "Right", "Right"}, "K", "ZORKMANIA", 4},  // overwrite
      {"ZORKMANIAS", {"BSpace"}, "", "ZORKMANIA", 9},
      {"ZORKXMANIA", {"Left", "Left", "Left", "Left", "Left", "Left", "DC"}, "", "ZORKMANIA", 4},
      {"ONE TWO THREE", {"C-Left", "C-Left", "C-End"}, "", "ONE ", 4},
      {"AB", {"Tab"}, "", "AB      ", 8},
      {"AB", {"Right"}, "", "AB ", 3},  // Right at the end types a blank
      // Ins switches to inserting; this line is searched.
      {"ZORMANIA", {"Home", "Right", "Right", "Right", "IC"}, "K", "ZORKMANIA", 4},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.typed + " " + testing::PrintToString(e.keys) + " " + e.then);
    s.SendText(e.typed);
    s.SendKeys(e.keys);
    if (!e.then.empty()) s.SendText(e.then);
    ASSERT_TRUE(s.WaitUntil(
        "the line \"" + e.line + "\" with the cursor at " + std::to_string(e.cursor), [&] {
          PaneScreen screen = s.Capture();
          return screen.TextAt(21, 36, 45) == Record(e.line).substr(0, 45) &&
                 s.State().cursor_col == 36 + e.cursor;
        }));
    if (&e == &edits[std::size(edits) - 1]) break;
    s.SendKeys({"Escape"});  // erases the line, the input goes on
    ASSERT_TRUE(s.WaitUntil("the line erased", [&] {
      return s.Capture().RowTrimmed(21) == prompt && s.State().cursor_col == 36;
    }));
  }
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("the pause after the match", [](const PaneScreen& screen) {
    return screen.RowNumber(22) == 40 && screen.RowNumber(23) == 39;
  }));
  EXPECT_EQ(ShownAsPc(s.Capture().At(22, 14)), (PcColours{14, 1}));
}

TEST_F(Search, MonochromeMatchShowsTheDiamondGlyphInBold) {
  const std::string upload = "     B:ZORKMANIA.ZIP >> uploaded << at  5:59 PM using X";
  WriteCallers(Records(100, {{40, upload}}));
  TmuxSession& s = Start(WithTerm("vt100"));
  ASSERT_TRUE(WaitForTitle(s));
  s.SendKeys({"1"});
  ASSERT_TRUE(s.WaitForRow(21, "   Input filename to search for: ?"));
  s.SendText("ZORKMANIA");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("the pause after record 39", [](const PaneScreen& screen) {
    return screen.RowNumber(22) == 40 && screen.RowNumber(23) == 39;
  }));
  PaneScreen paused = s.Settled();
  SCOPED_TRACE(paused.Dump());
  EXPECT_EQ(paused.TextAt(22, 1, 72), " 40    \xe2\x99\xa6" + Record(upload));
  EXPECT_TRUE(paused.At(22, 14).bold);
  EXPECT_EQ(ShownAsPc(paused.At(22, 14)), (PcColours{15, 0}));
  EXPECT_EQ(ShownAsPc(paused.At(23, 9)), (PcColours{7, 0}));
  EXPECT_FALSE(paused.At(23, 9).bold);
}

TEST_F(Search, EscDuringAGigabyteScanStartsANewSearch) {
  // 16 million records (a sparse gigabyte): the scan is still going when Esc comes.
  if (!WriteSparseCallers(int64_t{1} << 24, {})) GTEST_SKIP() << "no sparse file of 1 GiB here";
  TmuxSession& s = Start();
  ASSERT_TRUE(WaitForTitle(s));
  s.SendKeys({"1"});
  const std::string prompt = "   Input filename to search for: ?";
  ASSERT_TRUE(s.WaitForRow(21, prompt));
  s.SendText("NOBODY");
  s.SendKeys({"Enter"});
  // Eight-digit numbers: each record takes two rows, its number on the first.
  ASSERT_TRUE(s.WaitFor("the scan to print records", [](const PaneScreen& screen) {
    for (int row = 1; row <= 24; ++row) {
      if (screen.RowNumber(row) > 0) return true;
    }
    return false;
  }));
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitFor("a new search's prompt", [&](const PaneScreen& screen) {
    return screen.RowTrimmed(21) == prompt && screen.RowTrimmed(1).empty() &&
           screen.RowTrimmed(17) == "   Searches for a specified file and returns";
  }));
  s.SendKeys({"Enter"});  // an empty name: back to the menu
  ASSERT_TRUE(WaitForTitle(s));
  s.SendKeys({"q"});
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.ExitStatus(), 0);
}

using Browse = E2eTest;

TEST_F(Browse, HelpScreenThenTheRealMovementKeys) {
  WriteCallers(Records(100));
  TmuxSession& s = Start();
  ASSERT_TRUE(WaitForTitle(s));
  s.SendKeys({"2"});
  ASSERT_TRUE(s.WaitForRow(14, "   Press any key to start.."));
  PaneScreen help = s.Settled();
  SCOPED_TRACE(help.Dump());
  EXPECT_EQ(help.RowTrimmed(4), "   Browse callers file with these keys");
  EXPECT_EQ(help.RowTrimmed(6), "      Esc  = quit");
  EXPECT_EQ(help.RowTrimmed(7), "      Home = top of file");
  EXPECT_EQ(help.RowTrimmed(8), "      End  = end of file");
  EXPECT_EQ(help.RowTrimmed(9), "      PgUp = previous 25 lines");
  EXPECT_EQ(help.RowTrimmed(10), "      PgDn = next 25 lines");
  EXPECT_EQ(help.RowTrimmed(11), "        \xe2\x86\x91  = back 1 line");
  EXPECT_EQ(help.RowTrimmed(12), "        \xe2\x86\x93  = down 1 line");
  EXPECT_EQ(ShownAsPc(help.At(4, 4)), (PcColours{15, 1}));

  s.SendKeys({"z"});  // any key starts at the newest page
  ASSERT_TRUE(WaitForPage(s, 100));
  EXPECT_EQ(ShownAsPc(s.Capture().At(1, 2)), (PcColours{15, 1}));

  struct Step {
    std::vector<std::string> keys;  // tmux key names, sent in one go
    int top;                        // the record on row 1 afterwards
  };
  const Step steps[] = {
      {{"PageDown"}, 77},
      {{"Up"}, 78},
      {{"Down"}, 77},
      {{"PageUp"}, 100},
      {{"End"}, 23},
      {{"Up"}, 24},
      {{"Down"}, 23},
      {{"Home"}, 100},
      {{"PageDown"}, 77},
      // Typed in a burst the keys arrive together and each still counts: pages from 54
      // and from 31, then the last PgDn finds 8 left and shows 23 down to 1.
      {{"PageDown", "PageDown", "PageDown"}, 23},
      {{"Home", "PageDown", "Up", "Up"}, 79},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::PrintToString(step.keys));
    s.SendKeys(step.keys);
    ASSERT_TRUE(WaitForPage(s, step.top));
  }
  PaneScreen page = s.Settled();
  int bells = s.Bells();
  for (const char* key : {"a", "Left", "F1"}) {  // other keys beep, the page stays
    SCOPED_TRACE(key);
    s.SendKeys({key});
    ASSERT_TRUE(s.WaitForBells(++bells));
  }
  EXPECT_TRUE(s.Settled().RowsEqual(page, 1, 24));
  s.SendKeys({"Escape"});
  EXPECT_TRUE(WaitForTitle(s));
}

TEST_F(Browse, RecordBytesReachTheTerminalAsGlyphsOnly) {
  using namespace std::string_literals;
  // Sequences that would retitle, leave the alternate screen, clear, reset and recolour a
  // terminal, an 8-bit CSI, and bytes with glyphs of their own.
  const std::string hostile =
      "\x1b]2;PWNED\x1b\\"
      "\x1b[?1049l"
      "\x1b[2J"
      "\x1b"
      "c"
      "\x1b[31m"
      "\x9b"
      "1m"
      "\x80\x01\x0e\x7f\x00\xe1"s;
  const std::string shown =
      "\xe2\x86\x90]2;PWNED\xe2\x86\x90\\\xe2\x86\x90[?1049l\xe2\x86\x90[2J\xe2\x86\x90"
      "c\xe2\x86\x90[31m\xc2\xa2"
      "1m\xc3\x87\xe2\x98\xba\xe2\x99\xab\xe2\x8c\x82 \xc3\x9f";
  WriteCallers(Records(2) + Record(hostile));
  TmuxSession& s = Start();
  ASSERT_TRUE(WaitForTitle(s));
  std::string title_before = s.Display("#{pane_title}");
  s.SendKeys({"2"});
  ASSERT_TRUE(s.WaitForRow(14, "   Press any key to start.."));
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("the page of three records", [](const PaneScreen& screen) {
    return screen.RowNumber(1) == 3 && screen.RowNumber(3) == 1;
  }));
  PaneScreen page = s.Settled();
  SCOPED_TRACE(page.Dump());
  EXPECT_EQ(page.RowTrimmed(1), " 3      " + shown);
  EXPECT_EQ(page.RowTrimmed(2), " 2      RECORD 2");
  EXPECT_EQ(ShownAsPc(page.At(1, 38)), (PcColours{15, 1}));  // after the "ESC [31m"
  EXPECT_EQ(ShownAsPc(page.At(1, 72)), (PcColours{15, 1}));
  EXPECT_EQ(s.Display("#{pane_title}"), title_before);
  EXPECT_TRUE(s.State().alternate_on);
  s.SendKeys({"Escape"});
  EXPECT_TRUE(WaitForTitle(s));
}

TEST_F(Browse, LogBeyondFourGiBShowsItsNewestRecords) {
  // 5 GiB: 83,886,080 records, the newest 30 written at the end, the rest a hole of NULs.
  const int64_t n = int64_t{5} << 24;
  std::vector<std::pair<int64_t, std::string>> texts;
  for (int64_t k = n - 29; k <= n; ++k) texts.push_back({k, "RECORD " + std::to_string(k)});
  if (!WriteSparseCallers(n, texts)) GTEST_SKIP() << "no sparse file of 5 GiB here";
  // An eight-digit number leaves the position past column 9: the text follows it on the
  // same row, so a page shows 23 records, `top` on row 1 (the hole's records blank).
  auto page_from = [&](int64_t top) {
    return [&, top](const PaneScreen& screen) {
      for (int row = 1; row <= 23; ++row) {
        const int64_t k = top - row + 1;
        const std::string text = k > n - 30 ? " RECORD " + std::to_string(k) : "";
        if (screen.RowTrimmed(row) != " " + std::to_string(k) + text) return false;
      }
      return screen.RowTrimmed(24).empty();
    };
  };
  TmuxSession& s = Start();
  ASSERT_TRUE(WaitForTitle(s));
  s.SendKeys({"2"});
  ASSERT_TRUE(s.WaitForRow(14, "   Press any key to start.."));
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("the newest page, records from 83886080 down", page_from(n)));
  s.SendKeys({"PageDown"});
  ASSERT_TRUE(s.WaitFor("the next page, from 83886057 down", page_from(n - 23)));
  s.SendKeys({"Home"});
  ASSERT_TRUE(s.WaitFor("the newest page again", page_from(n)));
  s.SendKeys({"End"});
  ASSERT_TRUE(WaitForPage(s, 23));
}

using Keys = E2eTest;

TEST_F(Keys, EscapeSequencesAsTerminalsSendThemAreOneKeyEach) {
  WriteCallers(Records(100));
  TmuxSession& s = Start();
  ASSERT_TRUE(WaitForTitle(s));
  PaneScreen title = s.Settled();
  EXPECT_EQ(s.Bells(), 0);

  // An arrow at the menu: a beep, and the screen stays as it was.
  s.SendBytes("\x1b[A");
  ASSERT_TRUE(s.WaitForBells(1));
  EXPECT_TRUE(s.Settled().RowsEqual(title, 1, 24));

  s.SendKeys({"2"});
  ASSERT_TRUE(s.WaitForRow(14, "   Press any key to start.."));
  s.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForPage(s, 100));
  struct Step {
    const char* bytes;
    int top;
  };
  const Step steps[] = {
      {"\x1b[6~", 77},   // PgDn, CSI form (xterm, VTE, tmux, the Linux console)
      {"\x1b[5~", 100},  // PgUp
      {"\x1bOF", 23},    // End, SS3 form (xterm's application cursor keys)
      {"\x1bOH", 100},   // Home, SS3 form
      {"\x1b[8~", 23},   // End, rxvt's form
      {"\x1b[7~", 100},  // Home, rxvt's form
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::PrintToString(std::string(step.bytes)));
    s.SendBytes(step.bytes);
    ASSERT_TRUE(WaitForPage(s, step.top));
  }
  // Had a sequence leaked as Esc and letters, the browser would have left for the menu.
  EXPECT_FALSE(s.ExitStatus());
}

TEST_F(Keys, FunctionAndUnknownKeysTypeNothingAtThePrompt) {
  WriteCallers(Records(100));
  TmuxSession& s = Start();
  ASSERT_TRUE(WaitForTitle(s));
  s.SendKeys({"1"});
  const std::string prompt = "   Input filename to search for: ?";
  ASSERT_TRUE(s.WaitForRow(21, prompt));
  s.SendKeys({"F1", "F5", "F12", "S-F3", "C-F10", "M-F1", "PageUp", "Up"});
  const char* unknown[] = {
      "\x1b[99~",    // a key number no terminal sends
      "\x1b[1;2P",   // Shift-F1, xterm's form
      "\x1b[97;5u",  // Ctrl-A, the kitty keyboard form
      "\x1b[200~",   // the start of a bracketed paste
      "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29X",
      "\x1bO5P",  // F1 with a modifier in the SS3 form
  };
  for (const char* bytes : unknown) s.SendBytes(bytes);
  s.SendText("OK");
  ASSERT_TRUE(s.WaitForRow(21, prompt + " OK"));
  EXPECT_EQ(s.State().cursor_col, 38);
}

}  // namespace
}  // namespace qs::e2e
