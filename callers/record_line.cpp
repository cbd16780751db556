#include "callers/record_line.h"

#include <string>
#include <string_view>

namespace qs {
namespace {

inline constexpr int TEXT_COLUMN = 9;
inline constexpr int MARKER_COLUMN = 8;

// The number item, then blanks up to `column` where the number left the position at or
// before it; past it, nothing, so that what follows stays on the number's row.
void NumberUpTo(Console& console, int64_t n, int column) {
  console.PrintNumber(n);
  if (console.screen().col() <= column) console.Tab(column);
}

}  // namespace

void RecordLine(Console& console, int64_t n, const CallerRecord& text) {
  NumberUpTo(console, n, TEXT_COLUMN);
  console.PrintLine(std::string_view(text.data(), text.size()));
}

void MarkedRecordLine(Console& console, int64_t n, const CallerRecord& text) {
  NumberUpTo(console, n, MARKER_COLUMN);
  std::string item(1, DIAMOND);
  item.append(text.data(), text.size());
  console.PrintLine(item);
}

}  // namespace qs
