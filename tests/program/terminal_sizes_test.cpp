// Odd window sizes for the real program, set on its pseudo-terminal (TIOCSWINSZ, which
// sends SIGWINCH): a window too small for 80x25 gets the size notice, cut to its width and
// never written past it; a large one gets the screen at its top left and nothing else;
// hundreds of resizes in a burst leave a program that redraws and answers a key.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "callers/callers_file.h"
#include "shell/program.h"
#include "support/harness.h"
#include "support/pty_process.h"
#include "support/screen_texts.h"
#include "support/screen_watch.h"

namespace qs {
namespace {

using test::MENU_STATUS;

using namespace std::chrono_literals;
using test::PtyProcess;
using test::Records;
using test::TempDir;

struct Size {
  int cols, rows;
};

bool TooSmall(Size s) {
  return s.cols < 80 || s.rows < 25;
}

// The notice a window of this size shows, its words wrapped to the width.
std::string Notice(Size s) {
  return "Quillermantascope needs a terminal of at least 80x25 (this one is " +
         std::to_string(s.cols) + "x" + std::to_string(s.rows) +
         "). Enlarge it, or press q or Ctrl-C to quit.";
}

// The rows of the model terminal joined by blanks, each trimmed.
std::string ShownText(const test::VirtualTerminal& vt, int rows) {
  std::string all;
  for (int row = 1; row <= rows; ++row) {
    std::string text = vt.RowTrimmed(row);
    if (text.empty()) continue;
    all += (all.empty() ? "" : " ") + text;
  }
  return all;
}

// The title screen and menu as the in-process program shows them.
Screen TitleScreen() {
  test::FakeConsole fc;
  const auto& at_keys = fc.RecordScreensAtKeys();
  fc.keys.Key("q");
  RunProgram(fc.console);
  return at_keys.at(0);
}

std::string Faults(const test::VirtualTerminal& vt) {
  std::string all;
  for (const std::string& f : vt.faults()) all += f + "\n";
  return all;
}

void ExpectEndsOnQ(PtyProcess& p) {
  p.Type("q");
  std::optional<test::ProcessEnd> end = p.Reap();
  ASSERT_TRUE(end) << "q did not end the program";
  EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
}

class OddSize : public ::testing::TestWithParam<Size> {};

TEST_P(OddSize, NeverPastTheEdgeAndKeysWorkOnceItFits) {
  const Size size = GetParam();
  TempDir dir;
  dir.Write(CALLERS_NAME, Records(50));
  test::PtyOptions options;
  options.cols = size.cols;
  options.rows = size.rows;
  PtyProcess p(options);
  ASSERT_TRUE(p.started()) << p.start_error();
  test::ScreenWatch watch(p, size.cols, size.rows);

  if (TooSmall(size)) {
    // The notice's words, as many as fit (in a tiny window the first word is cut).
    ASSERT_TRUE(watch.WaitUntil([&](const auto& vt) {
      std::string shown = ShownText(vt, size.rows);
      return !shown.empty() && Notice(size).starts_with(shown) &&
             (size.cols < 40 || shown == Notice(size));
    })) << watch.Dump();
    EXPECT_EQ(p.output().find("search callers file"), std::string::npos)
        << "the screen was drawn in a window too small for it";
    // A key typed behind the notice is dropped: 4 would beep at the menu.
    const size_t mark = p.output().size();
    p.Type("4");
    p.Settle();
    EXPECT_EQ(p.output().find('\a', mark), std::string::npos) << "a hidden key acted";
    // Enlarged, the menu comes back whole.
    p.Resize(80, 25);
    watch.terminal().Resize(80, 25);
    ASSERT_TRUE(p.WaitFor("search callers file", mark)) << "no redraw when enlarged";
  } else {
    const Screen title = TitleScreen();
    ASSERT_TRUE(watch.WaitForScreen(title)) << watch.Diff(title);
    p.Settle();
    watch.Sync();
    const test::VirtualTerminal& vt = watch.terminal();
    for (int row = 1; row <= size.rows; ++row) {
      std::string beyond = row <= 25 ? vt.Cells(row, 81) : vt.Cells(row);
      EXPECT_EQ(beyond.find_first_not_of(' '), std::string::npos) << "row " << row;
    }
  }
  EXPECT_EQ(watch.terminal().fault_count(), 0u) << Faults(watch.terminal());
  ExpectEndsOnQ(p);
}

INSTANTIATE_TEST_SUITE_P(Terminal, OddSize,
                         ::testing::Values(Size{1, 1}, Size{2, 1}, Size{79, 25}, Size{80, 24},
                                           Size{40, 10}, Size{80, 25}, Size{81, 26}, Size{200, 60}),
                         [](const auto& info) {
                           return std::to_string(info.param.cols) + "x" +
                                  std::to_string(info.param.rows);
                         });

// A terminal that tells no size (TIOCGWINSZ gives 0x0, as a serial line does) is taken at
// its type's size: a VT100 has 24 lines, too few, so the notice shows and q still quits.
// Where the type tells no size either, the screen is drawn.
TEST(UntoldSize, TheTerminalTypesSizeCounts) {
  struct Case {
    const char* term;
    bool notice;
  };
  const Case cases[] = {{"vt100", true}, {"cons25", false}, {"linux", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    TempDir dir;
    dir.Write(CALLERS_NAME, Records(50));
    test::PtyOptions options;
    options.cols = 0;
    options.rows = 0;
    options.term = c.term;
    PtyProcess p(options);
    ASSERT_TRUE(p.started()) << p.start_error();
    if (c.notice) {
      test::ScreenWatch watch(p, 80, 24);
      ASSERT_TRUE(watch.WaitUntil([&](const auto& vt) {
        return ShownText(vt, 24) == Notice({80, 24});
      })) << watch.Dump();
      EXPECT_EQ(p.output().find(MENU_STATUS), std::string::npos) << "the screen was drawn";
    } else {
      ASSERT_TRUE(p.WaitFor(MENU_STATUS)) << "no menu";
    }
    ExpectEndsOnQ(p);
  }
}

// Hundreds of resizes as fast as they can be made, at the menu and while browsing; then
// back at 80x25 the program redraws the screen whole and answers a key.
TEST(ResizeBurst, ThenTheScreenComesBackAndKeysStillWork) {
  const std::vector<Size> sizes = {{1, 1},   {79, 25}, {80, 24}, {200, 60},  {0, 0},
                                   {80, 25}, {10, 3},  {81, 26}, {300, 100}, {80, 1}};
  for (bool browsing : {false, true}) {
    SCOPED_TRACE(browsing ? "browsing" : "at the menu");
    TempDir dir;
    dir.Write(CALLERS_NAME, Records(500));
    Screen expected;
    {
      test::FakeConsole fc;
      const auto& at_keys = fc.RecordScreensAtKeys();
      fc.keys.Key("2").Key(" ").Key("q").Key("q");
      RunProgram(fc.console);
      expected = browsing ? at_keys.at(2) : at_keys.at(0);
    }
    PtyProcess p;
    ASSERT_TRUE(p.started()) << p.start_error();
    ASSERT_TRUE(p.WaitFor(MENU_STATUS));
    if (browsing) {
      p.Type("2");
      ASSERT_TRUE(p.WaitFor("Press any key to start.."));
      p.Type(" ");
      ASSERT_TRUE(p.WaitFor("RECORD 478"));
    }
    for (int i = 0; i < 600; ++i) {
      const Size s = sizes[static_cast<size_t>(i) % sizes.size()];
      p.Resize(s.cols, s.rows);
      p.Drain();
    }
    p.Resize(80, 25);
    p.Settle(200ms);

    // One more SIGWINCH at 80x25: everything after it is a whole frame for 80x25.
    const size_t mark = p.output().size();
    p.Signal(SIGWINCH);
    ASSERT_TRUE(p.WaitFor("\x1b[2J", mark)) << "no redraw";
    p.Settle();
    test::VirtualTerminal vt;
    vt.Feed(std::string_view(p.output()).substr(mark));
    EXPECT_EQ(vt.fault_count(), 0u) << Faults(vt);
    for (int row = 1; row <= 24; ++row) {
      EXPECT_EQ(vt.Cells(row, 1, 80), test::GlyphRow(expected, row)) << "row " << row;
    }
    if (browsing) p.Type("q");
    ExpectEndsOnQ(p);
  }
}

}  // namespace
}  // namespace qs
