/*
 * Scripts keystrokes into a fake console, runs LineInput on them and checks the returned item, the
 * bell count and what is left on the screen. Keys are queued before the call, because LineInput
 * takes them from the queue until an accepted Enter or a Ctrl-C ends it. Tests that look at a line
 * in mid-edit queue an idle point before the final keys: the display's last frame then shows the
 * waiting state, while the console's own screen shows the state after the call.
 */
#include "model/line_input.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "model/key_codes.h"
#include "support/harness.h"
#include "support/key_text.h"

namespace qs {
namespace {

using test::ExtendedKey;
using test::FakeConsole;
using test::RowText;
using test::RowTrimmed;

// Queues a key script, typed ahead: characters stand for themselves, and a name in braces for a key
// ({Home}, {Ins}, {BS}, {Esc}, {Tab}, {CtrlC}, ...).
void Type(FakeConsole& f, const std::string& script) {
  // Built on the first call and shared by later ones. A name that is not listed makes at() throw,
  // so a misspelt key fails the test instead of being typed as text.
  static const std::map<std::string, std::string> NAMED = {
      {"Home", ExtendedKey(SCAN_HOME)},
      {"End", ExtendedKey(SCAN_END)},
      {"Left", ExtendedKey(SCAN_LEFT)},
      {"Right", ExtendedKey(SCAN_RIGHT)},
      {"Up", ExtendedKey(SCAN_UP)},
      {"Down", ExtendedKey(SCAN_DOWN)},
      {"PgUp", ExtendedKey(SCAN_PGUP)},
      {"PgDn", ExtendedKey(SCAN_PGDN)},
      {"Ins", ExtendedKey(SCAN_INS)},
      {"Del", ExtendedKey(SCAN_DEL)},
      {"CtrlLeft", ExtendedKey(SCAN_CTRL_LEFT)},
      {"CtrlRight", ExtendedKey(SCAN_CTRL_RIGHT)},
      {"CtrlEnd", ExtendedKey(SCAN_CTRL_END)},
      {"F1", ExtendedKey(59)},
      {"NoGlyph", ExtendedKey(SCAN_NO_GLYPH)},
      {"BS", std::string(1, KEY_BACKSPACE)},
      {"Esc", std::string(1, KEY_ESC)},
      {"Tab", std::string(1, KEY_TAB)},
      {"CtrlC", std::string(1, KEY_CTRL_C)},
  };
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      f.keys.TypedAhead(std::string(1, script[i]));
      continue;
    }
    // An opening brace starts a key name here, so a script cannot type one as text, and it needs
    // its closing brace. For "a{BS}", i is 1 and close is 4, which gives the name "BS".
    size_t close = script.find('}', i);
    f.keys.TypedAhead(NAMED.at(script.substr(i + 1, close - i - 1)));
    // The loop's own ++i then steps past the closing brace.
    i = close;
  }
}

// Beeps are counted in two places, by the display and on the screen itself, so a case's expected
// number is compared with the sum.
int Bells(FakeConsole& f) {
  return f.display.bells + f.screen().TakeBells();
}

// Rows are searched one at a time, so a text that wraps onto the next row is not found.
bool ScreenShows(const Screen& screen, const std::string& text) {
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    if (RowText(screen, row).find(text) != std::string::npos) return true;
  }
  return false;
}

struct EditCase {
  std::string name;
  std::string keys;
  std::string item;
  bool redo = false;  // "Redo from start" comes first; `item` is the second line's
  // The total for the whole script, including any line that was refused.
  int bells = 0;
};

TEST(LineInput, TableOfEdits) {
  const std::string full(LINE_INPUT_MAX, 'a');
  // Many expected items also pass through the item rules, which trim outer blanks. In "Tab
  // overwrites", eight blanks replace a to h and x replaces i, leaving "xj" after trimming. An
  // opening quote keeps blanks visible: in "Tab stops at the limit" the quote and 249 letters fill
  // 250 places, the next stop is 256, so five blanks fit and the sixth beeps. In "other keys are
  // ignored" the literal is split because "\x1cb" would be read as one hex escape.
  const EditCase cases[] = {
      {"plain text", "hello\r", "hello"},
      {"Enter alone", "\r", ""},
      {"blanks around the name", "  name  \r", "name"},
      {"code page 437 characters are typed", "\x81\x7f\xe1\r", "\x81\x7f\xe1"},
      {"overwrite after Home", "abc{Home}x\r", "xbc"},
      {"insert mode", "abc{Home}{Ins}xy\r", "xyabc"},
      {"Ins switches back to overwrite", "abc{Home}{Ins}x{Ins}y\r", "xybc"},
      {"Backspace", "abc{BS}{BS}d\r", "ad"},
      {"Backspace inside the text", "abcd{Left}{Left}{BS}\r", "acd"},
      {"Backspace at the start does nothing", "ab{Home}{BS}c\r", "cb"},
      {"Del", "abc{Left}{Left}{Del}\r", "ac"},
      {"Del at the end does nothing", "abc{Del}\r", "abc"},
      {"Ctrl-End", "abcdef{Left}{Left}{Left}{CtrlEnd}x\r", "abcx"},
      {"Esc erases the line and input goes on", "abc{Esc}xy\r", "xy"},
      {"Esc then Enter", "abc{Esc}\r", ""},
      {"Tab to the next multiple of 8", "ab{Tab}c\r", "ab      c"},
      {"Tab at a multiple of 8 types 8 blanks", "abcdefgh{Tab}x\r", "abcdefgh        x"},
      {"Tab overwrites", "abcdefghij{Home}{Tab}x\r", "xj"},
      {"Tab inserts in insert mode", "\"ab{Home}{Right}{Ins}{Tab}\r", "       ab"},
      {"Right inside the text moves", "abc{Home}{Right}x\r", "axc"},
      {"Right at the end types a blank", "a{Right}{Right}b\r", "a  b"},
      {"Left at the start stays", "{Left}a\r", "a"},
      {"End", "abc{Home}{End}x\r", "abcx"},
      {"Ctrl-Left to the last word", "one two three{CtrlLeft}x\r", "one two xhree"},
      {"Ctrl-Left twice", "one two three{CtrlLeft}{CtrlLeft}x\r", "one xwo three"},
      {"Ctrl-Left inside a word", "one two{Left}{CtrlLeft}X\r", "one Xwo"},
      {"Ctrl-Left over several blanks", "a   b{CtrlLeft}{CtrlLeft}X\r", "X   b"},
      {"Ctrl-Left at the start", "  ab{CtrlLeft}{CtrlLeft}\"\r", " ab"},
      {"Ctrl-Right", "one two three{Home}{CtrlRight}x\r", "one xwo three"},
      {"Ctrl-Right twice", "one two three{Home}{CtrlRight}{CtrlRight}x\r", "one two xhree"},
      {"Ctrl-Right past the last word", "one two{Home}{CtrlRight}{CtrlRight}x\r", "one twox"},
      {"Up, Down, PgUp and PgDn beep", "ab{Up}{Down}{PgUp}{PgDn}c\r", "abc", false, 4},
      {"a character without a glyph beeps and types nothing", "a{NoGlyph}b\r", "ab", false, 1},
      {"other keys are ignored",
       "a\x01{F1}\x1c"
       "b\r",
       "ab"},
      {"the 255th character is taken", full + "\r", full},
      {"the 256th character beeps", full + "b\r", full, false, 1},
      {"inserting into a full line beeps", full + "{Home}{Ins}x\r", full, false, 1},
      {"Right at the end of a full line beeps", full + "{Right}\r", full, false, 1},
      {"overwriting in a full line works", full + "{Home}x\r", "x" + full.substr(1)},
      {"Tab stops at the limit", "\"" + full.substr(0, 249) + "{Tab}\r",
       full.substr(0, 249) + "     ", false, 1},
      {"comma gives Redo from start", "a,b\rok\r", "ok", true},
      {"text after a quote gives Redo", "\"x\"y\r\r", "", true},
      {"insert mode does not carry over a Redo", "{Ins}a,b\rxy{Home}z\r", "zy", true},
      {"quoted comma is kept", "\"a, b\"\r", "a, b"},
  };
  // Each case gets a new console, so bells, screen text and unread keys cannot leak into the next
  // one.
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole f;
    Type(f, c.keys);
    EXPECT_EQ(LineInput(f.console), c.item);
    EXPECT_EQ(ScreenShows(f.screen(), "Redo from start"), c.redo);
    EXPECT_EQ(Bells(f), c.bells);
    // Leftover keys would mean that LineInput returned too early, for example by accepting a line
    // that should have led to a Redo.
    EXPECT_TRUE(f.keys.empty());
  }
}

// The search's prompt: "? " at row 21, columns 34-35, typing from column 36.
void SearchPrompt(FakeConsole& f) {
  // Only places the cursor, since LineInput draws the "? " itself. Typing from column 36 leaves 45
  // cells on the 80-column row, the number the wrapping tests rely on.
  f.console.Clear();
  f.console.Locate(21, 34);
}

TEST(LineInput, DrawsPromptAndTextInPlaceWithVisibleCursor) {
  FakeConsole f;
  SearchPrompt(f);
  Type(f, "abc");
  // Must stand between the text and Enter, or the last frame would not be the one with the cursor
  // waiting after "abc".
  f.keys.Idle();
  Type(f, "\r");
  EXPECT_EQ(LineInput(f.console), "abc");

  const Screen& shown = f.display.last;  // the frame while waiting after "abc"
  // Columns count from 1 but string positions from 0, so column 34 is position 33.
  EXPECT_EQ(RowText(shown, 21).substr(33, 5), "? abc");
  EXPECT_TRUE(shown.cursor_visible());
  EXPECT_EQ(shown.row(), 21);
  EXPECT_EQ(shown.col(), 39);

  EXPECT_FALSE(f.screen().cursor_visible());
  EXPECT_EQ(f.screen().row(), 22);  // Enter's line end
  EXPECT_EQ(f.screen().col(), 1);
}

TEST(LineInput, CursorFollowsEditsWhileTyping) {
  FakeConsole f;
  SearchPrompt(f);
  // The 50 characters take 45 cells on row 21 and five on row 22. Home goes back over the wrap to
  // column 36, and two Rights end at 38.
  Type(f, std::string(50, 'x') + "{Home}{Right}{Right}");
  f.keys.Idle();
  Type(f, "\r");
  LineInput(f.console);
  EXPECT_EQ(f.display.last.row(), 21);
  EXPECT_EQ(f.display.last.col(), 38);
  EXPECT_EQ(f.screen().row(), 23);  // Enter went to the text's end on row 22 first
  EXPECT_EQ(f.screen().col(), 1);
}

TEST(LineInput, LongLineWrapsToTheNextRow) {
  FakeConsole f;
  SearchPrompt(f);
  Type(f, std::string(45, 'x') + "YZ");
  f.keys.Idle();
  Type(f, "\r");
  LineInput(f.console);

  const Screen& shown = f.display.last;
  EXPECT_EQ(RowText(shown, 21).substr(35), std::string(45, 'x'));
  EXPECT_EQ(RowTrimmed(shown, 22), "YZ");
  EXPECT_EQ(shown.row(), 22);
  EXPECT_EQ(shown.col(), 3);
  EXPECT_EQ(f.screen().row(), 23);
}

TEST(LineInput, LineFillingTheRowEndsWithOneLineEnd) {
  FakeConsole f;
  SearchPrompt(f);
  Type(f, std::string(45, 'x'));
  f.keys.Idle();
  Type(f, "\r");
  LineInput(f.console);
  EXPECT_EQ(f.display.last.row(), 22);  // the cursor waits at the start of the next row
  EXPECT_EQ(f.display.last.col(), 1);
  // Printing shows where the next output lands: the wrap has already moved to row 22, so Enter
  // must not add a second line end.
  f.console.Print("Z");
  EXPECT_EQ(RowTrimmed(f.screen(), 22), "Z");  // no blank row after the full one
}

TEST(LineInput, LinePassingRow24ScrollsTheTextArea) {
  FakeConsole f;
  f.console.Clear();
  f.console.Print("top line");
  f.console.Locate(24, 34);
  // The 45 letters reach column 80 of row 24, and Y needs a new row, so everything moves up one
  // and the prompt ends on row 23.
  Type(f, std::string(45, 'x') + "Y");
  f.keys.Idle();
  Type(f, "{Home}Q\r");
  EXPECT_EQ(LineInput(f.console), "Q" + std::string(44, 'x') + "Y");

  const Screen& shown = f.display.last;  // after the wrap, before Home
  EXPECT_EQ(RowTrimmed(shown, 1), "");   // "top line" scrolled away
  EXPECT_EQ(RowText(shown, 23).substr(33), "? " + std::string(45, 'x'));
  EXPECT_EQ(RowTrimmed(shown, 24), "Y");
  EXPECT_EQ(shown.row(), 24);
  EXPECT_EQ(shown.col(), 2);

  // Home and the overwrite went to the line's start on its new row.
  EXPECT_EQ(RowText(f.screen(), 22).substr(33, 3), "? Q");
  // Enter's line end scrolls once more, which is why the prompt is now on row 22 while the cursor
  // stays on row 24.
  EXPECT_EQ(f.screen().row(), 24);
  EXPECT_EQ(f.screen().col(), 1);
}

TEST(LineInput, ErasingBlanksTheCellsInTheCurrentColours) {
  FakeConsole f;
  f.console.SetColours(15, 1);
  SearchPrompt(f);
  // Esc has to blank cells on both rows. Then "ab" is typed, two Lefts return to the a, and Del
  // pulls the b into its place.
  Type(f, std::string(50, 'x') + "{Esc}ab{Left}{Left}{Del}");
  f.keys.Idle();
  Type(f, "\r");
  LineInput(f.console);

  const Screen& shown = f.display.last;
  EXPECT_EQ(RowText(shown, 21).substr(33), "? b" + std::string(44, ' '));
  EXPECT_EQ(RowTrimmed(shown, 22), "");
  // Both cells checked held an x before Esc, so they show the colours used for erasing.
  EXPECT_EQ(shown.At(21, 50).attr, MakeAttr(15, 1));
  EXPECT_EQ(shown.At(22, 3).attr, MakeAttr(15, 1));
}

TEST(LineInput, InsertShiftsTheCellsAcrossTheWrap) {
  FakeConsole f;
  SearchPrompt(f);
  // The 45 characters just fill row 21, so inserting two pushes the last two, "xY", onto row 22.
  // The cursor stays after the inserted text, at 36 + 2 = 38.
  Type(f, std::string(44, 'x') + "Y{Home}{Ins}AB");
  f.keys.Idle();
  Type(f, "\r");
  LineInput(f.console);
  const Screen& shown = f.display.last;
  EXPECT_EQ(RowText(shown, 21).substr(35), "AB" + std::string(43, 'x'));
  EXPECT_EQ(RowTrimmed(shown, 22), "xY");
  EXPECT_EQ(shown.col(), 38);
}

TEST(LineInput, RedoFromStartOnItsOwnRowThenANewPrompt) {
  FakeConsole f;
  f.console.Clear();
  f.console.Locate(5, 1);
  Type(f, "a,b\rok\r");
  EXPECT_EQ(LineInput(f.console), "ok");
  EXPECT_EQ(RowTrimmed(f.screen(), 5), "? a,b");
  EXPECT_EQ(RowTrimmed(f.screen(), 6), "Redo from start");
  EXPECT_EQ(RowTrimmed(f.screen(), 7), "? ok");
  EXPECT_EQ(f.screen().row(), 8);
  EXPECT_EQ(f.screen().col(), 1);
}

TEST(LineInput, CtrlCPrintsBreakAfterTheTextAndThrows) {
  FakeConsole f;
  SearchPrompt(f);
  // The two Lefts leave the cursor on the b, so the test can tell a break printed after the text
  // from one printed at the cursor.
  Type(f, "abc{Left}{Left}{CtrlC}");
  EXPECT_THROW(LineInput(f.console), BreakRequested);
  EXPECT_EQ(RowText(f.screen(), 21).substr(33, 13), "? abc*Break* ");
  EXPECT_EQ(f.screen().row(), 21);
  // "? abc*Break*" is 12 characters from column 34, so the cursor rests at 46 with no line end,
  // unlike after Enter.
  EXPECT_EQ(f.screen().col(), 46);
  EXPECT_FALSE(f.screen().cursor_visible());
}

TEST(LineInput, CtrlCOnAnEmptyLine) {
  FakeConsole f;
  SearchPrompt(f);
  Type(f, "{CtrlC}");
  EXPECT_THROW(LineInput(f.console), BreakRequested);
  EXPECT_EQ(RowTrimmed(f.screen(), 21).substr(33), "? *Break*");
}

}  // namespace
}  // namespace qs
