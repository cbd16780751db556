#include "model/sequence_cut.h"

#include <gtest/gtest.h>

#include <string>

namespace qs {
namespace {

// The cases of the other escape sequences a frame holds: ESC with intermediates and a
// final byte (a character set chosen), ESC and one byte, and a sequence another ESC breaks
// off. (Control sequences and UTF-8 characters: output_test.cpp.)
TEST(SequenceCut, EveryEscapeSequenceIsFinishedWhole) {
  struct Case {
    std::string sent, rest;
    size_t expected;
  };
  const Case cases[] = {
      {"ab\x1b", "(0qqq", 2},
      {"ab\x1b(", "Bxy", 1},
      {"ab\x1b(B", "xy", 0},
      {"\x1b", ")0\x0e", 2},
      {"\x1b", "7xy", 1},
      {"\x1b"
       "8",
       "xy", 0},
      {"\x1b", "c", 1},
      {"ab\x1b[1", "\x1b[2J", 0},  // the terminal starts afresh at the new ESC
      {"ab\x1b(", "\x1b[0m", 0},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (char ch : c.sent + "|" + c.rest)
      shown += ch == '\x1b' ? std::string("ESC") : std::string(1, ch);
    EXPECT_EQ(BytesToFinishCut(c.sent, c.rest), c.expected) << shown;
  }
}

}  // namespace
}  // namespace qs
