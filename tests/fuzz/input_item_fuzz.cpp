// Fuzz target for the line input's item rules: any bytes as a typed line.
//
// Input: the line itself.
// Checks, for every line:
//  - an accepted item is a piece of the line, so never longer than it;
//  - it starts or ends with a blank or tab only when the line's item was quoted;
//  - an accepted unquoted line holds no comma; after a closing quote only blanks follow;
//  - a rejected line has a comma outside quotes or text after the closing quote;
//  - blanks and tabs put before the line change nothing;
//  - the item, typed again (quoted when it holds no double quote), gives itself back;
//  - the item is the one a model of the rules, built from splits of the line rather than
//    a scan of it, gives.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "model/input_item.h"

namespace {

using qs::fuzz::Escaped;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool OnlyBlanks(std::string_view text) {
  for (char c : text) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

// The item rules by cutting the line into pieces: the blanks before the item, then a quoted
// item up to its closing quote (or the end) with only blanks after it, or an unquoted one
// with no comma, its trailing blanks cut off.
std::optional<std::string> ModelItem(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string();
  const std::string_view rest = line.substr(first);
  if (rest.front() == '"') {
    const std::string_view inside = rest.substr(1);
    const size_t close = inside.find('"');
    if (close == std::string_view::npos) return std::string(inside);
    if (inside.substr(close + 1).find_first_not_of(" \t") != std::string_view::npos) {
      return std::nullopt;
    }
    return std::string(inside.substr(0, close));
  }
  if (rest.find(',') != std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, rest.find_last_not_of(" \t") + 1));
}

std::string Shown(const std::optional<std::string>& item) {
  return item ? "[" + Escaped(*item) + "]" : "rejected";
}

void CheckLine(std::string_view line) {
  const std::optional<std::string> item = qs::ParseInputItem(line);
  const std::string what = "line [" + Escaped(line) + "] gave " + Shown(item);

  size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  const std::string_view rest = line.substr(start);
  const bool quoted = !rest.empty() && rest.front() == '"';
  const size_t close = quoted ? rest.find('"', 1) : std::string_view::npos;
  const bool open_quote = quoted && close == std::string_view::npos;

  if (item) {
    FUZZ_CHECK(item->size() <= line.size(), what);
    FUZZ_CHECK(line.find(*item) != std::string_view::npos, what);
    if (!item->empty() && IsBlank(item->front())) FUZZ_CHECK(quoted, what);
    if (!item->empty() && IsBlank(item->back())) FUZZ_CHECK(quoted, what);
    if (!quoted) FUZZ_CHECK(rest.find(',') == std::string_view::npos, what);
    if (quoted && !open_quote) FUZZ_CHECK(OnlyBlanks(rest.substr(close + 1)), what);
    if (quoted) FUZZ_CHECK(item->find('"') == std::string::npos, what);
  } else {
    const bool comma_outside = !quoted && rest.find(',') != std::string_view::npos;
    const bool text_after_quote = quoted && !open_quote && !OnlyBlanks(rest.substr(close + 1));
    FUZZ_CHECK(comma_outside || text_after_quote, what);
  }

  FUZZ_CHECK(item == ModelItem(line), what + "; the model gives " + Shown(ModelItem(line)));

  const std::string padded = " \t " + std::string(line);
  FUZZ_CHECK(qs::ParseInputItem(padded) == item,
             what + "; with blanks before it gave " + Shown(qs::ParseInputItem(padded)));

  if (item) {
    const std::string again = item->find('"') == std::string::npos ? "\"" + *item + "\"" : *item;
    FUZZ_CHECK(qs::ParseInputItem(again) == item, what + "; typed again as [" + Escaped(again) +
                                                      "] it gave " +
                                                      Shown(qs::ParseInputItem(again)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckLine(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
