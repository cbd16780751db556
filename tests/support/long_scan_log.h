#pragma once
// A callers log whose search for a name it lacks scans for a good while, for tests that
// act in the middle of a scan: its newest LONG_SCAN_TEXT_RECORDS records each hold their
// number and a text unlike their neighbours' (so that every frame of the scan redraws
// whole rows); below them lies a stretch the file system stores as a hole (records of
// NULs, hundreds of millions of them, costing no disk); record 1 holds `oldest`.

#include <cstdint>
#include <string>

namespace qs::test {

inline constexpr int64_t LONG_SCAN_TEXT_RECORDS = 1'000'000;
inline constexpr int64_t LONG_SCAN_HOLE_BYTES = int64_t{16} << 30;

// Writes CALLERS in the current directory; false when the file system refuses it.
bool WriteLongScanLog(const std::string& oldest);

}  // namespace qs::test
