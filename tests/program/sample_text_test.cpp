// The sample-log generator's building blocks: its dates and its random source must be
// the same on every platform, or a seed would not name one log.
#include "tools/sample_text.h"

#include <gtest/gtest.h>

namespace sample {
namespace {

TEST(SampleText, DatesCountFromTheFirstOfJanuary1984) {
  struct Case {
    int64_t day;
    int64_t year;
    uint32_t month, date;
  };
  const Case cases[] = {
      {0, 1984, 1, 1},    {30, 1984, 1, 31},   {59, 1984, 2, 29},
      {60, 1984, 3, 1},   {365, 1984, 12, 31}, {366, 1985, 1, 1},
      {5844, 2000, 1, 1}, {5903, 2000, 2, 29}, {41638, 2097, 12, 31},
  };
  for (const Case& c : cases) {
    CivilDate d = DateOf(c.day);
    EXPECT_EQ(d.year, c.year) << "day " << c.day;
    EXPECT_EQ(d.month, c.month) << "day " << c.day;
    EXPECT_EQ(d.day, c.date) << "day " << c.day;
  }
}

TEST(SampleText, SplitMixGivesItsReferenceSequence) {
  SplitMix64 rng(0);
  EXPECT_EQ(rng.Next(), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(rng.Next(), 0x6e789e6aa1b965f4ULL);
  EXPECT_EQ(rng.Next(), 0x06c45d188009454fULL);
}

TEST(SampleText, LineBuildsFieldsAndCutsRecords) {
  Line line;
  line.PutDigits(7, 2).PutChar(':').PutBlankPadded(5).PutChar('|').PutDigits(1234, 2);
  EXPECT_EQ(line.view(), "07: 5|1234");
  Line long_line;
  for (int i = 0; i < 70; ++i) long_line.PutChar(static_cast<char>('A' + i % 26));
  Record head = long_line.Slice(0);
  Record tail = long_line.Slice(RECORD_LENGTH);
  EXPECT_EQ(std::string(head.data(), 64), std::string(long_line.view().substr(0, 64)));
  EXPECT_EQ(std::string(tail.data(), 64), "MNOPQR" + std::string(58, ' '));
}

}  // namespace
}  // namespace sample
