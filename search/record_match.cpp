#include "search/record_match.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qs {

namespace {

#if defined(__SSE2__)
static_assert(RECORD_LENGTH == 64, "the vector test covers a record in four 16-byte blocks");

// Bit i set where record[i] == ch, for the 64 characters of a record.
uint64_t PositionsOf(const char* record, char ch) {
  const __m128i wanted = _mm_set1_epi8(ch);
  uint64_t positions = 0;
  for (int block = 0; block < 4; ++block) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + 16 * block));
    const auto found = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    positions |= uint64_t{found} << (16 * block);
  }
  return positions;
}
#endif

}  // namespace

bool RecordMatcher::Matches(const CallerRecord& record) const {
  const size_t length = text_.size();
  if (length == 0) return true;
  if (length > record.size()) return false;
#if defined(__SSE2__)
  // Starts s = 0 .. 64 - length: text_[0] at s and text_.back() at s + length - 1.
  uint64_t starts = PositionsOf(record.data(), text_.front()) &
                    (PositionsOf(record.data(), text_.back()) >> (length - 1));
  if (length > 2 && starts != 0) starts &= PositionsOf(record.data(), text_[1]) >> 1;
  // (No start past 64 - length survives: the shift brings in no last character there.)
  while (starts != 0) {
    const auto s = static_cast<size_t>(__builtin_ctzll(starts));
    if (length <= 2 || std::memcmp(record.data() + s + 1, text_.data() + 1, length - 2) == 0) {
      return true;
    }
    starts &= starts - 1;
  }
  return false;
#else
  return std::string_view(record.data(), record.size()).find(text_) != std::string_view::npos;
#endif
}

}  // namespace qs
