// The program under the terminal types operators use: for each TERM the title in colour
// or monochrome as the terminfo entry's colour count says, the menu's keys, the browser's
// movement keys both as tmux sends them and as the terminfo entry says that terminal sends
// them, and the exit with the terminal given back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e_test.h"
#include "e2e/run_command.h"

namespace qs::e2e {
namespace {

// A full block (code 219) as a colour terminal shows it: a blank on the block's colour.
const std::string SOLID = " ";

struct TermCase {
  const char* name;
  const char* term;
  std::vector<std::string> env;
};

void PrintTo(const TermCase& c, std::ostream* out) {
  *out << c.name;
}

enum class Style { Mono, Ansi8, Ansi16, Rgb };

// The colours the program should use on this terminal, from its terminfo entry.
Style ExpectedStyle(const TermCase& c, int colours) {
  for (const auto& e : c.env) {
    if (e == "COLORTERM=truecolor" && colours >= 8) return Style::Rgb;
  }
  if (colours < 8) return Style::Mono;
  if (std::string(c.term).starts_with("linux") || colours < 16) return Style::Ansi8;
  return Style::Ansi16;
}

// One terminfo string capability of `term`, or nothing when the entry lacks it.
std::optional<std::string> Capability(const std::string& term, const std::string& cap) {
  CommandResult r = RunCommand({"tput", "-T", term, cap});
  if (r.status != 0 || r.output.empty()) return std::nullopt;
  return r.output;
}

class Terminal : public E2eTest, public testing::WithParamInterface<TermCase> {};

void ExpectColourTitle(const PaneScreen& s, Style style) {
  SCOPED_TRACE(s.Dump());
  EXPECT_EQ(s.At(1, 1).glyph, SOLID);
  EXPECT_EQ(ShownAsPc(s.At(1, 1)), (PcColours{4, 4}));
  EXPECT_EQ(ShownAsPc(s.At(1, 7)), (PcColours{14, 4}));
  EXPECT_EQ(ShownAsPc(s.At(2, 1)), (PcColours{0, 1}));
  EXPECT_EQ(ShownAsPc(s.At(6, 23)), (PcColours{0, 0}));
  EXPECT_EQ(ShownAsPc(s.At(7, 25)), (PcColours{4, 4}));
  EXPECT_EQ(ShownAsPc(s.At(12, 27)), (PcColours{14, 4}));
  EXPECT_EQ(s.TextAt(12, 26, 24), " 1. search callers file ");
  // How the yellow reached the terminal tells the colour style.
  const PaneCell& yellow = s.At(1, 7);
  switch (style) {
    case Style::Ansi8:
      EXPECT_EQ(yellow.fg, (Colour{Colour::Kind::Indexed, 3}));
      EXPECT_TRUE(yellow.bold);
      break;
    case Style::Ansi16:
      EXPECT_EQ(yellow.fg, (Colour{Colour::Kind::Indexed, 11}));
      EXPECT_FALSE(yellow.bold);
      break;
    case Style::Rgb:
      EXPECT_EQ(yellow.fg, (Colour{Colour::Kind::Rgb, 0xFFFF55}));
      break;
    case Style::Mono:
      break;
  }
}

void ExpectMonoTitle(const PaneScreen& s) {
  SCOPED_TRACE(s.Dump());
  EXPECT_EQ(s.TextAt(1, 1, 25), "Quillermantascope Ver 1.6");
  EXPECT_EQ(s.TextAt(12, 26, 32), "\xe2\x94\x82 1. search callers file       \xe2\x94\x82");
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const PaneCell& cell = s.At(row, col);
      ASSERT_TRUE(cell.fg == Colour{} && cell.bg == Colour{} && !cell.bold && !cell.reverse)
          << "a colour at row " << row << ", column " << col;
    }
  }
}

TEST_P(Terminal, TitleMenuBrowserAndExit) {
  const TermCase& c = GetParam();
  if (RunCommand({"infocmp", c.term}).status != 0) {
    GTEST_SKIP() << "no terminfo entry for " << c.term << " (ncurses-term has it)";
  }
  int colours = std::atoi(RunCommand({"tput", "-T", c.term, "colors"}).output.c_str());
  Style style = ExpectedStyle(c, colours);

  WriteCallers(Records(100));
  TmuxSession& s = Start(WithTerm(c.term, c.env));
  ASSERT_TRUE(WaitForTitle(s));
  PaneScreen title = s.Settled();
  if (style == Style::Mono) {
    ExpectMonoTitle(title);
  } else {
    ExpectColourTitle(title, style);
  }

  // At the menu an arrow beeps and changes nothing.
  s.SendKeys({"Down"});
  ASSERT_TRUE(s.WaitForBells(1));
  EXPECT_TRUE(s.Settled().RowsEqual(title, 1, 24));

  s.SendKeys({"2"});
  ASSERT_TRUE(s.WaitForRow(14, "   Press any key to start.."));
  s.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForPage(s, 100));

  struct Step {
    const char* key;  // tmux key name
    const char* cap;  // the terminfo capability of the same key
    int top;          // the record on row 1 afterwards
  };
  const Step steps[] = {
      {"PageDown", "knp", 77}, {"Up", "kcuu1", 78}, {"Down", "kcud1", 77},
      {"PageUp", "kpp", 100},  {"End", "kend", 23}, {"Home", "khome", 100},
  };
  // The keys as tmux sends them ...
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    s.SendKeys({step.key});
    ASSERT_TRUE(WaitForPage(s, step.top));
  }
  // ... and as the terminfo entry says this kind of terminal sends them (in its keypad
  // mode); a key the entry lacks goes in by name, so the page arithmetic stays the same.
  for (const Step& step : steps) {
    auto bytes = Capability(c.term, step.cap);
    SCOPED_TRACE(std::string(step.cap) + " = " + testing::PrintToString(bytes.value_or("-")));
    if (bytes) {
      s.SendBytes(*bytes);
    } else {
      s.SendKeys({step.key});
    }
    ASSERT_TRUE(WaitForPage(s, step.top));
  }

  s.SendKeys({"Escape"});
  ASSERT_TRUE(WaitForTitle(s));
  QuitWith(s, "q");
}

INSTANTIATE_TEST_SUITE_P(
    E2e, Terminal,
    testing::Values(TermCase{"Xterm", "xterm", {}}, TermCase{"Xterm256", "xterm-256color", {}},
                    TermCase{"Xterm256TrueColour", "xterm-256color", {"COLORTERM=truecolor"}},
                    TermCase{"Screen256", "screen-256color", {}},
                    TermCase{"Tmux256", "tmux-256color", {}}, TermCase{"Linux", "linux", {}},
                    TermCase{"Rxvt256", "rxvt-unicode-256color", {}},
                    TermCase{"Vt100", "vt100", {}}),
    [](const testing::TestParamInfo<TermCase>& info) { return std::string(info.param.name); });

using TerminalType = E2eTest;

TEST_F(TerminalType, UnknownTypeIsTakenAsAnAnsiTerminal) {
  ASSERT_NE(RunCommand({"infocmp", "qs-no-such-terminal"}).status, 0);
  WriteCallers(Records(100));
  TmuxSession& s = Start(WithTerm("qs-no-such-terminal"));
  ASSERT_TRUE(WaitForTitle(s));
  ExpectColourTitle(s.Settled(), Style::Ansi8);
  s.SendKeys({"2"});
  ASSERT_TRUE(s.WaitForRow(14, "   Press any key to start.."));
  s.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForPage(s, 100));
  s.SendKeys({"End"});
  ASSERT_TRUE(WaitForPage(s, 23));
  s.SendKeys({"q"});
  ASSERT_TRUE(WaitForTitle(s));
  QuitWith(s, "q");
}

TEST_F(TerminalType, DumbTerminalIsRefusedWithOneLine) {
  WriteCallers(Records(100));
  PaneOptions options = WithTerm("dumb");
  options.cols = 160;  // room for the whole line on one row
  TmuxSession& s = Start(options);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.ExitStatus(), 1);
  PaneScreen screen = s.Settled();
  SCOPED_TRACE(screen.Dump());
  EXPECT_EQ(screen.RowTrimmed(1), "[start]");
  EXPECT_EQ(screen.RowTrimmed(2).rfind("quillermantascope: ", 0), 0u);
  EXPECT_NE(screen.RowTrimmed(2).find("TERM=dumb"), std::string::npos);
  EXPECT_EQ(screen.RowTrimmed(3), "[exit 1]");
  EXPECT_TRUE(s.TerminalGivenBack());
}

}  // namespace
}  // namespace qs::e2e
