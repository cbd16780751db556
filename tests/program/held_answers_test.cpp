// A terminal that holds its answers while a synchronized update (mode 2026) is open, as
// kitty does: the program never asks where the answer can be held back, so its start is
// drawn at once, and it never leaves while an answer is owed, so none reaches the shell.
// The real program in a pseudo-terminal whose side holds its answers so.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "support/harness.h"
#include "support/pty_process.h"
#include "support/records.h"
#include "support/screen_texts.h"

namespace qs {
namespace {

using test::MENU_STATUS;
using test::PtyProcess;
using namespace std::chrono_literals;

// The status questions `output` asks inside a synchronized update.
int QuestionsInsideUpdates(std::string_view output) {
  int inside = 0;
  bool open = false;
  for (size_t at = 0; (at = output.find('\x1b', at)) != std::string_view::npos; ++at) {
    const std::string_view rest = output.substr(at);
    if (rest.starts_with("\x1b[?2026h")) open = true;
    if (rest.starts_with("\x1b[?2026l")) open = false;
    if (rest.starts_with("\x1b[5n") && open) ++inside;
  }
  return inside;
}

struct Case {
  const char* what;
  const char* keys;   // typed as soon as the program runs
  const char* shown;  // on the screen those keys lead to
  bool in_browser;    // Esc goes back to the menu first
  double line_rate;   // bytes a second (0: as fast as it comes)
};

TEST(HeldAnswers, NoQuestionWhereTheAnswerCanBeHeldAndNoneLeftForTheShell) {
  const Case cases[] = {
      {"a key typed early (it beeps), then q", "4", MENU_STATUS, false, 0},
      {"keys typed early into the browser, then back and q", "42 ", "RECORD 60", true, 0},
      // A slow line: the start's frame goes in many flights, each asking.
      {"behind a line of 9,600 bytes a second", "4", MENU_STATUS, false, 9600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    dir.Write("CALLERS", test::Records(60));
    test::PtyOptions options;
    options.answers = test::AnswerPolicy::OnTime();
    options.synchronized_output = true;
    options.holds_answers_in_updates = true;
    options.line_rate = c.line_rate;
    PtyProcess p(options);
    ASSERT_TRUE(p.started()) << p.start_error();
    p.Type(c.keys);
    ASSERT_TRUE(p.WaitFor(c.shown, 0, 20s)) << "not shown: " << c.shown;
    p.Settle();
    if (c.in_browser) {
      const size_t mark = p.output().size();
      p.Type("\x1b");
      ASSERT_TRUE(p.WaitFor(MENU_STATUS, mark, 20s)) << "not back at the menu";
      p.Settle();
    }
    p.Type("q");
    ASSERT_TRUE(p.WaitEnded(20s)) << "the program did not end";
    p.GiveOwedAnswers();
    const std::string& output = p.output();
    ASSERT_NE(output.find("\x1b[?2026h"), std::string::npos) << "frames are no updates";
    EXPECT_EQ(QuestionsInsideUpdates(output), 0);
    EXPECT_EQ(p.answers_held(), 0u) << "an answer had to wait for an update's end";
    EXPECT_EQ(p.answers_waiting_for_update(), 0u) << "the program left inside an update";
    EXPECT_EQ(p.TakeUnreadInput(), "") << "left for the shell";
    auto end = p.Reap();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->Describe(), "exit status 0");
  }
}

}  // namespace
}  // namespace qs
