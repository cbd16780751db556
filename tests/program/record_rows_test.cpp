// One row per record on logs whose record numbers run past six digits: the browser's pages
// show every record exactly once, and the monochrome match line stays on its row.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "callers/callers_file.h"
#include "callers/record_line.h"
#include "model/key_codes.h"
#include "shell/program.h"
#include "support/harness.h"

namespace qs {
namespace {

using test::FakeConsole;
using test::Record;
using test::RowText;
using test::RowTrimmed;
using test::TempDir;

std::string TextOf(int64_t n) {
  return "RECORD " + std::to_string(n);
}

const std::string NAME = "TEST.ARC";

// CALLERS as a sparse log of `count` records; the records from `from` up to `count` hold
// their own number (TextOf), those in `holding_name` the name after it, the others NULs.
void WriteSparseLog(int64_t count, int64_t from, const std::vector<int64_t>& holding_name = {}) {
  int fd = open("CALLERS", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(count) * RECORD_LENGTH), 0);
  for (int64_t n = from; n <= count; ++n) {
    const bool named = std::find(holding_name.begin(), holding_name.end(), n) != holding_name.end();
    const std::string bytes = Record(TextOf(n) + (named ? " " + NAME : ""));
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(n - 1) * RECORD_LENGTH),
              static_cast<ssize_t>(bytes.size()));
  }
  close(fd);
}

// The record a row shows: a blank, the digits and a blank, then its 64 characters in
// column 9 or, for a longer number, right after that blank. 0 when the row is not such a
// line, or the text is not the record's own.
int64_t RecordOn(const Screen& s, int row) {
  const std::string text = RowText(s, row);
  const size_t end = text.find(' ', 1);
  if (text[0] != ' ' || end == std::string::npos || end == 1) return 0;
  const std::string digits = text.substr(1, end - 1);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  const int64_t n = std::stoll(digits);
  const size_t start = std::max<size_t>(8, end + 1);
  return text.substr(start, RECORD_LENGTH) == Record(TextOf(n)) ? n : 0;
}

// The records on rows 1-23, top first; row 24 must be empty.
std::vector<int64_t> PageOf(const Screen& s) {
  std::vector<int64_t> shown;
  for (int row = 1; row <= 23; ++row) shown.push_back(RecordOn(s, row));
  EXPECT_EQ(RowTrimmed(s, 24), "");
  return shown;
}

TEST(RecordRows, BrowsePagesShowEveryRecordOnceAcrossANewDigit) {
  // The newest page of each log holds the step to one more digit; four PgDn go on from
  // it and four PgUp come back.
  for (int64_t count : {int64_t{1'000'010}, int64_t{10'000'010}}) {
    SCOPED_TRACE(std::to_string(count) + " records");
    constexpr int PAGES = 5;
    TempDir dir;
    WriteSparseLog(count, count - PAGES * 23);
    FakeConsole fc;
    const std::vector<Screen>& at_keys = fc.RecordScreensAtKeys();
    fc.keys.Key("2").Key(" ");
    for (int i = 1; i < PAGES; ++i) fc.keys.Extended(SCAN_PGDN);
    for (int i = 1; i < PAGES; ++i) fc.keys.Extended(SCAN_PGUP);
    fc.keys.Key("q").Key("q");
    ASSERT_EQ(RunProgram(fc.console), 0);
    ASSERT_EQ(at_keys.size(), 2u + 2 * (PAGES - 1) + 2);

    // The pages PgDn shows, newest first, hold every record from the newest down, once.
    std::vector<int64_t> shown;
    for (int page = 0; page < PAGES; ++page) {
      const std::vector<int64_t> rows = PageOf(at_keys[2 + page]);
      shown.insert(shown.end(), rows.begin(), rows.end());
    }
    std::vector<int64_t> expected;
    for (int64_t n = count; n > count - PAGES * 23; --n) expected.push_back(n);
    EXPECT_EQ(shown, expected);

    // PgUp brings the same pages back in turn.
    for (int back = 1; back < PAGES; ++back) {
      EXPECT_EQ(PageOf(at_keys[2 + PAGES - 1 + back]), PageOf(at_keys[2 + PAGES - 1 - back]))
          << "PgUp " << back;
    }
  }
}

TEST(RecordRows, MonochromeMatchLineKeepsItsRowAtSixDigits) {
  // Matches in records 100,001 and 99,999 of a log that holds text only in its newest
  // four: the scan starts on a cleared screen, so the first pause shows the match on
  // row 1 (the diamond in column 9, after six digits) and the record after it on row 2;
  // the second the match on row 3 (the diamond in column 8) and its next on row 4.
  TempDir dir;
  WriteSparseLog(100'001, 99'998, {100'001, 99'999});
  FakeConsole fc;
  fc.display.colours = 2;
  const std::vector<Screen>& at_keys = fc.RecordScreensAtKeys();
  fc.keys.Key("1").Keys(NAME).Key("\r").Key(" ").Key(" ").Key(" ").Key("q");
  ASSERT_EQ(RunProgram(fc.console), 0);
  ASSERT_EQ(at_keys.size(), 14u);
  struct Pause {
    const Screen& screen;
    int64_t match;
    int row, diamond_column;
  };
  for (const Pause& p : {Pause{at_keys[10], 100'001, 1, 9}, Pause{at_keys[11], 99'999, 3, 8}}) {
    SCOPED_TRACE(p.match);
    const std::string number = " " + std::to_string(p.match) + " ";
    const std::string line = RowText(p.screen, p.row);
    EXPECT_EQ(line.substr(0, p.diamond_column - 1),
              number + std::string(p.diamond_column - 1 - number.size(), ' '));
    EXPECT_EQ(p.screen.At(p.row, p.diamond_column).code, DIAMOND);
    EXPECT_EQ(p.screen.At(p.row, p.diamond_column).attr, MakeAttr(15, 0));
    EXPECT_EQ(line.substr(p.diamond_column, RECORD_LENGTH), Record(TextOf(p.match) + " " + NAME));
    EXPECT_EQ(RecordOn(p.screen, p.row + 1), p.match - 1);
    EXPECT_EQ(RowTrimmed(p.screen, p.row + 2), "");
  }
}

}  // namespace
}  // namespace qs
