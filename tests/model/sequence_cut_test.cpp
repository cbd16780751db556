#include "model/sequence_cut.h"

#include <gtest/gtest.h>

#include <string>

namespace qs {
namespace {

std::string Show(const std::string& bytes) {
  std::string s;
  for (char c : bytes) s += c == '\x1b' ? std::string("ESC") : std::string(1, c);
  return s;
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
      // ESC with intermediates and a final byte (a character set chosen), ESC and one
      // byte, and a sequence that another ESC breaks off (the terminal starts afresh there).
      {"ab\x1b", "(0qqq", 2},
      {"ab\x1b(", "Bxy", 1},
      {"ab\x1b(B", "xy", 0},
      {"\x1b", ")0\x0e", 2},
      {"\x1b", "7xy", 1},
      {"\0338", "xy", 0},  // ESC 8
      {"ab\x1b[1", "\x1b[2J", 0},
      {"ab\x1b(", "\x1b[0m", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BytesToFinishCut(c.sent, c.rest), c.expected)
        << Show(c.sent) << " | " << Show(c.rest);
  }
}

}  // namespace
}  // namespace qs
