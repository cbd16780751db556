#include "terminal/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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
TerminalAnswer AnsiMode(int mode, ModeState state) {
  return {Kind::Mode, mode, state, true};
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
      // An ANSI mode's report has no '?': mode 4 is then insert mode, not DEC mode 4.
      {"\x1b[4;1$y\x1b[?4;2$y", {AnsiMode(4, ModeState::Set), Mode(4, ModeState::Reset)}, ""},
      // Keys around and between answers are passed on in order.
      {"a\x1b[A\x1b[?7;1$yq\x1b[0nz",
       {Mode(7, ModeState::Set), Status()},
       "a\x1b[Aq"
       "z"},
      // An Esc key right before an answer stays a lone ESC.
      {"\x1b\x1b[0n", {Status()}, "\x1b"},
      {"\x1b\x1b\x1b[0n", {Status()}, "\x1b\x1b"},
      // Look-alikes are keys: another status, a report without its '$', a state out of
      // range, a key sequence, a cut answer with a new one begun inside it.
      {"\x1b[3n\x1b[7;1y\x1b[?7;5$y\x1b[1;2R\x1b[7;5$~\x1b[?7;\x1b[0n",
       {Status()},
       "\x1b[3n\x1b[7;1y\x1b[?7;5$y\x1b[1;2R\x1b[7;5$~\x1b[?7;"},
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

// Where the terminal told it can synchronize output, each frame goes between the
// update's begin and end, the bell inside, the status question after it; a screen with
// nothing new sends nothing, not even an empty update. Nowhere else is the mode sent.
TEST(TerminalOutput, FramesAreWholeUpdatesOnlyWhereTheTerminalCanSynchronize) {
  using namespace std::chrono_literals;
  for (ModeState told : {ModeState::Reset, ModeState::Unknown}) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    std::string sent;
    {
      TerminalOutput out(pipe_fds[1], ColourStyle::Ansi16);
      out.TakeAnswer(Mode(2026, told));
      out.TakeAnswer(Status());  // a terminal that answers: streaming frames ask one
      out.KeepModes();
      Screen screen;
      screen.PrintText("first");
      const SteadyTime start = SteadyTime{} + 10s;
      ASSERT_TRUE(out.Present(screen, 1, start));
      screen.PrintText(" second");
      ASSERT_TRUE(out.Present(screen, 0, start + 10ms));
      out.TakeAnswer(Status());
      ASSERT_TRUE(out.Present(screen, 0, start + 20ms)) << "nothing new";
      ASSERT_FALSE(out.pending());
    }
    close(pipe_fds[1]);
    char buf[65536];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) sent.append(buf, size_t(n));
    close(pipe_fds[0]);
    if (told == ModeState::Unknown) {
      EXPECT_EQ(sent.find("2026"), std::string::npos) << Show(sent);
      continue;
    }
    const std::string begin = "\x1b[?2026h", end = "\x1b[?2026l";
    ASSERT_TRUE(sent.starts_with(begin)) << Show(sent);
    const size_t first_end = sent.find("\a" + end);
    ASSERT_NE(first_end, std::string::npos) << "the bell inside the first frame: " << Show(sent);
    const std::string second = sent.substr(first_end + 1 + end.size());
    EXPECT_TRUE(second.starts_with(begin)) << Show(second);
    EXPECT_TRUE(second.ends_with(end + "\x1b[5n")) << Show(second);
    EXPECT_NE(second.find(" second"), std::string::npos) << Show(second);
    EXPECT_EQ(second.find(begin, 1), std::string::npos) << "two frames only: " << Show(second);
  }
}

// A way out while a frame is on its way: the frame is cut after its update began, and the
// restore that follows ends the update, so the terminal shows the restore and what the
// shell writes next.
TEST(TerminalOutput, TheWayOutEndsTheUpdateOfAFrameCutShort) {
  using namespace std::chrono_literals;
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_NONBLOCK), 0);
  ASSERT_GT(fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096), 0);  // a terminal that takes 4 KB
  auto take_all = [&](std::string& into) {
    char buf[65536];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) into.append(buf, size_t(n));
  };
  std::string sent;
  {
    TerminalOutput out(pipe_fds[1], ColourStyle::Ansi16);
    out.TakeAnswer(Mode(2026, ModeState::Reset));
    out.KeepModes();
    Screen screen;  // a colour change at every cell: a frame of many kilobytes
    for (int row = 1; row < SCREEN_ROWS; ++row) {
      for (int col = 1; col <= SCREEN_COLS; ++col) {
        screen.SetColours(1 + (row + col) % 15, 0);
        screen.PutCell(row, col, 'a');
      }
    }
    ASSERT_TRUE(out.Present(screen, 0, SteadyTime{} + 10s));
    ASSERT_TRUE(out.pending()) << "the frame did not fill the terminal";
    take_all(sent);
    ASSERT_TRUE(out.Leave(1000ms, [] { return 500ms; }).ok());
    take_all(sent);
    EXPECT_TRUE(sent.ends_with(out.RestoreText())) << "the restore whole, after the cut";
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  auto count = [&](std::string_view what) {
    size_t n = 0;
    for (size_t at = sent.find(what); at != std::string::npos; at = sent.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_TRUE(sent.starts_with("\x1b[?2026h"));
  EXPECT_EQ(count("\x1b[?2026h"), 1u);
  EXPECT_EQ(count("\x1b[?2026l"), 1u) << "the update ended once, by the restore";
}

}  // namespace
}  // namespace qs
