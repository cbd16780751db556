// The search, run in-process from the menu with scripted keys.

#include "search/search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

// The five leading blanks and the lower-case words matter: the name sits inside the record, not at
// its start, and a search for it must match its case.
const std::string UPLOAD = "     TEST.ARC >> uploaded << at  9:31 PM using X";

// Tests the number (column 2) and the start of the text (column 9), so a row lit in only one of
// the two does not count as highlighted.
bool Highlighted(const Screen& s, int row) {
  return s.At(row, 2).attr == MakeAttr(14, 1) && s.At(row, 9).attr == MakeAttr(14, 1);
}

// Rows 1..23 show records `top` down to top - 22, each in the page colours unless it is
// `highlight`.
void ExpectRecords(const Screen& s, int64_t top, int64_t highlight = 0) {
  for (int row = 1; row <= 23; ++row) {
    // Records run newest first, so with top 61 row 22 holds 61 - 22 + 1 = 40 and row 23 holds 39.
    int64_t n = top - row + 1;
    EXPECT_EQ(NumberOn(s, row), n) << "row " << row;
    // Compared both ways: a lit row that should be plain fails too. With the default highlight of
    // 0 no row may be lit, as the lowest number expected is top - 22, which is 1 for top 23.
    EXPECT_EQ(Highlighted(s, row), n == highlight) << "row " << row;
  }
}

// Member order matters: at_keys binds to a list owned by fc, so fc must be declared before it. The
// list fills while Run() reads keys, one screen for each key, taken as that key is read.
struct SearchRun {
  TempDir dir;
  FakeConsole fc;
  const std::vector<Screen>& at_keys = fc.RecordScreensAtKeys();
  explicit SearchRun(const std::string& log) { dir.Write("CALLERS", log); }
  // Menu key 1, the text typed and Enter.
  SearchRun& Search(const std::string& text) {
    // These keys fix the indices the tests use: for the eight letters of TEST.ARC, the 1 is screen
    // 0, the letters 1 to 8 and Enter 9, so screen 10 belongs to the first key after the prompt.
    fc.keys.Key("1").Keys(text).Key("\r");
    return *this;
  }
  int Run() { return RunProgram(fc.console); }
};

TEST(Search, MatchInRecord40Of100PausesAfterRecord39) {
  SearchRun run(Records(100, {{40, UPLOAD}}));
  run.Search("TEST.ARC");
  run.fc.keys.Key("z").Key("z").Key("q");  // resume at the pause, end the final wait, quit
  EXPECT_EQ(run.Run(), 0);
  ASSERT_EQ(run.at_keys.size(), 13u);
  const Screen& pause = run.at_keys[10];
  ExpectRecords(pause, 61, 40);  // 100..41 went by plainly; 40 lit, 39 after it
  // Column 9 is index 8 of the row's text; all 64 characters of the record must follow, padding
  // included.
  EXPECT_EQ(RowText(pause, 22).substr(8, 64), test::Record(UPLOAD));
  EXPECT_EQ(pause.At(22, 73).code, 0);  // columns 73-80 are not written
  const Screen& final_wait = run.at_keys[11];
  ExpectRecords(final_wait, 23);
  EXPECT_EQ(RowTrimmed(final_wait, 24), "");
  EXPECT_EQ(RowText(run.at_keys[12], 12).substr(26, 22), "1. search callers file");
}

// The record printed after a match, before the pause, is not lit even when it matches too: 39
// stands on row 23 in page colours and causes no pause of its own.
TEST(Search, MatchesInRecords40And39PauseOnceAfter39) {
  SearchRun run(Records(100, {{40, UPLOAD}, {39, UPLOAD}}));
  run.Search("TEST.ARC");
  run.fc.keys.Key("z").Key("z").Key("q");
  EXPECT_EQ(run.Run(), 0);  // a second pause would have eaten the menu's q
  ASSERT_EQ(run.at_keys.size(), 13u);
  ExpectRecords(run.at_keys[10], 61, 40);
  ExpectRecords(run.at_keys[11], 23);
}

// No record follows number 1, so there is nothing to print before a pause: the z meets the final
// wait, and 10 prompt keys plus z and q make 12 screens.
TEST(Search, MatchInRecord1GoesStraightToTheFinalWait) {
  SearchRun run(Records(30, {{1, UPLOAD}}));
  run.Search("TEST.ARC");
  run.fc.keys.Key("z").Key("q");
  EXPECT_EQ(run.Run(), 0);
  ASSERT_EQ(run.at_keys.size(), 12u);
  ExpectRecords(run.at_keys[10], 23, 1);
}

TEST(Search, FewRecordsStayOnTheScreenFromRow1) {
  SearchRun run(Records(12, {{5, UPLOAD}}));
  run.Search("TEST.ARC");
  run.fc.keys.Key("z").Key("z").Key("q");
  EXPECT_EQ(run.Run(), 0);
  const Screen& pause = run.at_keys[10];
  // Twelve records do not fill the page, so nothing scrolls: row 1 holds 12, row 8 the match in
  // record 5, and row 9 record 4, after which the scan pauses.
  for (int row = 1; row <= 9; ++row) EXPECT_EQ(NumberOn(pause, row), 13 - row);
  EXPECT_TRUE(Highlighted(pause, 8));
  EXPECT_FALSE(Highlighted(pause, 9));
  EXPECT_EQ(NumberOn(pause, 10), 0);
  EXPECT_EQ(pause.At(1, 9).attr, MakeAttr(15, 1));
  EXPECT_EQ(pause.At(20, 40).attr, MakeAttr(15, 1));  // the cleared page is blue
}

TEST(Search, IsCaseSensitive) {
  SearchRun run(Records(30, {{10, UPLOAD}}));
  run.Search("test.arc");
  run.fc.keys.Key("z").Key("q");  // no pause: the one key ends the final wait
  EXPECT_EQ(run.Run(), 0);
  ASSERT_EQ(run.at_keys.size(), 12u);
  ExpectRecords(run.at_keys[10], 23);
}

TEST(Search, BlanksAroundTheNameAreDropped) {
  SearchRun run(Records(30, {{10, UPLOAD}}));
  run.Search("   TEST.ARC   ");
  run.fc.keys.Key("z").Key("z").Key("q");
  EXPECT_EQ(run.Run(), 0);
  // Counted from the end, because the typed blanks shift the indices: the last three keys are read
  // at the pause, the final wait and the menu.
  const Screen& pause = run.at_keys[run.at_keys.size() - 3];
  int lit = 0;
  for (int row = 1; row <= 23; ++row) lit += Highlighted(pause, row);
  EXPECT_EQ(lit, 1);
}

TEST(Search, QuotedTextKeepsItsComma) {
  SearchRun run(Records(30, {{10, "     A,B.ZIP >> uploaded <<"}}));
  run.Search("A,B");  // rejected: asks again
  run.fc.keys.Keys("\"A,B\"").Key("\r").Key("z").Key("z").Key("q");
  EXPECT_EQ(run.Run(), 0);
  // Screens 0 to 4 belong to the 1, the three characters of A,B and Enter, so 5 shows what the
  // rejection printed.
  const Screen& again = run.at_keys[5];  // the first key of the second line
  EXPECT_EQ(RowTrimmed(again, 22), "Redo from start");
  EXPECT_EQ(RowTrimmed(again, 23), "?");
  const Screen& pause = run.at_keys[run.at_keys.size() - 3];
  EXPECT_TRUE(Highlighted(pause, 21));  // record 10 of 30
}

TEST(Search, PromptScreenLayout) {
  SearchRun run(Records(5));
  run.fc.keys.Key("1").Key("A").Key("\r").Key("z").Key("q");
  EXPECT_EQ(run.Run(), 0);
  const Screen& prompt = run.at_keys[1];
  EXPECT_EQ(RowTrimmed(prompt, 17), "   Searches for a specified file and returns");
  EXPECT_EQ(RowTrimmed(prompt, 18), "   the name of the user who uploaded it.");
  EXPECT_EQ(RowTrimmed(prompt, 19), "   The search is case sensitive.");
  EXPECT_EQ(RowTrimmed(prompt, 20), "");
  EXPECT_EQ(RowText(prompt, 21).substr(0, 35), "   Input filename to search for: ? ");
  // The prompt takes 35 columns, so the cursor waits in the next one.
  EXPECT_EQ(prompt.col(), 36);
  EXPECT_EQ(prompt.At(21, 4).attr, MakeAttr(15, 1));
  EXPECT_EQ(prompt.At(1, 1).attr, MakeAttr(15, 1));
}

// The log is deleted as the menu key is read, before the prompt. An empty name must lead back to
// the menu, where q ends the run, and the file must not have been created again.
TEST(Search, EnterAloneGoesBackWithoutOpeningTheLog) {
  SearchRun run(Records(5));
  run.fc.keys.on_key = [&](const std::string& key) {
    if (key == "1") std::filesystem::remove("CALLERS");
  };
  run.fc.keys.Key("1").Key("\r").Key("q");
  EXPECT_EQ(run.Run(), 0);
  EXPECT_FALSE(std::filesystem::exists("CALLERS"));
}

TEST(Search, EscDuringTheScanStartsANewSearch) {
  SearchRun run(Records(100));
  run.Search("NOPE");
  // Esc becomes available only once the scan is under way. It leads to a fresh prompt rather than
  // the menu, so a bare Enter is needed before q can quit.
  run.fc.keys.Idle(3).TypedAhead("\x1b").Key("\r").Key("q");
  EXPECT_EQ(run.Run(), 0);
  const Screen& abandoned = run.at_keys[6];  // as Esc was read: four records printed
  EXPECT_EQ(NumberOn(abandoned, 1), 100);
  EXPECT_EQ(NumberOn(abandoned, 4), 97);
  EXPECT_EQ(NumberOn(abandoned, 5), 0);
  const Screen& prompt_again = run.at_keys[7];
  EXPECT_EQ(RowTrimmed(prompt_again, 17), "   Searches for a specified file and returns");
  EXPECT_EQ(RowText(run.at_keys[8], 13).substr(26, 22), "2. browse callers file");
}

// One key fewer than a resumed search: screen 11 is already the menu, with no final wait between.
// Had the scan gone on, the q would have been spent on that wait.
TEST(Search, EscOrQAtThePauseEndsTheSearch) {
  for (std::string key : {"\x1b", "q", "Q"}) {
    SCOPED_TRACE(key);
    SearchRun run(Records(100, {{40, UPLOAD}}));
    run.Search("TEST.ARC");
    run.fc.keys.Key(key).Key("q");
    EXPECT_EQ(run.Run(), 0);
    ASSERT_EQ(run.at_keys.size(), 12u);
    EXPECT_EQ(RowText(run.at_keys[11], 12).substr(26, 22), "1. search callers file");
  }
}

TEST(Search, XAndExtendedKeysResumeFromThePause) {
  // An extended key stands for those that give no plain character; like x, it must not be taken
  // for one of the keys that end the search.
  for (std::string key : {std::string("x"), ExtendedKey(SCAN_DOWN)}) {
    SearchRun run(Records(100, {{40, UPLOAD}}));
    run.Search("TEST.ARC");
    run.fc.keys.Key(key).Key("z").Key("q");
    EXPECT_EQ(run.Run(), 0);
    ExpectRecords(run.at_keys[11], 23);
  }
}

TEST(Search, MonochromeMatchShowsTheDiamond) {
  SearchRun run(Records(100, {{40, UPLOAD}}));
  // Set before Run(), which is when the program meets the display. With two colours the match is
  // marked by a diamond in column 8, between number and text, and by bright white on black, while
  // the next record stays in normal white.
  run.fc.display.colours = 2;
  run.Search("TEST.ARC");
  run.fc.keys.Key("z").Key("z").Key("q");
  EXPECT_EQ(run.Run(), 0);
  const Screen& pause = run.at_keys[10];
  EXPECT_EQ(NumberOn(pause, 22), 40);
  EXPECT_EQ(pause.At(22, 8).code, 4);
  EXPECT_EQ(RowText(pause, 22).substr(8, 64), test::Record(UPLOAD));
  EXPECT_EQ(pause.At(22, 8).attr, MakeAttr(15, 0));
  EXPECT_EQ(pause.At(22, 2).attr, MakeAttr(15, 0));
  EXPECT_EQ(pause.At(23, 9).attr, MakeAttr(7, 0));
  EXPECT_EQ(pause.At(21, 8).code, ' ');
}

TEST(Search, AnErrorOpeningTheLogReportsStep10) {
  SearchRun run(Records(5));
  run.fc.keys.on_key = [&](const std::string& key) {
    // The swap waits for the Enter that ends the prompt, so start-up still finds a regular log and
    // only the search's own open meets the directory.
    if (key == "\r") {
      std::filesystem::remove("CALLERS");
      std::filesystem::create_directory("CALLERS");
    }
  };
  run.Search("A");
  run.fc.keys.Key("z");
  EXPECT_EQ(run.Run(), 0);
  // The z is the last key read, so the last screen is the error screen it dismisses; the program
  // still exits with 0.
  EXPECT_EQ(RowTrimmed(run.at_keys.back(), 13), "  error  75  in line  10");
}

// Goes through a match, its pause, the resumed scan and the final wait, then compares the whole
// file byte for byte.
TEST(Search, NoRunChangesTheLog) {
  std::string log = Records(100, {{40, UPLOAD}});
  SearchRun run(log);
  run.Search("TEST.ARC");
  run.fc.keys.Key("z").Key("z").Key("q");
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.dir.Read("CALLERS"), log);
}

}  // namespace
}  // namespace qs
