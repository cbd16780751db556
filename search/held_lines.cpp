/*
 * Held lines form a ring walked from the oldest: printing empties it in order, while keeping only
 * copies borrowed text into each line's own storage.
 */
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

void HeldRecordLines::Keep() {
  for (size_t k = 0, i = Oldest(); k < count_; ++k, i = i + 1 == CAPACITY ? 0 : i + 1) {
    Line& line = lines_[i];
    if (line.where != line.own.data()) {
      std::memcpy(line.own.data(), line.where, line.own.size());
      line.where = line.own.data();
    }
  }
}

void HeldRecordLines::PrintHeld(Console& c) {
  size_t i = Oldest();
  // count_ drops only after its line is printed, so if RecordLine throws, Oldest() still points at
  // that line.
  for (; count_ > 0; --count_) {
    RecordLine(c, lines_[i].n, CopyOf(RecordBytes(lines_[i].where, RECORD_LENGTH)));
    i = i + 1 == CAPACITY ? 0 : i + 1;
  }
  next_ = 0;
}

}  // namespace qs
