#include "search/held_lines.h"

#include "callers/record_line.h"

namespace qs {

bool HeldRecordLines::HasLeavingCode(RecordBytes text) {
  for (char ch : text) {
    const auto code = static_cast<uint8_t>(ch);
    if (code < 32 && ((ROW_LEAVING_CODES >> code) & 1u) != 0) return true;
  }
  return false;
}

void HeldRecordLines::PrintNow(Console& c, int64_t n, RecordBytes text) {
  PrintHeld(c);
  RecordLine(c, n, CopyOf(text));
}

void HeldRecordLines::PrintHeld(Console& c) {
  size_t i = (next_ + CAPACITY - count_) % CAPACITY;  // the oldest
  for (; count_ > 0; --count_) {
    RecordLine(c, lines_[i].n, lines_[i].text);
    i = i + 1 == CAPACITY ? 0 : i + 1;
  }
  next_ = 0;
}

}  // namespace qs
