// Terminal sizes other than 80x25: the notice on a terminal too small, the screen at the
// top left of a larger one, a 1x1 terminal, and resizing in a loop.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "e2e/e2e_test.h"

namespace qs::e2e {
namespace {

// A full block (code 219) as a colour terminal shows it: a blank on the block's colour.
const std::string SOLID = " ";

PaneOptions OfSize(int cols, int rows) {
  PaneOptions options;
  options.cols = cols;
  options.rows = rows;
  return options;
}

std::string Notice(int cols, int rows) {
  return "Quillermantascope needs a terminal of at least 80x25 (this one is " +
         std::to_string(cols) + "x" + std::to_string(rows) +
         "). Enlarge it, or press q or Ctrl-C to quit.";
}

class TooSmall : public E2eTest, public testing::WithParamInterface<std::pair<int, int>> {};

// The notice's words, its rows joined (it wraps to the terminal's width).
std::string NoticeShown(const PaneScreen& s) {
  std::string text;
  for (int row = 1; row <= s.rows() && !s.RowTrimmed(row).empty(); ++row) {
    text += (text.empty() ? "" : " ") + s.RowTrimmed(row);
  }
  return text;
}

TEST_P(TooSmall, ShowsTheNoticeUntilEnlarged) {
  auto [cols, rows] = GetParam();
  GenerateCallers(200);
  TmuxSession& s = Start(OfSize(cols, rows));
  ASSERT_TRUE(s.WaitFor("the notice", [&, cols = cols, rows = rows](const PaneScreen& screen) {
    return NoticeShown(screen) == Notice(cols, rows);
  }));
  PaneScreen notice = s.Settled();
  int used = 0;
  while (used < rows && !notice.RowTrimmed(used + 1).empty()) ++used;
  for (int row = used + 1; row <= rows; ++row) EXPECT_EQ(notice.RowTrimmed(row), "") << row;
  for (int row = 1; row <= used; ++row) EXPECT_LE(notice.RowTrimmed(row).size(), size_t(cols));
  EXPECT_FALSE(s.State().cursor_visible);
  // A key typed while the notice hides the screen is dropped: this x, which quits from
  // the menu, does not. The x goes in before another too-small size; once the notice for
  // that size is drawn and the x read, the program has seen the x while too small.
  s.SendKeys({"x"});
  s.Resize(cols - 1, rows);
  ASSERT_TRUE(s.WaitFor("the notice for one column less",
                        [&, cols = cols, rows = rows](const PaneScreen& screen) {
                          return NoticeShown(screen) == Notice(cols - 1, rows);
                        }));
  ASSERT_TRUE(s.WaitUntil("the x read", [&] { return s.UnreadInput() == 0; }));

  s.Resize(80, 25);
  ASSERT_TRUE(WaitForTitle(s));
  PaneScreen title = s.Settled();
  EXPECT_EQ(title.TextAt(1, 1, 6), SOLID + SOLID + SOLID + SOLID + SOLID + SOLID);
  EXPECT_EQ(ShownAsPc(title.At(1, 7)), (PcColours{14, 4}));
  EXPECT_FALSE(s.ExitStatus());
  QuitWith(s, "q");
}

INSTANTIATE_TEST_SUITE_P(E2e, TooSmall,
                         testing::Values(std::pair{79, 25}, std::pair{80, 24}, std::pair{40, 10}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

// Started at 80x24 (many terminals' own default size), the user can leave from the notice
// with the keys it names, or Esc: the usual end, status 0, the terminal given back.
class QuitFromTheNotice : public E2eTest, public testing::WithParamInterface<const char*> {};

TEST_P(QuitFromTheNotice, EndsWithStatusZeroAndTheTerminalGivenBack) {
  GenerateCallers(200);
  TmuxSession& s = Start(OfSize(80, 24));
  ASSERT_TRUE(s.WaitFor("the notice", [](const PaneScreen& screen) {
    return NoticeShown(screen) == Notice(80, 24);
  }));
  QuitWith(s, GetParam());
}

INSTANTIATE_TEST_SUITE_P(E2e, QuitFromTheNotice, testing::Values("q", "Q", "C-c", "Escape"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name == "C-c" ? std::string("CtrlC") : name;
                         });

// In a session of its own (setsid) the program has no controlling terminal, so no
// SIGWINCH comes with a resize: it reads the size again by itself, and its screen follows.
using NoControllingTerminal = E2eTest;

TEST_F(NoControllingTerminal, ResizesAreShownAllTheSame) {
  GenerateCallers(200);
  TmuxSession& s = StartShell();
  ASSERT_TRUE(s.WaitForRow(1, "$"));
  s.ShellLine("stty -g > " + s.Script("before") + "; setsid -w " + s.Script("run-program") + "; " +
              s.Script("after-program") + " $?");
  ASSERT_TRUE(WaitForTitle(s));
  s.Resize(80, 24);
  ASSERT_TRUE(s.WaitFor("the notice", [](const PaneScreen& screen) {
    return NoticeShown(screen) == Notice(80, 24);
  }));
  s.Resize(80, 25);
  ASSERT_TRUE(WaitForTitle(s));
  QuitWith(s, "q");
}

using Size = E2eTest;

// The screen at the top left, everything right of column 80 and below row 25 blank in
// the terminal's own colours.
void ExpectScreenAtTopLeft(const PaneScreen& s) {
  SCOPED_TRACE(s.Dump());
  EXPECT_EQ(s.At(1, 1).glyph, SOLID);
  EXPECT_EQ(ShownAsPc(s.At(1, 1)), (PcColours{4, 4}));
  EXPECT_EQ(s.At(25, 80).glyph, SOLID);
  EXPECT_EQ(ShownAsPc(s.At(25, 80)), (PcColours{4, 4}));
  EXPECT_EQ(s.TextAt(15, 26, 24), " Esc =  quit            ");
  EXPECT_EQ(ShownAsPc(s.At(24, 80)), (PcColours{0, 1}));  // the blue reaches column 80
  int marked = 0;
  for (int row = 1; row <= s.rows(); ++row) {
    for (int col = (row <= 25 ? 81 : 1); col <= s.cols(); ++col) {
      const PaneCell& cell = s.At(row, col);
      if (cell.glyph != " " || !(cell.bg == Colour{}) || cell.reverse) ++marked;
    }
  }
  EXPECT_EQ(marked, 0) << "cells outside the 80x25 screen are not blank";
}

TEST_F(Size, LargerTerminalShowsTheScreenAtTheTopLeft) {
  GenerateCallers(200);
  TmuxSession& s = Start(OfSize(200, 60));
  ASSERT_TRUE(WaitForTitle(s));
  ExpectScreenAtTopLeft(s.Settled());

  s.Resize(120, 40);  // any resize redraws the whole screen
  ASSERT_TRUE(s.WaitFor("the pane to be 120x40",
                        [](const PaneScreen& p) { return p.cols() == 120 && p.rows() == 40; }));
  ASSERT_TRUE(WaitForTitle(s));
  ExpectScreenAtTopLeft(s.Settled());
  QuitWith(s, "q");
}

TEST_F(Size, OneByOneTerminalDoesNotStopTheProgram) {
  GenerateCallers(200);
  TmuxSession& s = Start();
  ASSERT_TRUE(WaitForTitle(s));
  s.Resize(1, 1);
  ASSERT_TRUE(s.WaitForRow(1, "Q"));  // as much of the notice as fits
  s.Resize(80, 25);
  ASSERT_TRUE(WaitForTitle(s));
  QuitWith(s, "q");
}

TEST_F(Size, StartedOnAOneByOneTerminal) {
  GenerateCallers(200);
  TmuxSession& s = Start(OfSize(1, 1));
  ASSERT_TRUE(s.WaitForRow(1, "Q"));
  s.Resize(80, 25);
  ASSERT_TRUE(WaitForTitle(s));
  s.SendKeys({"q"});
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.ExitStatus(), 0);
  // tmux 3.3 loses the main screen of an alternate screen entered at 1x1 once the pane is
  // enlarged (the alternate screen's text stays on the main screen, the cursor where the
  // program's last frame left it), whatever the program sends; so only the modes are
  // checked here. The program's bytes at exit are the same as at any other size.
  EXPECT_TRUE(s.ModesGivenBack());
}

TEST_F(Size, ResizingInALoopLeavesItResponsive) {
  WriteCallers(Records(100));
  TmuxSession& s = Start();
  ASSERT_TRUE(WaitForTitle(s));
  s.SendKeys({"2"});
  ASSERT_TRUE(s.WaitForRow(14, "   Press any key to start.."));
  s.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForPage(s, 100));

  const std::pair<int, int> sizes[] = {{79, 25}, {200, 60}, {1, 1},  {80, 24},
                                       {81, 26}, {2, 40},   {80, 25}};
  for (int i = 0; i < 30; ++i) {
    auto [cols, rows] = sizes[i % std::size(sizes)];
    s.Resize(cols, rows);
  }
  s.Resize(80, 25);
  ASSERT_TRUE(WaitForPage(s, 100));  // the same page, redrawn
  EXPECT_FALSE(s.ExitStatus());
  s.SendKeys({"PageDown"});
  ASSERT_TRUE(WaitForPage(s, 77));
  s.SendKeys({"Escape"});
  ASSERT_TRUE(WaitForTitle(s));
  QuitWith(s, "q");
}

}  // namespace
}  // namespace qs::e2e
