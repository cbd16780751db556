#include "search/record_matcher.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace qs {

namespace {

constexpr uint64_t ONES = 0x0101010101010101;
constexpr uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7F;
constexpr size_t WORD = sizeof(uint64_t);

// 0x80 in each byte of the word that is zero, 0 in every other byte (exact: no carry
// crosses a byte).
uint64_t ZeroBytes(uint64_t x) {
  return ~(((x & LOW_SEVEN) + LOW_SEVEN) | x | LOW_SEVEN);
}

uint64_t Load(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

}  // namespace

RecordMatcher::RecordMatcher(std::string_view text) : text_(text) {
  if (!text_.empty()) {
    first_ = ONES * static_cast<uint8_t>(text_.front());
    last_ = ONES * static_cast<uint8_t>(text_.back());
  }
}

bool RecordMatcher::Matches(const CallerRecord& record) const {
  const size_t m = text_.size();
  if (m == 0) return true;
  if (m > record.size()) return false;
  if constexpr (std::endian::native != std::endian::little) {
    return std::string_view(record.data(), record.size()).find(text_) != std::string_view::npos;
  } else {
    // The record with room behind it for the words that test the last byte.
    char bytes[RECORD_LENGTH + 2 * WORD] = {};
    std::memcpy(bytes, record.data(), record.size());
    const size_t last_start = record.size() - m;  // the last position the text can start at
    for (size_t block = 0; block <= last_start; block += WORD) {
      uint64_t candidates =
          ZeroBytes(Load(bytes + block) ^ first_) & ZeroBytes(Load(bytes + block + m - 1) ^ last_);
      if (last_start - block < WORD - 1) {
        candidates &= (uint64_t{1} << (8 * (last_start - block + 1))) - 1;  // past the end
      }
      while (candidates != 0) {
        const size_t at = block + static_cast<size_t>(std::countr_zero(candidates)) / 8;
        if (m <= 2 || std::memcmp(bytes + at + 1, text_.data() + 1, m - 2) == 0) return true;
        candidates &= candidates - 1;
      }
    }
    return false;
  }
}

}  // namespace qs
