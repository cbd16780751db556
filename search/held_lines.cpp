#include "search/held_lines.h"

#include <cassert>
#include <cstring>

#include "callers/record_line.h"

namespace qs {

namespace {

// The codes that can leave row 24 or ring: bell, home, clear, left, up.
constexpr uint32_t LEAVING_CODES = (1u << 7) | (1u << 11) | (1u << 12) | (1u << 29) | (1u << 30);

// True when some byte of the word is below 32 (eight bytes at once).
bool HasControlByte(uint64_t word) {
  constexpr uint64_t ONES = 0x0101010101010101;
  constexpr uint64_t HIGHS = 0x8080808080808080;
  return ((word - 32 * ONES) & ~word & HIGHS) != 0;
}

bool AtBottomRowStart(const Screen& s) {
  return s.row() == TEXT_ROWS && s.col() == 1;
}

}  // namespace

bool HeldRecordLines::StaysOnBottomRow(const CallerRecord& text) {
  // Most records hold no byte below 32 at all: eight bytes are tested at a time first.
  static_assert(RECORD_LENGTH % sizeof(uint64_t) == 0);
  bool control = false;
  for (size_t i = 0; i < text.size(); i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    control |= HasControlByte(word);
  }
  if (!control) return true;
  for (char ch : text) {
    const auto code = static_cast<uint8_t>(ch);
    if (code < 32 && ((LEAVING_CODES >> code) & 1u) != 0) return false;
  }
  return true;
}

void HeldRecordLines::Print(Console& c, int64_t n, const CallerRecord& text) {
  assert(empty() || AtBottomRowStart(c.screen()));  // nothing printed since the first held
  if (StaysOnBottomRow(text) && (!empty() || AtBottomRowStart(c.screen()))) {
    if (count_ < CAPACITY) {
      lines_[(first_ + count_) % CAPACITY] = {n, text};
      ++count_;
    } else {
      lines_[first_] = {n, text};  // the oldest scrolls away unseen
      first_ = (first_ + 1) % CAPACITY;
    }
    return;
  }
  PrintHeld(c);
  RecordLine(c, n, text);
}

void HeldRecordLines::PrintHeld(Console& c) {
  for (size_t i = 0; i < count_; ++i) {
    const Line& line = lines_[(first_ + i) % CAPACITY];
    RecordLine(c, line.n, line.text);
  }
  first_ = 0;
  count_ = 0;
}

}  // namespace qs
