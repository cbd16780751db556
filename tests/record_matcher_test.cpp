// The search's match test gives std::string_view::find's answer for every record and text.

#include "search/record_matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace qs {
namespace {

CallerRecord AsRecord(const std::string& bytes) {
  CallerRecord r{};
  std::copy(bytes.begin(), bytes.begin() + RECORD_LENGTH, r.begin());
  return r;
}

bool Found(const std::string& record, const std::string& text) {
  return std::string_view(record).find(text) != std::string_view::npos;
}

TEST(RecordMatcher, FindsTheTextWhereverItStands) {
  const std::string record = "     TEST.ARC >> uploaded << at  9:31 PM using X               !";
  ASSERT_EQ(record.size(), 64u);
  struct Case {
    std::string text;
    bool found;
  };
  const Case cases[] = {
      {"TEST.ARC", true},
      {"test.arc", false},
      {" ", true},
      {"!", true},
      {record.substr(record.find('X')), true},
      {record, true},
      {record + " ", false},
      {"     T", true},
      {"TEST.ARD", false},
      {"UEST.ARC", false},
      {"", true},
      {"!!", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordMatcher(c.text).Matches(AsRecord(record)), c.found) << '"' << c.text << '"';
  }
}

// Records over a few bytes (NUL and bytes above 127 among them) so that first and last
// bytes recur; texts cut from the record or made up, of every length up to 66.
TEST(RecordMatcher, AgreesWithFindOnRandomRecordsAndTexts) {
  std::mt19937 random(20261221);
  const std::string alphabet("AB \0\xff\x80", 6);
  auto pick = [&] { return alphabet[random() % alphabet.size()]; };
  for (int i = 0; i < 200000; ++i) {
    std::string record(64, ' ');
    for (char& c : record) c = pick();
    const size_t length = 1 + random() % 66;
    std::string text;
    if (length <= 64 && random() % 2 == 0) {
      text = record.substr(random() % (65 - length), length);
      if (random() % 3 == 0) text[random() % length] = pick();
    } else {
      for (size_t k = 0; k < length; ++k) text += pick();
    }
    ASSERT_EQ(RecordMatcher(text).Matches(AsRecord(record)), Found(record, text))
        << "text of " << text.size() << " bytes, case " << i;
  }
}

}  // namespace
}  // namespace qs
