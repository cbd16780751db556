#include "model/input_item.h"

namespace qs {

// Details of the rules:
//  - tabs count as blanks, both when skipping leading blanks and when removing trailing ones;
//  - only a double quote that is the item's first character opens a quoted item; a quote
//    further on in an unquoted item is an ordinary character;
//  - after a closing quote only blanks may follow; "" gives the empty text;
//  - an unclosed quote runs to the end of the line, taken as typed (trailing blanks kept);
//  - an unquoted item ends at the first comma, and a comma there always rejects the line.

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool OnlyBlanks(std::string_view text) {
  for (char c : text) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ParseInputItem(std::string_view line) {
  size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  std::string_view rest = line.substr(start);
  if (rest.empty()) return std::string();

  if (rest.front() == '"') {
    std::string_view inside = rest.substr(1);
    size_t close = inside.find('"');
    if (close == std::string_view::npos) return std::string(inside);
    if (!OnlyBlanks(inside.substr(close + 1))) return std::nullopt;
    return std::string(inside.substr(0, close));
  }

  if (rest.find(',') != std::string_view::npos) return std::nullopt;
  size_t end = rest.size();
  while (end > 0 && IsBlank(rest[end - 1])) --end;
  return std::string(rest.substr(0, end));
}

}  // namespace qs
