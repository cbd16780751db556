// The search's record test against the plain definition (the text occurs anywhere in the
// record's 64 bytes): at every place in the record, for texts of every length from 1 to
// 65, with bytes above 127, NULs and near misses that share the text's first and last
// characters.

#include "search/record_match.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace qs {
namespace {

bool Plain(const CallerRecord& record, std::string_view text) {
  return std::string_view(record.data(), record.size()).find(text) != std::string_view::npos;
}

CallerRecord Filled(char ch) {
  CallerRecord record;
  record.fill(ch);
  return record;
}

std::string Text(size_t length, std::mt19937& random) {
  // Few distinct bytes, so that first and last characters often match by chance.
  static constexpr char ALPHABET[] = {'A', 'B', '\0', '\xDB', '\x9B'};
  std::string text;
  for (size_t i = 0; i < length; ++i) text += ALPHABET[random() % sizeof ALPHABET];
  return text;
}

TEST(RecordMatch, TextAtEveryPlaceOfEveryLength) {
  std::mt19937 random(7);
  for (size_t length = 1; length <= RECORD_LENGTH + 1; ++length) {
    const std::string text = Text(length, random);
    for (size_t at = 0; at + length <= RECORD_LENGTH; ++at) {
      CallerRecord record = Filled('.');
      text.copy(record.data() + at, length);
      SCOPED_TRACE("length " + std::to_string(length) + " at " + std::to_string(at));
      EXPECT_TRUE(RecordMatcher(text).Matches(record));
    }
    EXPECT_EQ(RecordMatcher(text).Matches(Filled('.')), false) << "length " << length;
  }
}

TEST(RecordMatch, NearMissesAreNoMatch) {
  struct Case {
    std::string text;
    std::string record_start;  // the rest of the record is blanks
    size_t at;
  } cases[] = {
      {"CHESS26.ZIP", "CHESS26.ZI", 54},   // cut by the record's end
      {"CHESS26.ZIP", "CHESS27.ZIP", 0},   // first and last match, the middle does not
      {"CHESS26.ZIP", "CHESS26.ZIP", 53},  // whole, ending in the last byte: a match
      {"AB", "A", 63},                     // the last byte alone
      {"A\xDB", "A\xDB", 62},              // a byte above 127 last
  };
  for (const Case& c : cases) {
    CallerRecord record = Filled(' ');
    c.record_start.copy(record.data() + c.at, c.record_start.size());
    SCOPED_TRACE(c.text + " against " + c.record_start);
    EXPECT_EQ(RecordMatcher(c.text).Matches(record), Plain(record, c.text));
  }
}

TEST(RecordMatch, AgreesWithThePlainTestOnRandomRecords) {
  std::mt19937 random(1984);
  for (int i = 0; i < 200'000; ++i) {
    const std::string text = Text(1 + random() % 6, random);
    CallerRecord record;
    for (char& ch : record) ch = Text(1, random)[0];
    ASSERT_EQ(RecordMatcher(text).Matches(record), Plain(record, text))
        << "text of " << text.size() << " bytes, case " << i;
  }
}

}  // namespace
}  // namespace qs
