#pragma once
// The floor the search's scan is measured against: the log read record by record from the
// newest to the oldest, one positioned 64-byte read each, every record tested for the text.
// No screen, no terminal: what reading the file costs.

#include <cstdint>
#include <string>
#include <string_view>

namespace qs::bench {

struct BareScanResult {
  int64_t records = 0;
  int64_t matches = 0;
};

// Throws std::runtime_error when the file cannot be opened or read.
BareScanResult BareScan(const std::string& file, std::string_view text);

}  // namespace qs::bench
