#pragma once
// What the search's scan is measured against: the log read from the newest record to the
// oldest in the program's aligned blocks, each record handed on where the block holds it.
// No screen, no terminal.
//  - BareScan: every record also tested for the text, the file opened plainly (its
//    access time kept up by the system as for any reader);
//  - ReadFloor: the reads alone, the access time left alone (O_NOATIME), as the program
//    opens the log: what the reads cost, and nothing else.

#include <cstdint>
#include <string>
#include <string_view>

namespace qs::bench {

struct BareScanResult {
  int64_t records = 0;
  int64_t matches = 0;
};

// Both throw std::runtime_error when the file cannot be opened or read.
BareScanResult BareScan(const std::string& file, std::string_view text);
BareScanResult ReadFloor(const std::string& file);

}  // namespace qs::bench
