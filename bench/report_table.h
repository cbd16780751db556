#pragma once
// The whole-program benchmark's table: one row per figure, the target beside it.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace qs::bench {

struct ReportRow {
  std::string name;
  std::string cpu, wall, memory, bytes;  // formatted; empty where the figure does not apply
  std::string target;                    // empty where the row has no target of its own
  std::optional<bool> met;
};

// The line a table comes under, begun: a blank line, `what`, the CPUs of the machine and
// the one the measured processes were bound to (-1: none). The caller ends the line.
void PrintHeading(const std::string& what, int cpu, std::FILE* out);

// `bytes_head` names the column of ReportRow::bytes.
void PrintTable(const std::vector<ReportRow>& rows, std::FILE* out,
                const std::string& bytes_head = "terminal bytes");

std::string Milliseconds(double seconds);  // "12.3 ms", "0.184 ms"
std::string Seconds(double seconds);       // "10.00 s"
std::string MiB(int64_t kib);              // "2.41 MiB"
std::string ByteCount(uint64_t bytes);     // "1 234 567"
std::string Ratio(double ratio);           // "1.23x"
std::string Percent(double percent);       // "0.031 %"

}  // namespace qs::bench
