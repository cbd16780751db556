#include "terminal/output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

using namespace std::chrono_literals;
const SteadyTime T0 = SteadyTime{} + 1h;

// A reader of terminal answers with all it has taken out and passed on so far; `held`
// collects what was passed on with the time it came (held back from an earlier read).
struct Reading {
  TerminalAnswers reader;
  std::vector<TerminalAnswer> answers;
  std::string keys;
  std::vector<std::pair<std::string, SteadyTime>> held;
  // A question open until then.
  std::optional<SteadyTime> answer_due;
  void Take(const KeyBytes& k) {
    if (!k.held.empty()) held.emplace_back(k.held, k.held_at);
    keys += k.held + k.bytes;
  }
  void Feed(std::string_view bytes, SteadyTime now = T0) {
    KeyBytes k;
    reader.Feed(bytes, now, answer_due, answers, k);
    Take(k);
  }
  void Expire(SteadyTime now) {
    KeyBytes k;
    reader.Expire(now, k);
    Take(k);
  }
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
      {"a\x1b[A\x1b[?7;1$yq\x1b[0nz",
       {Mode(7, ModeState::Set), Status()},
       "a\x1b[Aq"
       "z"},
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

TEST(TerminalAnswers, WithNoQuestionOpenALoneEscAtTheEndOfAReadIsPassedOnAtOnce) {
  for (std::string_view tail : {"\x1b", "\x1b["}) {
    Reading r;
    r.Feed(tail);
    EXPECT_EQ(Show(r.keys), Show(std::string(tail))) << "the Esc key is not held up";
    EXPECT_FALSE(r.reader.Deadline());
  }
}

TEST(TerminalAnswers, WhileAQuestionIsOpenAnAnswerSplitAfterItsEscIsStillTaken) {
  Reading r;
  r.answer_due = T0 + 2s;
  r.Feed("\x1b", T0);
  EXPECT_EQ(r.keys, "");
  EXPECT_EQ(r.reader.Deadline(), T0 + 2s);
  r.Feed("[?1049;2$y\x1b", T0 + 40ms);
  r.Feed("[0n", T0 + 80ms);
  EXPECT_EQ(r.answers, (std::vector<TerminalAnswer>{Mode(1049, ModeState::Reset), Status()}));
  EXPECT_EQ(r.keys, "");
  EXPECT_FALSE(r.reader.Deadline());
}

TEST(TerminalAnswers, AnEscHeldForAnAnswerIsPassedOnWithTheTimeItCame) {
  // The question's deadline passes: the Esc key acts then.
  Reading late;
  late.answer_due = T0 + 2s;
  late.Feed("\x1b", T0);
  late.Expire(T0 + 1999ms);
  EXPECT_EQ(late.keys, "");
  late.Expire(T0 + 2s);
  EXPECT_EQ(late.held, (std::vector<std::pair<std::string, SteadyTime>>{{"\x1b", T0}}));
  // What follows it is no answer: it is passed on at once, the bytes after it as of their
  // own read (so the key decoder sees the gap, and an Esc and an x, not Alt-x).
  Reading typed;
  typed.answer_due = T0 + 2s;
  typed.Feed("\x1b", T0);
  typed.Feed("x", T0 + 100ms);
  EXPECT_EQ(typed.held, (std::vector<std::pair<std::string, SteadyTime>>{{"\x1b", T0}}));
  EXPECT_EQ(Show(typed.keys), "ESCx");
  // The answer itself comes behind it.
  Reading answered;
  answered.answer_due = T0 + 2s;
  answered.Feed("\x1b", T0);
  answered.Feed("\x1b[0n", T0 + 50ms);
  EXPECT_EQ(answered.answers, std::vector<TerminalAnswer>{Status()});
  EXPECT_EQ(answered.held, (std::vector<std::pair<std::string, SteadyTime>>{{"\x1b", T0}}));
}

TEST(TerminalAnswers, ACutAnswerSwallowsNoKeyAfterIt) {
  struct Case {
    const char* what;
    std::optional<SteadyTime> answer_due;
    std::string cut;
    std::string typed;  // a key that cannot go on with the answer where it was cut
  };
  const Case cases[] = {
      {"status, no question open", std::nullopt, "\x1b[0", "1"},
      {"status, a question open", T0 + 2s, "\x1b[0", "1"},
      {"mode report", std::nullopt, "\x1b[?1049;2", "1"},
      {"mode report cut in its number, a question open", T0 + 2s, "\x1b[?10", "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reading r;
    r.answer_due = c.answer_due;
    r.Feed(c.cut, T0);
    EXPECT_EQ(r.keys, "");
    r.Feed(c.typed, T0 + 300ms);
    r.Feed("\x1b[A", T0 + 600ms);
    EXPECT_EQ(Show(r.keys), Show(c.typed + "\x1b[A")) << "the key after it and the next are keys";
    EXPECT_TRUE(r.answers.empty());
  }
  // A cut answer held past its question's deadline is dropped, not typed.
  Reading r;
  r.answer_due = T0 + 2s;
  r.Feed("\x1b[?10", T0);
  r.Expire(T0 + 2s);
  EXPECT_EQ(r.keys, "");
  EXPECT_FALSE(r.reader.Deadline());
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
