// The search's scan of a million-record log with no match: the real SearchCallers on a
// console whose keys type the search text and Enter and then run out at the final wait.
// Set beside it, the bare block-read loop over the same file. Time per record.

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "bench/bare_scan.h"
#include "bench/bench_dir.h"
#include "bench/bench_logs.h"
#include "bench/rendering_display.h"
#include "callers/callers_file.h"
#include "model/key_codes.h"
#include "search/search.h"
#include "support/harness.h"
#include "terminal/system_clock.h"

namespace qs::bench {
namespace {

void SetPerRecord(benchmark::State& state, int64_t records) {
  state.counters["per_record"] = benchmark::Counter(
      static_cast<double>(records),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * records);
}

// Runs one search for NO_MATCH_TEXT to its final wait on `display`. Frames are paced by
// the real clock, as in the program.
void SearchToFinalWait(Display& display) {
  test::FakeClock key_clock;
  test::ScriptedKeys keys(key_clock);
  keys.Keys(NO_MATCH_TEXT).Key(std::string(1, KEY_ENTER));
  SystemClock clock;
  Console console(keys, display, clock);
  try {
    SearchCallers(console, false);
  } catch (const test::ScriptEnded&) {
    return;  // the final wait found no key left: the scan is over
  }
  throw std::logic_error("the search ended before its final wait");
}

// The screen goes to the test's in-memory display, which keeps a copy of each frame.
void BM_SearchScanMemoryDisplay(benchmark::State& state) {
  InDirectory here(MillionRecordDir());
  int64_t frames = 0;
  for (auto _ : state) {
    test::MemoryDisplay display;
    SearchToFinalWait(display);
    frames += display.frames;
  }
  SetPerRecord(state, MILLION_RECORDS);
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SearchScanMemoryDisplay)->Unit(benchmark::kMillisecond);

// The screen goes through the renderer, as to a terminal, the bytes counted and dropped.
void BM_SearchScanRendered(benchmark::State& state) {
  InDirectory here(MillionRecordDir());
  int64_t frames = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    RenderingDisplay display;
    SearchToFinalWait(display);
    frames += display.frames();
    bytes += display.bytes();
  }
  SetPerRecord(state, MILLION_RECORDS);
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  state.counters["terminal_bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SearchScanRendered)->Unit(benchmark::kMillisecond);

// The bare loop: the log read newest first in the program's blocks, a substring test a
// record.
void BM_BareReadLoop(benchmark::State& state) {
  const std::string file = (MillionRecordDir() / CALLERS_NAME).string();
  for (auto _ : state) {
    BareScanResult result = BareScan(file, NO_MATCH_TEXT);
    benchmark::DoNotOptimize(result);
  }
  SetPerRecord(state, MILLION_RECORDS);
}
BENCHMARK(BM_BareReadLoop)->Unit(benchmark::kMillisecond);

// The reads alone, the access time left alone, as the program opens the log.
void BM_ReadFloor(benchmark::State& state) {
  const std::string file = (MillionRecordDir() / CALLERS_NAME).string();
  for (auto _ : state) {
    BareScanResult result = ReadFloor(file);
    benchmark::DoNotOptimize(result);
  }
  SetPerRecord(state, MILLION_RECORDS);
}
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qs::bench
