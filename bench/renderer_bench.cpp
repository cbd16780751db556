// The renderer's frame: every cell of the screen changed, and one row changed. The bytes a
// frame sends are reported as a counter beside the time.

#include <benchmark/benchmark.h>

#include <string>

#include "model/renderer.h"
#include "model/screen.h"

namespace qs::bench {
namespace {

constexpr int CHANGED_ROW = 12;

// A code page 437 code for a cell: ASCII, box drawing and accented letters all appear, and
// screens of different `variant`s differ in every cell.
uint8_t CellCode(int row, int col, int variant) {
  return static_cast<uint8_t>(32 + (row * 80 + col * 7 + variant) % 224);
}

// Colours change every 10 cells, as a screen of coloured fields does.
void PaintRow(Screen& screen, int row, int variant) {
  for (int col = 1; col <= SCREEN_COLS; ++col) {
    if ((col - 1) % 10 == 0)
      screen.SetColours((row + col / 10 + variant) % 16, (row + variant) % 8);
    screen.PutCell(row, col, CellCode(row, col, variant));
  }
}

Screen PaintedScreen(int variant) {
  Screen screen;
  for (int row = 1; row <= SCREEN_ROWS; ++row) PaintRow(screen, row, variant);
  return screen;
}

// The same screen with only CHANGED_ROW repainted, and only that row marked as damaged.
Screen OneRowChanged(int variant) {
  Screen screen = PaintedScreen(0);
  screen.ClearDamage();
  PaintRow(screen, CHANGED_ROW, variant);
  return screen;
}

// Frames alternate between two screens, so each frame has every change to send again.
void RunFrames(benchmark::State& state, ColourStyle style, const Screen& first, const Screen& a,
               const Screen& b) {
  Renderer renderer(style);
  std::string out;
  renderer.Frame(first, out);  // the terminal now shows `first`
  uint64_t bytes = 0;
  bool odd = false;
  for (auto _ : state) {
    out.clear();
    renderer.Frame(odd ? b : a, out);
    odd = !odd;
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_FrameFullScreen(benchmark::State& state, ColourStyle style) {
  const Screen a = PaintedScreen(1), b = PaintedScreen(2);
  RunFrames(state, style, PaintedScreen(0), a, b);
}
BENCHMARK_CAPTURE(BM_FrameFullScreen, mono, ColourStyle::Mono);
BENCHMARK_CAPTURE(BM_FrameFullScreen, ansi16, ColourStyle::Ansi16);
BENCHMARK_CAPTURE(BM_FrameFullScreen, truecolour, ColourStyle::TrueColour);

void BM_FrameOneRow(benchmark::State& state, ColourStyle style) {
  const Screen a = OneRowChanged(1), b = OneRowChanged(2);
  RunFrames(state, style, PaintedScreen(0), a, b);
}
BENCHMARK_CAPTURE(BM_FrameOneRow, mono, ColourStyle::Mono);
BENCHMARK_CAPTURE(BM_FrameOneRow, ansi16, ColourStyle::Ansi16);
BENCHMARK_CAPTURE(BM_FrameOneRow, truecolour, ColourStyle::TrueColour);

}  // namespace
}  // namespace qs::bench
