#pragma once
// The pieces the sample-log generator builds its records from: a seeded random source,
// a line builder that needs no printf, and calendar dates. Integer arithmetic only and no
// standard distributions, so a seed gives the same log on every platform.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sample {

inline constexpr int RECORD_LENGTH = 64;
using Record = std::array<char, RECORD_LENGTH>;

class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // 0 .. n-1 (n > 0).
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  // True `per_mille` times in a thousand.
  bool Chance(uint32_t per_mille) { return Below(1000) < per_mille; }
  template <typename T, size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[Below(static_cast<uint32_t>(N))];
  }

 private:
  uint64_t state_;
};

// A line of text being put together without printf: a logon line runs past 64
// characters, so the buffer holds more than one record.
class Line {
 public:
  Line& Put(std::string_view s) {
    for (char c : s) PutChar(c);
    return *this;
  }
  Line& PutChar(char c) {
    if (len_ < CAPACITY) text_[len_++] = c;
    return *this;
  }
  // `value` in decimal, at least `width` digits with leading zeros.
  Line& PutDigits(uint32_t value, int width) {
    char digits[10];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && n < 10);
    for (int i = n; i < width; ++i) PutChar('0');
    while (n > 0) PutChar(digits[--n]);
    return *this;
  }
  // `value` with a leading blank below 10 (a two-character field).
  Line& PutBlankPadded(uint32_t value) {
    if (value < 10) PutChar(' ');
    return PutDigits(value, 1);
  }
  int size() const { return len_; }
  std::string_view view() const { return {text_, static_cast<size_t>(len_)}; }
  // Characters from..from+63, blank-padded, as a record.
  Record Slice(int from) const {
    Record r;
    r.fill(' ');
    for (int i = 0; i < RECORD_LENGTH && from + i < len_; ++i) r[i] = text_[from + i];
    return r;
  }

 private:
  static constexpr int CAPACITY = 160;
  char text_[CAPACITY];
  int len_ = 0;
};

// A point in the board's life, counted in seconds from 1 January 1984, 00:00.
struct Moment {
  int64_t seconds = 0;
  int64_t Day() const { return seconds / 86400; }
  uint32_t Hour() const { return static_cast<uint32_t>(seconds % 86400 / 3600); }
  uint32_t Minute() const { return static_cast<uint32_t>(seconds % 3600 / 60); }
  uint32_t Second() const { return static_cast<uint32_t>(seconds % 60); }
};

struct CivilDate {
  int64_t year;
  uint32_t month, day;
};

// Days since 1984-01-01 to a calendar date (proleptic Gregorian).
inline CivilDate DateOf(int64_t day) {
  // Counted from 0000-03-01 instead, then the era algorithm of the civil calendar.
  int64_t z = day + 724581;  // 1984-01-01 is day 724581 from 0000-03-01
  int64_t era = z / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  auto d = static_cast<uint32_t>(doy - (153 * mp + 2) / 5 + 1);
  auto m = static_cast<uint32_t>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

}  // namespace sample
