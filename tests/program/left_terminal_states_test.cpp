// States another program left the terminal in: insert mode, a scroll region with origin
// mode, left and right margins, the line-drawing set in G0 or shifted in from G1. The real
// program, started in each, must show its screens as in a fresh terminal and give back the
// modes the terminal reported (those it did not report as a fresh terminal has them).
// And synchronized output: each frame one update where the terminal reports the mode,
// never where it does not, and the mode reset at the end even when it was found set.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "callers/callers_file.h"
#include "shell/program.h"
#include "support/harness.h"
#include "support/pty_process.h"
#include "support/screen_watch.h"
#include "support/virtual_terminal.h"

namespace qs {
namespace {

using test::PtyProcess;
using test::ScreenWatch;
using test::VirtualTerminal;

// The title, the first browse page, back to the title, and out.
const std::vector<std::string> KEYS = {"2", " ", "q", "q"};

// The screens the in-process program shows as each key is typed.
std::vector<Screen> ScreensAtKeys() {
  test::FakeConsole fc;
  for (const std::string& k : KEYS) fc.keys.Key(k);
  fc.RecordScreensAtKeys();
  EXPECT_EQ(RunProgram(fc.console), 0);
  return fc.screens_at_keys;
}

std::string Faults(const VirtualTerminal& vt) {
  std::string all;
  for (const std::string& f : vt.faults()) all += f + "\n";
  return all;
}

// The real program in a pseudo-terminal watched by a model terminal, which answers the
// program's questions when told to (the test types its replies as they come).
struct Conversation {
  explicit Conversation(test::PtyOptions options = {}) : process(std::move(options)) {}
  PtyProcess process;  // answers nothing itself unless its options say so
  ScreenWatch watch{process};

  VirtualTerminal& terminal() { return watch.terminal(); }

  void Reply() {
    watch.Sync();
    if (std::string replies = terminal().TakeReplies(); !replies.empty()) process.Type(replies);
  }
  bool WaitUntil(const std::function<bool()>& done) {
    return watch.WaitUntil([&](const VirtualTerminal&) {
      Reply();
      return done();
    });
  }
  // Types each key once the screen before it shows, then waits for the end, answering
  // meanwhile. The program's exit status.
  std::optional<test::ProcessEnd> Run(const std::vector<Screen>& expected) {
    for (size_t i = 0; i < KEYS.size(); ++i) {
      const bool shown = WaitUntil([&] { return watch.Diff(expected[i]).empty(); });
      EXPECT_TRUE(shown) << "before key " << i << ":\n" << watch.Diff(expected[i]);
      if (!shown) return std::nullopt;
      process.Type(KEYS[i]);
    }
    const auto deadline = std::chrono::steady_clock::now() + test::WAIT;
    while (!process.WaitEnded(std::chrono::milliseconds(5)) &&
           std::chrono::steady_clock::now() < deadline) {
      Reply();
    }
    std::optional<test::ProcessEnd> end = process.Reap();
    watch.Sync();
    return end;
  }
};

// Insert mode, origin mode and the margins mode of the model terminal.
struct Modes {
  bool insert, origin, margins;
  friend bool operator==(const Modes&, const Modes&) = default;
};
Modes ModesOf(const VirtualTerminal& vt) {
  return {vt.insert_mode(), vt.origin_mode(), vt.margins_mode()};
}

TEST(LeftTerminalStates, ScreensAsInAFreshTerminalAndTheModesGivenBack) {
  struct Case {
    const char* what;
    std::string left;    // what the other program wrote
    bool reports_modes;  // the terminal answers mode questions
  };
  const Case cases[] = {
      {"insert mode", "\x1b[4h", true},
      {"a scroll region in origin mode", "\x1b[5;20r\x1b[?6h", true},
      {"left and right margins", "\x1b[?69h\x1b[10;70s", true},
      {"the line-drawing set in G0", "\x1b(0", true},
      {"the line-drawing set in G1, shifted in", "\x1b)0\x0e", true},
      {"all of them, on a terminal that reports no mode",
       "\x1b[4h\x1b[5;20r\x1b[?6h\x1b[?69h\x1b[10;70s\x1b(0\x1b)0\x0e", false},
  };
  test::TempDir dir;
  dir.Write(CALLERS_NAME, test::Records(60));
  const std::vector<Screen> expected = ScreensAtKeys();
  ASSERT_EQ(expected.size(), KEYS.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Conversation talk;
    ASSERT_TRUE(talk.process.started()) << talk.process.start_error();
    talk.terminal().FeedOther(c.left);
    talk.terminal().Answer(c.reports_modes, false);
    const Modes before = ModesOf(talk.terminal());

    std::optional<test::ProcessEnd> end = talk.Run(expected);
    if (!end) {
      ADD_FAILURE() << "still running after its last key";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
    const VirtualTerminal& vt = talk.terminal();
    EXPECT_EQ(vt.fault_count(), 0u) << Faults(vt);
    const Modes fresh{false, false, false};
    EXPECT_EQ(ModesOf(vt), c.reports_modes ? before : fresh);
    EXPECT_TRUE(vt.whole_screen()) << "the scroll region and the margins as a fresh terminal's";
    EXPECT_FALSE(vt.line_drawing()) << "ASCII shown again";
    EXPECT_FALSE(vt.alternate_screen());
    EXPECT_TRUE(vt.cursor_visible());
    EXPECT_TRUE(vt.autowrap());
  }
}

TEST(LeftTerminalStates, FramesAreSynchronizedOnlyWhereTheTerminalReportsIt) {
  test::TempDir dir;
  dir.Write(CALLERS_NAME, test::Records(60));
  const std::vector<Screen> expected = ScreensAtKeys();
  struct Case {
    const char* what;
    bool reports;
    bool by_harness;        // the pseudo-terminal's own answers, not the model terminal's
    std::string left = {};  // what another program left the model terminal in
  };
  const Case cases[] = {
      {"2026 reported", true, false},
      {"2026 not reported", false, false},
      {"2026 reported by the pseudo-terminal's answers", true, true},
      {"2026 reported set: another program ended inside an update", true, false, "\x1b[?2026h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::PtyOptions options;
    if (c.by_harness) {
      options.answer_after = std::chrono::milliseconds(0);
      options.synchronized_output = true;
    }
    Conversation talk(options);
    ASSERT_TRUE(talk.process.started()) << talk.process.start_error();
    talk.terminal().FeedOther(c.left);
    if (!c.by_harness) talk.terminal().Answer(true, c.reports);
    std::optional<test::ProcessEnd> end = talk.Run(expected);
    ASSERT_TRUE(end) << "still running after its last key";
    EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
    const VirtualTerminal& vt = talk.terminal();
    EXPECT_EQ(vt.fault_count(), 0u) << Faults(vt);
    EXPECT_FALSE(vt.synchronizing()) << "left inside an update: the terminal shows nothing more";
    if (c.reports) {
      EXPECT_GE(vt.synchronized_updates(), static_cast<int>(KEYS.size()));
      EXPECT_EQ(vt.drawn_outside_updates(), 0) << "every frame inside an update";
    } else {
      EXPECT_EQ(vt.synchronized_updates(), 0);
      EXPECT_EQ(talk.process.output().find("2026h"), std::string::npos);
    }
  }
}

// The model terminal garbles what follows each state as a terminal does, so the tests
// above fail when the program leaves a state as it found it.
TEST(LeftTerminalStates, TheModelTerminalGarblesAfterEachState) {
  struct Case {
    const char* what;
    std::string left, written;
    int row;
    std::string shown;
  };
  const Case cases[] = {
      {"insert mode", "\x1b[4h", "\x1b[1;1Hab\x1b[1;1Hc", 1, "cab"},
      {"origin mode in a scroll region", "\x1b[5;20r\x1b[?6h", "\x1b[Hx\x1b[25;1Hy", 5, "x"},
      {"origin mode in a scroll region", "\x1b[5;20r\x1b[?6h", "\x1b[Hx\x1b[25;1Hy", 20, "y"},
      {"right margin, autowrap on", "\x1b[?69h\x1b[10;70s", "\x1b[1;68Habcd", 2,
       std::string(9, ' ') + "d"},
      {"line drawing in G0", "\x1b(0", "\x1b[Hlqk", 1, "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90"},
      {"line drawing in G1", "\x1b)0\x0e", "\x1b[Hx", 1, "\xe2\x94\x82"},
      {"undone by the program's set-up", "\x1b[4h\x1b[5;20r\x1b[?6h\x1b[?69h\x1b[10;70s\x1b)0\x0e",
       "\x1b[4l\x1b[?6l\x1b[?69l\x1b[r\x1b(B\x0f\x1b[Hab\x1b[Hc\x1b[1;79Hxy", 1,
       "cb" + std::string(76, ' ') + "xy"},
  };
  for (const Case& c : cases) {
    VirtualTerminal vt;
    vt.FeedOther(c.left);
    vt.Feed(c.written);
    EXPECT_EQ(vt.RowTrimmed(c.row), c.shown) << c.what;
    EXPECT_EQ(vt.fault_count(), 0u) << c.what << ": " << Faults(vt);
  }
  // The sequences that set those states are not the program's.
  for (std::string bytes : {"\x1b[5;20r", "\x1b[?69h\x1b[10;70s", "\x1b)0", "\x0e"}) {
    VirtualTerminal vt;
    vt.Feed(bytes);
    EXPECT_GT(vt.fault_count(), 0u) << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace qs
