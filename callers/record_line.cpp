#include "callers/record_line.h"

#include <string_view>

namespace qs {

void RecordLine(Console& console, int64_t n, const CallerRecord& text) {  // stub
  console.PrintNumber(n);
  console.Tab(9);
  console.PrintLine(std::string_view(text.data(), text.size()));
}

void MarkedRecordLine(Console& console, int64_t n, const CallerRecord& text) {
  RecordLine(console, n, text);
}

}  // namespace qs
