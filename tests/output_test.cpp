#include "terminal/output.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "model/terminal_answers.h"

namespace qs {
namespace {

using Kind = TerminalAnswer::Kind;

TerminalAnswer Status() {
  return {Kind::Status, 0, ModeState::Unknown};
}
TerminalAnswer Mode(int mode, ModeState state) {
  return {Kind::Mode, mode, state};
}

std::string Show(const std::string& bytes) {
  std::string s;
  for (char c : bytes) s += c == '\x1b' ? std::string("ESC") : std::string(1, c);
  return s;
}

// A reader of terminal answers with all it has taken out and passed on so far.
struct Reading {
  TerminalAnswers reader;
  std::vector<TerminalAnswer> answers;
  std::string keys;
  void Feed(std::string_view bytes) { reader.Feed(bytes, answers, keys); }
};

TEST(TerminalAnswers, TakesTheAnswersOutAndPassesEverythingElseOn) {
  struct Case {
    std::string bytes;
    std::vector<TerminalAnswer> answers;
    std::string keys;
  };
  const Case cases[] = {
      {"\x1b[0n", {Status()}, ""},
      {"\x1b[?1049;1$y\x1b[?7;2$y\x1b[?25;0$y",
       {Mode(1049, ModeState::Set), Mode(7, ModeState::Reset), Mode(25, ModeState::Unknown)},
       ""},
      {"\x1b[?2004;4$y", {Mode(2004, ModeState::PermanentlyReset)}, ""},
      // Keys around and between answers are passed on in order.
      {"a\x1b[A\x1b[?7;1$yq\x1b[0nz", {Mode(7, ModeState::Set), Status()}, "a\x1b[Aq" "z"},
      // An Esc key right before an answer stays a lone ESC.
      {"\x1b\x1b[0n", {Status()}, "\x1b"},
      {"\x1b\x1b\x1b[0n", {Status()}, "\x1b\x1b"},
      // Look-alikes are keys: another status, a report without its '?', a state out of
      // range, a key sequence, a cut answer with a new one begun inside it.
      {"\x1b[3n\x1b[7;1$y\x1b[?7;5$y\x1b[1;2R\x1b[?7;\x1b[0n",
       {Status()},
       "\x1b[3n\x1b[7;1$y\x1b[?7;5$y\x1b[1;2R\x1b[?7;"},
      {"\x1b[?;1$y\x1b[?7$y\x1b[?71y\x1b[0m", {}, "\x1b[?;1$y\x1b[?7$y\x1b[?71y\x1b[0m"},
      {"\x1b[?" + std::string(40, '1') + ";1$y", {}, "\x1b[?" + std::string(40, '1') + ";1$y"},
  };
  for (const Case& c : cases) {
    Reading r;
    r.Feed(c.bytes);
    EXPECT_EQ(r.answers, c.answers) << Show(c.bytes);
    EXPECT_EQ(Show(r.keys), Show(c.keys)) << Show(c.bytes);
  }
}

TEST(TerminalAnswers, AnAnswerSplitAcrossReadsIsStillTaken) {
  Reading r;
  r.Feed("x\x1b[?10");
  EXPECT_EQ(r.keys, "x");
  r.Feed("49;2$");
  r.Feed("y\x1b[0");
  r.Feed("n");
  EXPECT_EQ(r.answers, (std::vector<TerminalAnswer>{Mode(1049, ModeState::Reset), Status()}));
  EXPECT_EQ(r.keys, "x");
}

TEST(TerminalAnswers, ALoneEscAtTheEndOfAReadIsPassedOnAtOnce) {
  for (std::string_view tail : {"\x1b", "\x1b["}) {
    Reading r;
    r.Feed(tail);
    EXPECT_EQ(Show(r.keys), Show(std::string(tail))) << "the Esc key is not held up";
  }
  // A held start that the next read does not continue as an answer is passed on then.
  Reading r;
  r.Feed("\x1b[?1");
  EXPECT_EQ(r.keys, "");
  r.Feed("~");
  EXPECT_EQ(Show(r.keys), Show("\x1b[?1~"));
}

TEST(BytesToFinishCut, AFrameCutInsideASequenceOrCharacterIsFinished) {
  struct Case {
    std::string sent, rest;
    size_t expected;
  };
  const Case cases[] = {
      {"", "\x1b[2J", 0},
      {"ab", "cd", 0},
      {"ab\x1b[1;1Hx", "yz", 0},  // between characters after a finished sequence
      {"ab\x1b", "[12;3Hxy", 6},
      {"ab\x1b[12", ";3Hxy", 3},
      {"\x1b[0;38;2;1", "70;0;0mX", 7},
      {"\x1b[?25", "l", 1},
      {"\xe2\x96", "\x88z", 1},  // a UTF-8 block cut after two of its three bytes
      {"\xe2", "\x96\x88z", 2},
      {"\xe2\x96\x88", "z", 0},
      {"\x1b[0mA\xc3", "\xa9", 1},
      {"\x1b[0", "", 0},  // nothing left to finish it with
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BytesToFinishCut(c.sent, c.rest), c.expected)
        << Show(c.sent) << " | " << Show(c.rest);
  }
}

// What the program sets at start-up and puts back at the end, by what the terminal told.
TEST(TerminalOutput, ModesChangedOnlyWhereTheyMustBeAndPutBackAsFound) {
  struct Case {
    const char* what;
    std::vector<TerminalAnswer> answers;
    std::string set_up, restore;
  };
  const auto set = ModeState::Set, reset = ModeState::Reset;
  const Case cases[] = {
      {"nothing told: only the needed modes, put back as terminals start",
       {},
       "\x1b[?1049h\x1b[?25l",
       "\x1b[0m\x1b[?25h\x1b[?1049l"},
      {"all told, as a shell's terminal usually is",
       {Mode(1049, reset), Mode(7, set), Mode(25, set), Status()},
       "\x1b[?1049h\x1b[?7l\x1b[?25l",
       "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l"},
      {"autowrap already off, the cursor hidden: both stay so",
       {Mode(1049, reset), Mode(7, reset), Mode(25, reset)},
       "\x1b[?1049h\x1b[?25l",
       "\x1b[0m\x1b[?25l\x1b[?1049l"},
      {"already on the alternate screen: left on it",
       {Mode(1049, set), Mode(7, set), Mode(25, set)},
       "\x1b[?7l\x1b[?25l",
       "\x1b[0m\x1b[?25h\x1b[?7h"},
      {"modes the terminal cannot change, or does not know",
       {Mode(1049, ModeState::PermanentlyReset), Mode(7, ModeState::PermanentlySet),
        Mode(25, ModeState::Unknown)},
       "\x1b[?25l",
       "\x1b[0m\x1b[?25h"},
  };
  for (const Case& c : cases) {
    TerminalOutput out(-1, ColourStyle::Ansi16);
    for (const TerminalAnswer& a : c.answers) out.TakeAnswer(a);
    EXPECT_EQ(Show(out.SetUpText()), Show(c.set_up)) << c.what;
    EXPECT_EQ(Show(out.RestoreText()), Show(c.restore)) << c.what;
  }
}

TEST(TerminalOutput, QuestionsAskEveryModeItMayChangeThenTheStatus) {
  TerminalOutput out(-1, ColourStyle::Ansi16);
  EXPECT_EQ(Show(out.Questions()), Show("\x1b[?1049$p\x1b[?7$p\x1b[?25$p\x1b[5n"));
}

}  // namespace
}  // namespace qs
