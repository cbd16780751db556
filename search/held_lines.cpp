#include "search/held_lines.h"

#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "callers/record_line.h"

namespace qs {

namespace {

// The codes that can leave row 24 or ring: bell, home, clear, left, up.
constexpr uint32_t LEAVING_CODES = (1u << 7) | (1u << 11) | (1u << 12) | (1u << 29) | (1u << 30);

// True when some byte of the record is below 32.
bool HasControlByte(const CallerRecord& text) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: a byte is below 32 where the smaller of it and 31 is itself.
  static_assert(RECORD_LENGTH % 16 == 0);
  const __m128i highest_control = _mm_set1_epi8(31);
  __m128i controls = _mm_setzero_si128();
  for (size_t i = 0; i < text.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    controls = _mm_or_si128(controls, _mm_cmpeq_epi8(_mm_min_epu8(bytes, highest_control), bytes));
  }
  return _mm_movemask_epi8(controls) != 0;
#else
  // Eight bytes at a time.
  static_assert(RECORD_LENGTH % sizeof(uint64_t) == 0);
  constexpr uint64_t ONES = 0x0101010101010101;
  constexpr uint64_t HIGHS = 0x8080808080808080;
  uint64_t any = 0;
  for (size_t i = 0; i < text.size(); i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    any |= (word - 32 * ONES) & ~word & HIGHS;
  }
  return any != 0;
#endif
}

bool AtBottomRowStart(const Screen& s) {
  return s.row() == TEXT_ROWS && s.col() == 1;
}

}  // namespace

bool HeldRecordLines::StaysOnBottomRow(const CallerRecord& text) {
  // Most records hold no byte below 32 at all: that is tested for the whole record first.
  if (!HasControlByte(text)) return true;
  for (char ch : text) {
    const auto code = static_cast<uint8_t>(ch);
    if (code < 32 && ((LEAVING_CODES >> code) & 1u) != 0) return false;
  }
  return true;
}

void HeldRecordLines::Print(Console& c, int64_t n, const CallerRecord& text) {
  assert(empty() || AtBottomRowStart(c.screen()));  // nothing printed since the first held
  if ((empty() && !AtBottomRowStart(c.screen())) || !StaysOnBottomRow(text)) {
    PrintHeld(c);
    RecordLine(c, n, text);
    return;
  }
  Line& line = lines_[next_];  // over the oldest when full: it scrolls away unseen
  line.n = n;
  line.text = text;
  next_ = next_ + 1 == CAPACITY ? 0 : next_ + 1;
  if (count_ < CAPACITY) ++count_;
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
