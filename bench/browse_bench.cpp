// The browser's keys at the newest end of a sparse log of 5 GiB: the real BrowseCallers,
// each iteration one key from its hand-over to the program's next wait (the frame for it
// rendered on the way). Before each timed key an untimed one puts the page back where the
// timed key starts: the newest page for PgDn and End, one page down for PgUp, the oldest
// page for Home.

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "bench/bench_logs.h"
#include "bench/rendering_display.h"
#include "browse/browse.h"
#include "model/key_codes.h"
#include "terminal/system_clock.h"

namespace qs::bench {
namespace {

// Keys for one timed key and its untimed set-up key, alternately, until the benchmark has
// its iterations; then Esc. A key is handed over only at a wait, as when typed.
class TimedKeys final : public KeySource {
 public:
  TimedKeys(benchmark::State& state, RenderingDisplay& display, PcKey timed, PcKey setup)
      : state_(state), display_(display), timed_(timed), setup_(setup) {}

  std::optional<PcKey> PollKeyNow() override {
    if (!key_due_) return std::nullopt;
    key_due_ = false;
    switch (next_) {
      case Next::Start:
        next_ = Next::Setup;
        return PcKey::Char(' ');  // "Press any key to start.."
      case Next::Setup:
        next_ = Next::Timed;
        return setup_;
      case Next::Timed:
        break;
    }
    next_ = Next::Setup;
    if (!state_.KeepRunning()) return ESC_KEY;
    timing_ = true;
    bytes_at_start_ = display_.bytes();
    start_ = std::chrono::steady_clock::now();
    return timed_;
  }

  void WaitForInput(std::optional<SteadyTime>) override {
    if (timing_) {
      auto elapsed = std::chrono::steady_clock::now() - start_;
      state_.SetIterationTime(std::chrono::duration<double>(elapsed).count());
      bytes_ += display_.bytes() - bytes_at_start_;
      timing_ = false;
    }
    key_due_ = true;
  }

  void DiscardTypeAhead() override {}

  uint64_t timed_bytes() const { return bytes_; }

 private:
  enum class Next { Start, Setup, Timed };
  benchmark::State& state_;
  RenderingDisplay& display_;
  const PcKey timed_, setup_;
  Next next_ = Next::Start;
  bool key_due_ = false;
  bool timing_ = false;
  std::chrono::steady_clock::time_point start_;
  uint64_t bytes_at_start_ = 0;
  uint64_t bytes_ = 0;
};

void BM_BrowseKey(benchmark::State& state, int timed_scan, int setup_scan) {
  InDirectory here(SparseLogDir());
  RenderingDisplay display;
  TimedKeys keys(state, display, PcKey::Extended(timed_scan), PcKey::Extended(setup_scan));
  SystemClock clock;
  Console console(keys, display, clock);
  BrowseCallers(console, false);
  state.counters["bytes_per_key"] = benchmark::Counter(static_cast<double>(keys.timed_bytes()),
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_BrowseKey, pgdn_5GiB, SCAN_PGDN, SCAN_PGUP)->UseManualTime();
BENCHMARK_CAPTURE(BM_BrowseKey, pgup_5GiB, SCAN_PGUP, SCAN_PGDN)->UseManualTime();
BENCHMARK_CAPTURE(BM_BrowseKey, end_5GiB, SCAN_END, SCAN_HOME)->UseManualTime();
BENCHMARK_CAPTURE(BM_BrowseKey, home_5GiB, SCAN_HOME, SCAN_END)->UseManualTime();

}  // namespace
}  // namespace qs::bench
