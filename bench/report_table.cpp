/*
 * Turns benchmark figures into short strings and prints them in aligned columns. Callers build
 * rows from the unit helpers' strings, so the table deals only with text and never with units.
 * Printing takes two passes, because a column's width is known only once its heading and every
 * cell under it have been measured. No state is kept between calls.
 */
#include "bench/report_table.h"

#include <unistd.h>

#include <algorithm>
#include <array>

namespace qs::bench {

namespace {

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Three significant figures, at most three decimals.
std::string Significant(double value) {
  // The thresholds see the unrounded value: 12.34 gives 12.3 and 1.234 gives 1.23. Below 1, small
  // values keep fewer figures, so 0.0314 gives 0.031.
  if (value >= 100) return Format("%.0f", value);
  if (value >= 10) return Format("%.1f", value);
  if (value >= 1) return Format("%.2f", value);
  return Format("%.3f", value);
}

}  // namespace

std::string Milliseconds(double seconds) {
  return Significant(seconds * 1e3) + " ms";
}
std::string Seconds(double seconds) {
  return Format("%.2f s", seconds);
}
std::string MiB(int64_t kib) {
  return Format("%.2f MiB", static_cast<double>(kib) / 1024);
}
std::string Ratio(double ratio) {
  return Format("%.2fx", ratio);
}
std::string Percent(double percent) {
  return Significant(percent) + " %";
}

std::string ByteCount(uint64_t bytes) {
  std::string digits = std::to_string(bytes);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A space goes in wherever a multiple of three digits remains: 12345 breaks before index 2,
    // giving 12 345. Testing i > 0 keeps 123456 from starting with a space.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}

void PrintHeading(const std::string& what, int cpu, std::FILE* out) {
  std::fprintf(out, "\n%s, %ld CPUs", what.c_str(), sysconf(_SC_NPROCESSORS_ONLN));
  if (cpu >= 0) std::fprintf(out, ", measured processes bound to CPU %d", cpu);
}

void PrintTable(const std::vector<ReportRow>& rows, std::FILE* out, const std::string& bytes_head) {
  const std::array<std::string, 7> heads = {"case",     "CPU",    "wall", "peak memory",
                                            bytes_head, "target", ""};
  auto cells = [](const ReportRow& r) {
    // An unset verdict prints as blank, unlike false, which prints as MISSED.
    std::string verdict = !r.met ? "" : *r.met ? "met" : "MISSED";
    return std::array<std::string, 7>{r.name, r.cpu, r.wall, r.memory, r.bytes, r.target, verdict};
  };
  std::array<size_t, 7> width{};
  for (size_t c = 0; c < width.size(); ++c) width[c] = heads[c].size();
  for (const ReportRow& r : rows) {
    auto row = cells(r);
    for (size_t c = 0; c < width.size(); ++c) width[c] = std::max(width[c], row[c].size());
  }
  auto print = [&](const std::array<std::string, 7>& row) {
    for (size_t c = 0; c < row.size(); ++c) {
      // Names and targets read left to right; figures line up on the right.
      const bool left = c == 0 || c >= 5;
      std::fprintf(out, left ? "%-*s" : "%*s", static_cast<int>(width[c]), row[c].c_str());
      std::fputs(c + 1 < row.size() ? "  " : "\n", out);
    }
  };
  print(heads);
  // Seven columns have six gaps of two spaces, so the rule's length starts at 12.
  size_t total = 2 * (width.size() - 1);
  for (size_t w : width) total += w;
  std::fprintf(out, "%s\n", std::string(total, '-').c_str());
  for (const ReportRow& r : rows) print(cells(r));
}

}  // namespace qs::bench
