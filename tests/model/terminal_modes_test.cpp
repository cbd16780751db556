// Mode negotiation on its own: what is asked, set, given back and put around each frame,
// by what the terminal told of each mode.

#include "model/terminal_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/answer_sequences.h"
#include "model/escape_vocabulary.h"

namespace qs {
namespace {

constexpr auto SET = ModeState::Set;
constexpr auto RESET = ModeState::Reset;
constexpr auto UNKNOWN = ModeState::Unknown;

TerminalAnswer Private(int mode, ModeState state) {
  return {TerminalAnswer::Kind::Mode, mode, state, false};
}
TerminalAnswer Ansi(int mode, ModeState state) {
  return {TerminalAnswer::Kind::Mode, mode, state, true};
}

// What the program sets up after the modes, whatever they were: the whole screen as the
// scroll region, ASCII in G0 and shifted in.
const std::string NEUTRAL = "\x1b[r\x1b(B\x0f";

// The answers a shell's terminal gives: the main screen, autowrap on, the cursor shown,
// insert, origin and margin modes off; synchronized output as `sync` says.
std::vector<TerminalAnswer> ShellTerminal(ModeState sync = UNKNOWN) {
  return {Private(1049, RESET), Private(7, SET),    Private(25, SET),   Ansi(4, RESET),
          Private(6, RESET),    Private(69, RESET), Private(2026, sync)};
}

// An ANSI terminal in a UTF-8 locale (no line-drawing set to switch off), told `answers`.
struct Negotiated {
  EscapeVocabulary vocabulary = AnsiVocabulary();
  TerminalModes modes{vocabulary};
  explicit Negotiated(const std::vector<TerminalAnswer>& answers) {
    vocabulary.line_drawing_on.clear();
    vocabulary.line_drawing_off.clear();
    for (const TerminalAnswer& a : answers) modes.Take(a);
  }
};

TEST(TerminalModes, QuestionsAskEveryModeItMayChangeThenTheStatus) {
  Negotiated n({});
  EXPECT_EQ(n.modes.Questions(),
            "\x1b[?1049$p\x1b[?7$p\x1b[?25$p\x1b[4$p\x1b[?6$p\x1b[?69$p\x1b[?2026$p\x1b[5n");
}

TEST(TerminalModes, ChangedOnlyWhereTheyMustBeAndPutBackAsFound) {
  struct Case {
    const char* what;
    std::vector<TerminalAnswer> answers;
    std::string set_up, restore;
  };
  std::vector<TerminalAnswer> insert_origin_margins = ShellTerminal();
  insert_origin_margins[3] = Ansi(4, SET);
  insert_origin_margins[4] = Private(6, SET);
  insert_origin_margins[5] = Private(69, SET);
  const Case cases[] = {
      {"nothing told: the needed modes, put back as a fresh terminal has them",
       {},
       "\x1b[?1049h\x1b[?25l\x1b[4l\x1b[?6l\x1b[?69l" + NEUTRAL,
       "\x1b[0m\x1b[?69l\x1b[?6l\x1b[4l\x1b[?25h\x1b[?1049l"},
      {"all told, as a shell's terminal usually is", ShellTerminal(),
       "\x1b[?1049h\x1b[?7l\x1b[?25l" + NEUTRAL, "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l"},
      {"insert, origin and margin modes left on: off while the program runs, on again after",
       insert_origin_margins, "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[4l\x1b[?6l\x1b[?69l" + NEUTRAL,
       "\x1b[0m\x1b[?69h\x1b[?6h\x1b[4h\x1b[?25h\x1b[?7h\x1b[?1049l"},
      {"autowrap already off, the cursor hidden: both stay so",
       {Private(1049, RESET), Private(7, RESET), Private(25, RESET)},
       "\x1b[?1049h\x1b[?25l\x1b[4l\x1b[?6l\x1b[?69l" + NEUTRAL,
       "\x1b[0m\x1b[?69l\x1b[?6l\x1b[4l\x1b[?25l\x1b[?1049l"},
      {"already on the alternate screen: left on it",
       {Private(1049, SET), Private(7, SET), Private(25, SET), Ansi(4, RESET), Private(6, RESET),
        Private(69, RESET)},
       "\x1b[?7l\x1b[?25l" + NEUTRAL,
       "\x1b[0m\x1b[?25h\x1b[?7h"},
      {"modes the terminal cannot change, or does not know",
       {Private(1049, ModeState::PermanentlyReset), Private(7, ModeState::PermanentlySet),
        Private(25, UNKNOWN), Ansi(4, ModeState::PermanentlyReset),
        Private(6, ModeState::PermanentlyReset), Private(69, UNKNOWN)},
       "\x1b[?25l\x1b[?69l" + NEUTRAL,
       "\x1b[0m\x1b[?69l\x1b[?25h"},
      {"a DEC private mode 4 (smooth scrolling) is not insert mode",
       {Private(1049, RESET), Private(7, SET), Private(25, SET), Private(4, SET), Private(6, RESET),
        Private(69, RESET)},
       "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[4l" + NEUTRAL,
       "\x1b[0m\x1b[4l\x1b[?25h\x1b[?7h\x1b[?1049l"},
  };
  for (const Case& c : cases) {
    Negotiated n(c.answers);
    EXPECT_EQ(n.modes.SetUpText(), c.set_up) << c.what;
    EXPECT_EQ(n.modes.RestoreText(), c.restore) << c.what;
    EXPECT_EQ(n.modes.FrameBegin(), "") << c.what;
    EXPECT_EQ(n.modes.FrameEnd(), "") << c.what;
  }
}

// Synchronized output (2026): each frame between its begin and end only where the
// terminal told it can change the mode. The restore resets it whatever was told: it ends
// an update a cut frame left open, and one another program left open before the start.
TEST(TerminalModes, SynchronizedOutputWrapsFramesOnlyWhereTold) {
  struct Case {
    ModeState told;
    bool wraps;
    std::string restore;
  };
  const std::string shell_restore = "\x1b[?25h\x1b[?7h\x1b[?1049l";
  const Case cases[] = {
      {RESET, true, "\x1b[0m\x1b[?2026l" + shell_restore},
      {SET, true, "\x1b[0m\x1b[?2026l" + shell_restore},
      {UNKNOWN, false, "\x1b[0m" + shell_restore},
      {ModeState::PermanentlyReset, false, "\x1b[0m" + shell_restore},
      {ModeState::PermanentlySet, false, "\x1b[0m" + shell_restore},
  };
  for (const Case& c : cases) {
    Negotiated n(ShellTerminal(c.told));
    const auto state = static_cast<int>(c.told);
    EXPECT_EQ(n.modes.FrameBegin(), c.wraps ? "\x1b[?2026h" : "") << state;
    EXPECT_EQ(n.modes.FrameEnd(), c.wraps ? "\x1b[?2026l" : "") << state;
    EXPECT_EQ(n.modes.SetUpText(), "\x1b[?1049h\x1b[?7l\x1b[?25l" + NEUTRAL) << state;
    EXPECT_EQ(n.modes.RestoreText(), c.restore) << state;
  }
}

TEST(TerminalModes, AnswersAfterTheSetUpChangeNothingUntilTheNextHold) {
  Negotiated n({});
  n.modes.Keep();
  const std::string set_up = n.modes.SetUpText(), restore = n.modes.RestoreText();
  for (const TerminalAnswer& a : ShellTerminal(RESET)) n.modes.Take(a);
  EXPECT_EQ(n.modes.SetUpText(), set_up);
  EXPECT_EQ(n.modes.RestoreText(), restore);
  EXPECT_EQ(n.modes.FrameBegin(), "") << "no update begun that the restore does not end";
  n.modes.Reopen();
  for (const TerminalAnswer& a : ShellTerminal(RESET)) n.modes.Take(a);
  EXPECT_EQ(n.modes.FrameBegin(), "\x1b[?2026h");
}

// A terminal that is not ANSI is asked nothing and gets none of the ANSI sequences.
TEST(TerminalModes, ATerminalThatIsNotAnsiGetsItsEntrysModesOnly) {
  TerminfoStrings entry;
  entry.smcup = "<smcup>";
  entry.rmcup = "<rmcup>";
  const EscapeVocabulary v = VocabularyFrom(entry);
  TerminalModes modes(v);
  for (const TerminalAnswer& a : ShellTerminal(RESET)) modes.Take(a);
  EXPECT_EQ(modes.Questions(), "");
  EXPECT_EQ(modes.SetUpText(), "<smcup>");
  EXPECT_EQ(modes.RestoreText(), "<rmcup>");
  EXPECT_EQ(modes.FrameBegin(), "");
}

}  // namespace
}  // namespace qs
