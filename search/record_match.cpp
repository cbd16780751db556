#include "search/record_match.h"

#include <cstring>

namespace qs {

RecordMatcher::RecordMatcher(std::string_view text) : text_(text) {
#if defined(__SSE2__)
  if (last_at() >= RECORD_LENGTH) return;  // Matches() needs no vectors
  first_ = _mm_set1_epi8(text_.front());
  last_ = _mm_set1_epi8(text_.back());
#endif
}

#if defined(__SSE2__)
bool RecordMatcher::WholeAtOneOf(RecordBytes record, uint64_t starts) const {
  // The first and last characters match at every start: the rest is compared.
  const size_t length = text_.size();
  for (; starts != 0; starts &= starts - 1) {
    const auto s = static_cast<size_t>(__builtin_ctzll(starts));
    if (length <= 2 || std::memcmp(record.data() + s + 1, text_.data() + 1, length - 2) == 0) {
      return true;
    }
  }
  return false;
}
#endif

}  // namespace qs
