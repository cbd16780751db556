#include "model/answer_sequences.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qs {
namespace {

using Kind = TerminalAnswer::Kind;

ControlSequence Body(const std::string& bytes) {
  ControlSequence body;
  for (char c : bytes) body.Take(c);
  return body;
}

TerminalAnswer Mode(int mode, ModeState state, bool ansi) {
  return {Kind::Mode, mode, state, ansi};
}
TerminalAnswer CursorAt(int row, int column) {
  TerminalAnswer a{Kind::CursorPosition};
  a.row = row;
  a.column = column;
  return a;
}

TEST(AnswerSequences, ReadsEachAnswerByItsShape) {
  struct Case {
    std::string body;  // after ESC [
    std::optional<TerminalAnswer> answer;
  };
  const Case cases[] = {
      {"0n", TerminalAnswer{Kind::Status}},
      {"?1049;1$y", Mode(1049, ModeState::Set, false)},
      {"?0;0$y", Mode(0, ModeState::Unknown, false)},
      {"?999999;4$y", Mode(999999, ModeState::PermanentlyReset, false)},
      {"4;2$y", Mode(4, ModeState::Reset, true)},
      {"12;3$y", Mode(12, ModeState::PermanentlySet, true)},
      // Look-alikes: another status, a state or mode out of range, a leading zero, a
      // sub-parameter, a field too many or too few, another marker or intermediate.
      {"3n", std::nullopt},
      {"00n", std::nullopt},
      {"?n", std::nullopt},
      {"?7;5$y", std::nullopt},
      {"?1000000;1$y", std::nullopt},
      {"0;1$y", std::nullopt},
      {"?07;1$y", std::nullopt},
      {"?7;01$y", std::nullopt},
      {"?7:1;1$y", std::nullopt},
      {"?7;1;1$y", std::nullopt},
      {"?7$y", std::nullopt},
      {";1$y", std::nullopt},
      {">7;1$y", std::nullopt},
      {"?7;1y", std::nullopt},
      {"?7;1#y", std::nullopt},
      {"?7;1$$y", std::nullopt},
      {"1;5A", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CsiAnswer(Body(c.body), AnswerSet::NotLikeAnyKey), c.answer) << c.body;
    EXPECT_EQ(CsiAnswer(Body(c.body), AnswerSet::All), c.answer) << c.body;
  }
}

// A cursor position report has the shape of F3 with modifiers: only an answer asked for.
TEST(AnswerSequences, ACursorReportIsReadOnlyWhenAskedFor) {
  EXPECT_EQ(CsiAnswer(Body("1;5R"), AnswerSet::All), CursorAt(1, 5));
  EXPECT_EQ(CsiAnswer(Body("25;80R"), AnswerSet::All), CursorAt(25, 80));
  for (const char* body : {"1;5R", "25;80R"}) {
    EXPECT_EQ(CsiAnswer(Body(body), AnswerSet::NotLikeAnyKey), std::nullopt) << body;
  }
  for (const char* body : {"0;1R", "1R", "1;R", "1;2;3R", "?1;2R"}) {
    EXPECT_EQ(CsiAnswer(Body(body), AnswerSet::All), std::nullopt) << body;
  }
  EXPECT_TRUE(MayBecomeAnswer(Body("1;5"), AnswerSet::All));
  EXPECT_FALSE(MayBecomeAnswer(Body("1;5"), AnswerSet::NotLikeAnyKey));
}

// Every start of an answer may become one; a start is given up at the first byte that no
// answer can go on with, and not before (a cut answer ends exactly there).
TEST(AnswerSequences, AStartIsGivenUpAtTheFirstByteNoAnswerTakes) {
  for (const std::string answer : {"0n", "?1049;2$y", "4;1$y", "?25;0$y"}) {
    for (size_t n = 0; n < answer.size(); ++n) {
      EXPECT_TRUE(MayBecomeAnswer(Body(answer.substr(0, n)), AnswerSet::NotLikeAnyKey))
          << answer.substr(0, n);
    }
  }
  struct Case {
    std::string start;  // may become an answer
    char next;          // no answer goes on so
  };
  const Case cases[] = {
      {"0", '1'},   {"0", ';'},    {"", ';'},        {"", '>'},     {"?", '?'},
      {"?7", '$'},  {"?7;", '5'},  {"?7;1", ';'},    {"?7;1", ' '}, {"?7;1$", '$'},
      {"4;1", '0'}, {"?7;0", '0'}, {"?999999", '9'}, {"1", ':'},    {"?7;", '\x1b'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + c.next);
    EXPECT_TRUE(MayBecomeAnswer(Body(c.start), AnswerSet::NotLikeAnyKey));
    ControlSequence body = Body(c.start);
    if (body.Take(c.next) == ControlSequence::ByteKind::Body) {
      EXPECT_FALSE(MayBecomeAnswer(body, AnswerSet::NotLikeAnyKey));
    }
  }
}

}  // namespace
}  // namespace qs
