#pragma once
// Whether a record holds the search text: anywhere in its 64 characters, byte for byte.
// The scan asks this of every record, so it is built once per search and answers without
// a call for almost every record: where the machine has 16-byte vector compares, the
// positions whose first and last characters match are found for the whole record at once,
// against the two characters spread over vectors once per search, and only those
// positions (a few records in a hundred in a real log) are compared in full.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "callers/callers_file.h"

namespace qs {

class RecordMatcher {
 public:
  explicit RecordMatcher(std::string_view text);
  bool Matches(RecordBytes record) const;

 private:
  std::string text_;
#if defined(__SSE2__)
  // Whether the text is whole at one of `starts` (bit s: the record from byte s).
  bool WholeAtOneOf(RecordBytes record, uint64_t starts) const;

  static_assert(RECORD_LENGTH == 64, "the vector test covers a record in four 16-byte blocks");

  // Bit i set where record[i] is the character spread over `wanted`.
  static uint64_t PositionsOf(RecordBytes record, __m128i wanted) {
    uint64_t positions = 0;
    for (int block = 0; block < 4; ++block) {
      const __m128i bytes =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(record.data() + 16 * block));
      const auto found = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
      positions |= uint64_t{found} << (16 * block);
    }
    return positions;
  }

  // The text's length less one: where its last character lies (a text of 1 to 64
  // characters gives 0 to 63; an empty text wraps round to the largest value).
  size_t last_at() const {
    return text_.size() - 1;
  }

  __m128i first_{};  // the text's first and last characters, each spread
  __m128i last_{};
#endif
};

inline bool RecordMatcher::Matches(RecordBytes record) const {
#if defined(__SSE2__)
  if (last_at() >= RECORD_LENGTH) return text_.empty();  // none, or more than a record
  // Starts s = 0 .. 64 - length survive: no last character comes in past the record's end.
  const uint64_t starts = PositionsOf(record, first_) & (PositionsOf(record, last_) >> last_at());
  return starts != 0 && WholeAtOneOf(record, starts);
#else
  return std::string_view(record.data(), record.size()).find(text_) != std::string_view::npos;
#endif
}

}  // namespace qs
