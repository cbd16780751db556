#include "model/input_item.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qs {
namespace {

const std::optional<std::string> REJECTED = std::nullopt;

struct ItemCase {
  std::string line;
  std::optional<std::string> item;
};

TEST(InputItem, TableOfLines) {
  const ItemCase cases[] = {
      {"hello", "hello"},
      {"MixedCase Name", "MixedCase Name"},  // case and inner blanks kept
      {"   name", "name"},
      {" \t \tname", "name"},  // tabs are skipped like blanks
      {"name   ", "name"},
      {"name \t", "name"},
      {"a b  c  ", "a b  c"},
      {"\"a, b \"", "a, b "},  // quoted: comma and blanks kept
      {"  \"q\"", "q"},
      {"\"ab\"   ", "ab"},  // blanks after the closing quote
      {"\"ab\"x", REJECTED},
      {"\"ab\" x", REJECTED},
      {"\"ab\",", REJECTED},
      {"\"a\"\"b\"", REJECTED},
      {"a,b", REJECTED},
      {"a,", REJECTED},
      {",a", REJECTED},
      {"  ,", REJECTED},
      {"ab\"c,d\"", REJECTED},  // a quote inside an unquoted item does not protect the comma
      {"ab\"c", "ab\"c"},
      {"", ""},
      {"     ", ""},
      {" \t ", ""},
      {"\"\"", ""},
      {"\"abc  ", "abc  "},  // unclosed quote: to the end of the line, as typed
      {"\"x,y", "x,y"},
      {"\"", ""},
      {"\x81\xe1", "\x81\xe1"},  // code page 437 letters are ordinary characters
  };
  for (const ItemCase& c : cases) {
    EXPECT_EQ(ParseInputItem(c.line), c.item) << "line [" << c.line << "]";
  }
}

}  // namespace
}  // namespace qs
