// The real program in terminals beyond a UTF-8 xterm: a locale whose character set is
// not UTF-8, and terminals whose terminfo entry is not ANSI. What it sends must be what
// such a terminal reads as the program means it: no byte above 127 in an ASCII locale,
// the box through the line-drawing set, the entry's own strings and nothing else.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "callers/callers_file.h"
#include "model/utf8.h"
#include "support/entry_terminal.h"
#include "support/harness.h"
#include "support/pty_process.h"
#include "support/records.h"
#include "support/screen_texts.h"
#include "support/virtual_terminal.h"

namespace qs {
namespace {

using test::MENU_STATUS;

using test::Record;
using test::TempDir;

std::string Bytes(int from, int to) {
  std::string s;
  for (int b = from; b <= to; ++b) s += static_cast<char>(b);
  return s;
}

// Records holding every byte from 128 to 255, and one record that matches "MATCH".
std::string HighByteLog() {
  return Record("THE OLDEST RECORD") + Bytes(128, 191) + Bytes(192, 255) +
         Record("THE MATCH IS HERE") + Record("THE NEWEST RECORD");
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Takes the program through the title, the browser's help and pages, and a search that
// pauses on a match, back to the title, and ends it; false when a screen never came.
bool TitleBrowseSearch(test::PtyProcess& p) {
  if (!p.WaitFor(MENU_STATUS)) return false;
  size_t from = p.output().size();
  p.Type("2");
  if (!p.WaitFor("Press any key", from)) return false;
  from = p.output().size();
  p.Type(" ");
  if (!p.WaitFor("THE NEWEST RECORD", from)) return false;
  p.Settle();
  from = p.output().size();
  p.Type("q");
  if (!p.WaitFor(MENU_STATUS, from)) return false;
  from = p.output().size();
  p.Type("1");
  if (!p.WaitFor("Input filename", from)) return false;
  from = p.output().size();
  p.Type("MATCH\r");
  if (!p.WaitFor("THE MATCH IS HERE", from)) return false;
  p.Settle();  // paused after the match
  from = p.output().size();
  p.Type(" ");
  if (!p.WaitFor("THE OLDEST", from)) return false;
  p.Settle();  // the end of the scan waits for a key
  from = p.output().size();
  p.Type(" ");
  if (!p.WaitFor(MENU_STATUS, from)) return false;
  p.Type("q");
  return p.WaitEnded();
}

// The DEC Special Graphics characters the program uses, as the glyphs they show.
char32_t DecGlyph(char c) {
  switch (c) {
    case 'l':
      return U'\u250C';
    case 'k':
      return U'\u2510';
    case 'm':
      return U'\u2514';
    case 'j':
      return U'\u2518';
    case 'q':
      return U'\u2500';
    case 'x':
      return U'\u2502';
    case 't':
      return U'\u251C';
    case 'u':
      return U'\u2524';
    case 'v':
      return U'\u2534';
    case 'w':
      return U'\u252C';
    case 'n':
      return U'\u253C';
    case '`':
      return U'\u2666';
    case 'a':
      return U'\u2592';
    case 'f':
      return U'\u00B0';
    case 'g':
      return U'\u00B1';
    case 'y':
      return U'\u2264';
    case 'z':
      return U'\u2265';
    case '{':
      return U'\u03C0';
    case '}':
      return U'\u00A3';
    case '~':
      return U'\u00B7';
    default:
      return 0;
  }
}

// What a VT100-family terminal shows for output that switches the DEC set in and out of
// G0: the same output with the switches gone and each character inside the set as the
// glyph it shows (in UTF-8), for the UTF-8 model terminal to read. A character the set
// does not have is a failure.
std::string ThroughDecGraphics(const std::string& out) {
  std::string shown;
  bool graphics = false;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 3, "\x1b(0") == 0 || out.compare(i, 3, "\x1b(B") == 0) {
      graphics = out[i + 2] == '0';
      i += 2;
      continue;
    }
    char c = out[i];
    if (c == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {  // a CSI sequence: as it is
      size_t end = i + 2;
      while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E)) ++end;
      shown += out.substr(i, end + 1 - i);
      i = end;
    } else if (graphics && c >= 0x20 && c < 0x7F) {
      char32_t glyph = DecGlyph(c);
      EXPECT_NE(glyph, 0u) << "'" << c << "' is no line-drawing character the program uses";
      AppendUtf8(shown, glyph);
    } else {
      shown += c;
    }
  }
  return shown;
}

struct LocaleCase {
  const char* name;
  const char* term;
  std::vector<std::string> env;  // the variables that name the locale
};

const std::vector<std::string> LANG_C = {"LANG=C", "LC_ALL=", "LC_CTYPE="};
const std::vector<std::string> POSIX = {"LC_ALL=POSIX", "LANG=C.UTF-8", "LC_CTYPE=C.UTF-8"};

// A terminal of type `term` in the locale `env` names.
test::PtyOptions TerminalIn(const char* term, const std::vector<std::string>& env) {
  test::PtyOptions options;
  options.term = term;
  options.extra_env = env;
  return options;
}

class NonUtf8Locale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(NonUtf8Locale, NoByteAbove127AndTheBoxInLineDrawing) {
  const LocaleCase& c = GetParam();
  TempDir dir;
  dir.Write(CALLERS_NAME, HighByteLog());
  test::PtyProcess p(TerminalIn(c.term, c.env));
  ASSERT_TRUE(p.started()) << p.start_error();
  ASSERT_TRUE(TitleBrowseSearch(p));
  const std::string& out = p.output();
  size_t high = 0;
  for (char b : out) high += static_cast<unsigned char>(b) >= 0x80 ? 1 : 0;
  EXPECT_EQ(high, 0u) << "bytes above 127 sent";

  std::string shown = ThroughDecGraphics(out);
  test::VirtualTerminal vt;
  vt.Feed(shown);
  EXPECT_EQ(vt.fault_count(), 0u) << (vt.faults().empty() ? "" : vt.faults()[0]);
  // The records' box-drawing bytes as the terminal shows them: the single lines through
  // the line-drawing set, the double lines and shades as their stand-ins.
  EXPECT_NE(shown.find("\u2514\u2534\u252C\u251C\u2500\u253C+++++++=+"), std::string::npos);
  EXPECT_NE(shown.find("#\u2592#\u2502\u2524"), std::string::npos);
  if (std::string(c.term) == "vt100") {  // monochrome: the box, and the match's diamond
    EXPECT_NE(shown.find("\u250C" + Repeat("\u2500", 30) + "\u2510"), std::string::npos);
    EXPECT_NE(shown.find("\u2514" + Repeat("\u2500", 30) + "\u2518"), std::string::npos);
    EXPECT_NE(shown.find("\u2666"), std::string::npos);
  } else {  // colour: the red bar as blanks on red
    EXPECT_NE(out.find("\x1b[0;31;41m" + std::string(6, ' ')), std::string::npos);
  }
  std::optional<test::ProcessEnd> end = p.Reap();
  ASSERT_TRUE(end);
  EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
}

INSTANTIATE_TEST_SUITE_P(Terminals, NonUtf8Locale,
                         testing::Values(LocaleCase{"XtermLangC", "xterm-256color", LANG_C},
                                         LocaleCase{"XtermPosix", "xterm-256color", POSIX},
                                         LocaleCase{"Vt100LangC", "vt100", LANG_C},
                                         LocaleCase{"Vt100Posix", "vt100", POSIX}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EntryCase {
  const char* term;
  test::EntryStrings (*strings)();
  std::string box_top;   // row 7 from column 26 on the title
  std::string vertical;  // the box's sides
};

class NotAnsiTerminal : public ::testing::TestWithParam<EntryCase> {};

TEST_P(NotAnsiTerminal, SpeaksOnlyItsEntrysStrings) {
  const EntryCase& c = GetParam();
  TempDir dir;
  dir.Write(CALLERS_NAME, HighByteLog());
  test::PtyProcess p(TerminalIn(c.term, LANG_C));
  ASSERT_TRUE(p.started()) << p.start_error();
  ASSERT_TRUE(p.WaitFor(MENU_STATUS));
  p.Settle();
  {
    test::EntryTerminal term(c.strings());
    term.Feed(p.output());
    for (const std::string& f : term.faults()) ADD_FAILURE() << f;
    EXPECT_EQ(term.Row(7).substr(25, c.box_top.size()), c.box_top);
    EXPECT_EQ(term.Row(8).substr(25, 30 + 2 * c.vertical.size()),
              c.vertical + "       Quillermantascope      " + c.vertical);
    EXPECT_NE(term.Row(25).find(MENU_STATUS), std::string::npos);
  }
  ASSERT_TRUE(TitleBrowseSearch(p));
  test::EntryTerminal term(c.strings());
  term.Feed(p.output());
  for (const std::string& f : term.faults()) ADD_FAILURE() << f;
  EXPECT_EQ(p.output().find("\x1b["), std::string::npos) << "an ANSI sequence";
  EXPECT_EQ(term.entered(), 0);
  EXPECT_FALSE(term.cursor_hidden());
  std::optional<test::ProcessEnd> end = p.Reap();
  ASSERT_TRUE(end);
  EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, NotAnsiTerminal,
    testing::Values(EntryCase{"adm3a", test::Adm3aStrings, "+" + std::string(30, '-') + "+", "|"},
                    EntryCase{"wy60", test::Wy60Strings, "\u250C" + Repeat("\u2500", 30) + "\u2510",
                              "\u2502"}),
    [](const auto& info) { return std::string(info.param.term); });

}  // namespace
}  // namespace qs
