#include "callers/record_line.h"

#include <string>
#include <string_view>

namespace qs {

void RecordLine(Console& console, int64_t n, const CallerRecord& text) {
  console.PrintNumber(n);
  console.Tab(9);
  console.PrintLine(std::string_view(text.data(), text.size()));
}

void MarkedRecordLine(Console& console, int64_t n, const CallerRecord& text) {
  console.PrintNumber(n);
  console.Tab(8);
  std::string item(1, DIAMOND);
  item.append(text.data(), text.size());
  console.PrintLine(item);
}

}  // namespace qs
