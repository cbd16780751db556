// Printing one record line on the screen model, as the scan does for every record: the
// number item, the tab, the 64 characters and the line end that scrolls rows 1-24.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string_view>

#include "callers/record_line.h"
#include "support/harness.h"

namespace qs::bench {
namespace {

CallerRecord SampleRecord() {
  constexpr std::string_view TEXT =
      "JOHN SMITH on at 01-29-84,  9:15 PM from FAIRFAX VA, 1200 BAUD, ";
  CallerRecord record;
  record.fill(' ');
  std::copy_n(TEXT.begin(), std::min(TEXT.size(), record.size()), record.begin());
  return record;
}

// Arg: the record number (six digits keep one row; seven move the text to the next row).
void BM_RecordLine(benchmark::State& state) {
  test::FakeConsole fake;
  Console& console = fake.console;
  console.SetColours(15, 1);
  console.Clear();
  console.Locate(24, 1);  // every line end scrolls, as in a running scan
  const CallerRecord record = SampleRecord();
  const int64_t n = state.range(0);
  for (auto _ : state) {
    RecordLine(console, n, record);
    benchmark::DoNotOptimize(console.screen().RowCells(24).data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordLine)->ArgName("number")->Arg(123456)->Arg(1234567);

}  // namespace
}  // namespace qs::bench
