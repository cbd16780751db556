#include "terminal/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/terminal_answers.h"
#include "support/harness.h"
#include "support/virtual_terminal.h"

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

using namespace std::chrono_literals;
const SteadyTime T0 = SteadyTime{} + 1h;

// How many status questions `sent` asks inside a synchronized update.
int QuestionsInsideUpdates(std::string_view sent) {
  int inside = 0;
  bool open = false;
  for (size_t at = 0; (at = sent.find('\x1b', at)) != std::string_view::npos; ++at) {
    const std::string_view rest = sent.substr(at);
    if (rest.starts_with("\x1b[?2026h")) open = true;
    if (rest.starts_with("\x1b[?2026l")) open = false;
    if (rest.starts_with("\x1b[5n") && open) ++inside;
  }
  return inside;
}

// What Present() did, in a word.
std::string Did(const TerminalOutput::Presented& presented) {
  if (!presented.status) return "lost: " + presented.status.text();
  return presented.frame ? "frame" : "later";
}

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

// `ESC [` and a digit other than 0 begin keys as well as the answer of an ANSI mode: held
// across reads, what follows decides, and a key split there reaches the decoder whole.
TEST(TerminalAnswers, AKeySplitWhereAnAnswerMayBeginIsStillTheKey) {
  struct Case {
    const char* what;
    std::optional<SteadyTime> answer_due;
    std::string first, rest;
  };
  const Case cases[] = {
      {"Ctrl-Up, no question open", std::nullopt, "\x1b[1", ";5A"},
      {"Ctrl-Up, a question open", T0 + 2s, "\x1b[1", ";5A"},
      {"F5 after its parameter's first digit", std::nullopt, "\x1b[1", "5~"},
      {"End as VT220 keys send it, a question open", T0 + 2s, "\x1b[4", "~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reading r;
    r.answer_due = c.answer_due;
    r.Feed(c.first, T0);
    r.Feed(c.rest, T0 + 30ms);
    EXPECT_EQ(Show(r.keys), Show(c.first + c.rest));
    EXPECT_TRUE(r.answers.empty());
  }
}

// A colour change at every cell of the text rows: a frame of many kilobytes, more than a
// terminal that takes 4 KB holds.
Screen ScreenOfManyKilobytes() {
  Screen screen;
  for (int row = 1; row < SCREEN_ROWS; ++row) {
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      screen.SetColours(1 + (row + col) % 15, 0);
      screen.PutCell(row, col, 'a');
    }
  }
  return screen;
}

// Where the terminal told it can synchronize output, each frame goes between the
// update's begin and end, the bell inside; a screen with
// nothing new sends nothing, not even an empty update. Nowhere else is the mode sent.
TEST(TerminalOutput, FramesAreWholeUpdatesOnlyWhereTheTerminalCanSynchronize) {
  using namespace std::chrono_literals;
  for (ModeState told : {ModeState::Reset, ModeState::Unknown}) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    std::string sent;
    {
      test::FakeClock clock;
      TerminalOutput out(pipe_fds[1], ColourStyle::Ansi16, clock);
      out.TakeAnswer(Mode(2026, told));
      out.TakeAnswer(Status());  // a terminal that answers: streaming frames ask one
      Screen screen;
      screen.PrintText("first");
      const SteadyTime start = SteadyTime{} + 10s;
      // The terminal answers every question: the line has taken all, the next frame goes.
      auto answer_all = [&] {
        while (out.pending() || out.pacing().unanswered() > 0) {
          out.TakeAnswer(Status());
          ASSERT_TRUE(out.Flush().ok());
        }
      };
      ASSERT_EQ(Did(out.Present(screen, 1, start)), "frame");
      answer_all();
      screen.PrintText(" second");
      ASSERT_EQ(Did(out.Present(screen, 0, start + 10ms)), "frame");
      answer_all();
      ASSERT_EQ(Did(out.Present(screen, 0, start + 20ms)), "frame") << "nothing new";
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
    EXPECT_EQ(QuestionsInsideUpdates(sent), 0)
        << "a terminal may hold their answers: " << Show(sent);
    const size_t first_end = sent.find("\a" + end);
    ASSERT_NE(first_end, std::string::npos) << "the bell inside the first frame: " << Show(sent);
    std::string second = sent.substr(first_end + 1 + end.size());
    const std::string question = "\x1b[5n";  // each flight ends with one, outside the text
    for (size_t at; (at = second.find(question)) != std::string::npos;)
      second.erase(at, question.size());
    EXPECT_TRUE(second.starts_with(begin)) << Show(second);
    EXPECT_TRUE(second.ends_with(end)) << Show(second);
    EXPECT_NE(second.find(" second"), std::string::npos) << Show(second);
    EXPECT_EQ(second.find(begin, 1), std::string::npos) << "two frames only: " << Show(second);
  }
}

// A terminal gone is told by Present() itself, at the frame that finds it and at every one
// after, so that no caller has to ask afterwards.
TEST(TerminalOutput, PresentTellsOfATerminalGone) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(slave, 0);
  {
    test::FakeClock clock;
    TerminalOutput out(slave, ColourStyle::Ansi16, clock);
    Screen screen;
    screen.PrintText("first");
    ASSERT_EQ(Did(out.Present(screen, 0, T0)), "frame");
    close(master);
    screen.PrintText("second");
    EXPECT_FALSE(out.Present(screen, 0, T0 + 1s).status.ok());
    screen.PrintText("third");
    EXPECT_FALSE(out.Present(screen, 0, T0 + 2s).status.ok());
    EXPECT_TRUE(out.lost());
  }
  close(slave);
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
    test::FakeClock clock;
    TerminalOutput out(pipe_fds[1], ColourStyle::Ansi16, clock);
    out.TakeAnswer(Mode(2026, ModeState::Reset));
    Screen screen = ScreenOfManyKilobytes();
    ASSERT_EQ(Did(out.Present(screen, 0, SteadyTime{} + 10s)), "frame");
    ASSERT_TRUE(out.pending()) << "the frame did not fill the terminal";
    take_all(sent);
    ASSERT_TRUE(out.Leave(1000ms, [] { return 500ms; }).ok());
    take_all(sent);
    EXPECT_TRUE(sent.ends_with(out.modes().RestoreText())) << "the restore whole, after the cut";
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

// Bytes sent on their own behind a frame still on its way (a mode's set-up, a question)
// all reach the terminal: a newer screen may replace the frame's rest, never them.
TEST(TerminalOutput, ANewerScreenNeverCutsBytesSentBehindTheFrame) {
  using namespace std::chrono_literals;
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_NONBLOCK), 0);
  ASSERT_GT(fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096), 0);  // a terminal that takes 4 KB
  std::string sent;
  auto take_all = [&] {
    char buf[65536];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) sent.append(buf, size_t(n));
  };
  const std::string behind = "\x1b[?1049h\x1b[5n";
  {
    test::FakeClock clock;
    TerminalOutput out(pipe_fds[1], ColourStyle::Ansi16, clock);
    Screen screen = ScreenOfManyKilobytes();
    ASSERT_EQ(Did(out.Present(screen, 0, SteadyTime{} + 10s)), "frame");
    ASSERT_TRUE(out.pending()) << "the frame did not fill the terminal";
    ASSERT_TRUE(out.Send(behind).ok());
    screen.Clear();  // the cheapest newer screen there is
    ASSERT_NE(Did(out.Present(screen, 0, SteadyTime{} + 11s)).substr(0, 4), "lost");
    for (int i = 0; i < 100 && (out.pending() || i == 0); ++i) {
      take_all();
      ASSERT_TRUE(out.Flush().ok());
    }
    take_all();
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  EXPECT_NE(sent.find(behind), std::string::npos) << "the bytes sent behind the frame were cut";
}

// A page of text on every row, each page's different.
// With `colourful`, the colour changes at every cell: a frame of many kilobytes.
void ShowPage(Screen& screen, int page, std::vector<std::string>& rows, bool colourful = false) {
  rows.clear();
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    screen.Locate(row, 1);
    std::string text = "page " + std::to_string(page) + " row " + std::to_string(row) + " " +
                       std::string(static_cast<size_t>(30 + (row * 7 + page) % 30), 'a' + page);
    rows.push_back(text);
    text.resize(SCREEN_COLS, ' ');
    for (size_t col = 0; col < text.size(); ++col) {
      const int colour = row % 3 == 0 ? 11 : 7;
      screen.SetColours(colourful ? colour + int(col + row) % 5 : colour, 0);
      screen.PrintText(std::string(1, text[col]));
    }
  }
}

// A screen presented while a frame is partly unsent, the line paced by the answers to the
// flights' questions (or, where frames are synchronized updates, which no question goes
// inside, by the kernel's buffer): the unsent rest gives way to the difference from what
// the terminal shows once the bytes kept are through. The terminal, fed all that was
// written, shows the newest screen, each frame in one update where the terminal can
// synchronize, and what followed the newest screen costs less than redrawing it.
TEST(TerminalOutput, AScreenPresentedWhileAFrameIsUnsentReplacesTheRestByTheDifference) {
  struct Case {
    ModeState synchronized_output;
    int answers_before;  // flights answered before the new screen
    int reads_before;    // reads of a 4 KB buffer's worth
  };
  constexpr size_t PIPE = 4096;
  for (const Case c : {Case{ModeState::Unknown, 0, 0}, Case{ModeState::Unknown, 3, 0},
                       Case{ModeState::Unknown, 9, 0}, Case{ModeState::Reset, 0, 0},
                       Case{ModeState::Reset, 0, 1}, Case{ModeState::Reset, 2, 0}}) {
    SCOPED_TRACE(std::to_string(c.answers_before) + " flights answered, " +
                 std::to_string(c.reads_before) + " reads");
    // Where frames are synchronized updates, the line is paced by the kernel alone: a
    // buffer of 4 KB and frames of many kilobytes.
    const bool synchronized = c.synchronized_output == ModeState::Reset;
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_NONBLOCK), 0);
    if (synchronized) {
      ASSERT_GT(fcntl(pipe_fds[1], F_SETPIPE_SZ, PIPE), 0);
    }
    std::string sent;
    auto take = [&](size_t most) {
      char buf[65536];
      for (ssize_t n; most > 0 && (n = read(pipe_fds[0], buf, std::min(most, sizeof buf))) > 0;) {
        sent.append(buf, size_t(n));
        most -= size_t(n);
      }
    };
    auto take_all = [&] { take(SIZE_MAX); };
    test::FakeClock clock;
    TerminalOutput out(pipe_fds[1], ColourStyle::Ansi16, clock);
    out.TakeAnswer(Mode(2026, c.synchronized_output));
    // Answers a second apart: a slow line, so the flights are short.
    auto answer = [&] {
      clock.Sleep(1s);
      out.TakeAnswer(Status());
      ASSERT_TRUE(out.Flush().ok());
    };
    out.TakeAnswer(Status());  // a terminal that answers
    Screen screen;
    std::vector<std::string> rows;
    ShowPage(screen, 0, rows, synchronized);
    ASSERT_EQ(Did(out.Present(screen, 0, clock.Monotonic())), "frame");
    screen.ClearDamage();
    while (out.pending() || out.pacing().unanswered() > 0) {
      take_all();
      answer();
    }
    take_all();
    ShowPage(screen, 1, rows, synchronized);
    ASSERT_EQ(Did(out.Present(screen, 0, clock.Monotonic())), "frame");
    screen.ClearDamage();
    for (int i = 0; i < c.answers_before; ++i) answer();
    for (int i = 0; i < c.reads_before; ++i) {
      take(PIPE);
      ASSERT_TRUE(out.Flush().ok());
    }
    ASSERT_TRUE(out.pending()) << "the frame went whole";
    take_all();
    const size_t before_new = sent.size();
    // Newer screens, one after the other before the line takes more: the frame's page with
    // its last row changed, so that the rows the cut frame did not send must still come,
    // and what a replacement kept is never cut again.
    for (const char* last : {"a newer screen", "the newest screen"}) {
      rows.back() = last;
      screen.Locate(SCREEN_ROWS, 1);
      screen.PrintText(rows.back() + std::string(SCREEN_COLS - rows.back().size(), ' '));
      ASSERT_EQ(Did(out.Present(screen, 0, clock.Monotonic())), "frame")
          << "the new screen waits for the frame";
      screen.ClearDamage();
    }
    while (out.pending() || out.pacing().unanswered() > 0) {
      take_all();
      answer();
    }
    take_all();
    close(pipe_fds[0]);
    close(pipe_fds[1]);

    test::VirtualTerminal vt;
    vt.Feed(sent);
    EXPECT_EQ(vt.fault_count(), 0u) << (vt.faults().empty() ? "" : vt.faults().front());
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      EXPECT_EQ(vt.RowTrimmed(row), rows[static_cast<size_t>(row - 1)]) << "row " << row;
    }
    if (c.synchronized_output == ModeState::Reset) {
      EXPECT_EQ(vt.synchronized_updates(), 2) << "one update for each frame: " << Show(sent);
      EXPECT_EQ(vt.drawn_outside_updates(), 0);
      EXPECT_EQ(QuestionsInsideUpdates(sent), 0) << Show(sent);
    }
    EXPECT_EQ(sent.find("\x1b[5n\x1b[5n"), std::string::npos) << "a question asked twice";
    Renderer redraw(ColourStyle::Ansi16);
    std::string whole;
    redraw.Frame(screen, whole);
    EXPECT_LT(sent.size() - before_new, whole.size()) << "after the new screen";
  }
}

}  // namespace
}  // namespace qs
