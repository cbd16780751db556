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
TEST(TerminalOutput, AScreenWhileAFrameIsUnsentReplacesItsRestByTheDifference) {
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
