/*
 * Lays fixed 64-byte records end to end without separators, so record n starts at byte (n - 1) *
 * 64.
 */
#include "support/records.h"

namespace qs::test {

std::string Record(const std::string& text) {
  std::string r = text.substr(0, 64);
  r.resize(64, ' ');
  return r;
}

std::string Records(int count, const std::vector<std::pair<int, std::string>>& texts) {
  std::string all;
  all.reserve(static_cast<size_t>(count) * 64);
  for (int n = 1; n <= count; ++n) {
    std::string text = "RECORD " + std::to_string(n);
    // A number listed twice takes its last text; one outside 1 to `count` changes nothing.
    for (const auto& [k, t] : texts) {
      if (k == n) text = t;
    }
    all += Record(text);
  }
  return all;
}

}  // namespace qs::test
