#include "model/control_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qs {
namespace {

using ByteKind = ControlSequence::ByteKind;
constexpr int EMPTY = ControlSequence::EMPTY;

// A body read byte by byte, up to its final byte; what each byte was to it.
struct Read {
  ControlSequence body;
  std::vector<ByteKind> took;
  explicit Read(const std::string& bytes) {
    for (char c : bytes) took.push_back(body.Take(c));
  }
};

// Each field's parameters, as Value() gives them.
std::vector<std::vector<int>> Fields(const ControlSequence& body) {
  std::vector<std::vector<int>> fields;
  for (int f = 0; f < body.FieldCount(); ++f) {
    std::vector<int> subs;
    for (int s = 0; s < body.SubCount(f); ++s) subs.push_back(body.Value(f, s));
    fields.push_back(subs);
  }
  return fields;
}

std::string Intermediates(const ControlSequence& body) {
  std::string s;
  for (int i = 0; i < body.IntermediateCount(); ++i) s += body.Intermediate(i);
  return s;
}

TEST(ControlSequence, RecordsEachPartOfTheBody) {
  struct Case {
    std::string bytes;  // the body, its final byte last
    char marker;
    std::vector<std::vector<int>> fields;
    std::string intermediates;
    char final_byte;
    bool usable;
    bool plain;
  };
  const Case cases[] = {
      {"A", 0, {}, "", 'A', true, true},
      {"1;5A", 0, {{1}, {5}}, "", 'A', true, true},
      {";5H", 0, {{EMPTY}, {5}}, "", 'H', true, true},
      {"27;5;122~", 0, {{27}, {5}, {122}}, "", '~', true, true},
      {"97:65;2:3u", 0, {{97, 65}, {2, 3}}, "", 'u', true, true},
      {"?1049;2$y", '?', {{1049}, {2}}, "$", 'y', true, false},
      {">1;2c", '>', {{1}, {2}}, "", 'c', true, false},
      {"2 q", 0, {{2}}, " ", 'q', true, false},
      {"!p", 0, {}, "!", 'p', true, false},
      {"99999999999~", 0, {{ControlSequence::MAX_VALUE}}, "", '~', true, true},
      // Out of the grammar's order, or more than is held: unusable.
      {"1?2A", 0, {{1}}, "", 'A', false, false},
      {"1$2y", 0, {{1}}, "$", 'y', false, false},
      {"1!\"#p", 0, {{1}}, "!\"", 'p', false, false},
      {"1;2;3;4;5;6;7;8;9H", 0, {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}}, "", 'H', false, false},
      {"1:2:3:4:5u", 0, {{1, 2, 3, 4}}, "", 'u', false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Read r(c.bytes);
    for (size_t i = 0; i + 1 < r.took.size(); ++i) EXPECT_EQ(r.took[i], ByteKind::Body) << i;
    EXPECT_EQ(r.took.back(), ByteKind::Final);
    EXPECT_EQ(r.body.Marker(), c.marker);
    EXPECT_EQ(Fields(r.body), c.fields);
    EXPECT_EQ(Intermediates(r.body), c.intermediates);
    EXPECT_EQ(r.body.Final(), c.final_byte);
    EXPECT_EQ(r.body.Usable(), c.usable);
    EXPECT_EQ(r.body.Plain(), c.plain);
  }
}

TEST(ControlSequence, TellsANumberWrittenWithALeadingZero) {
  const Read r("0;01;10;00;;7:05n");
  EXPECT_FALSE(r.body.Padded(0));
  EXPECT_TRUE(r.body.Padded(1));
  EXPECT_FALSE(r.body.Padded(2));
  EXPECT_TRUE(r.body.Padded(3));
  EXPECT_FALSE(r.body.Padded(4));
  EXPECT_FALSE(r.body.Padded(5, 0));
  EXPECT_TRUE(r.body.Padded(5, 1));
  EXPECT_EQ(r.body.Value(1), 1);
  EXPECT_FALSE(r.body.Padded(6)) << "no such field";
}

// A control byte, DEL or a byte above 0x7E is no part of a body; the body so far stays
// unfinished.
TEST(ControlSequence, ABytePastTheGrammarEndsTheBodyUnfinished) {
  for (char c : {'\x1b', '\n', '\x7f', '\x80', '\xff'}) {
    ControlSequence body;
    body.Take('1');
    EXPECT_EQ(body.Take(c), ByteKind::NotOfABody) << int(static_cast<unsigned char>(c));
    EXPECT_EQ(body.Final(), 0);
  }
}

}  // namespace
}  // namespace qs
