// The input decoder on a long stream of the bytes terminals send: typed characters, cursor
// and paging keys in their CSI and SS3 forms, modified keys, function keys, Alt keys,
// UTF-8, the extended-protocol forms and the terminal's answers, fed in reads of a given
// size. Keys per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/input_decoder.h"

namespace qs::bench {
namespace {

// Each entry is a complete sequence and none is a lone ESC. ESC followed by 1 is spelled as two
// literals because a hex escape takes in every hex digit after it, so in one literal the 1 would
// become part of the escape.
constexpr std::array<std::string_view, 32> SEQUENCES = {"a",
                                                        "Z",
                                                        "7",
                                                        " ",
                                                        "\r",
                                                        "\x7f",
                                                        "\t",
                                                        "\x03",
                                                        "\x1b[A",
                                                        "\x1b[B",
                                                        "\x1bOC",
                                                        "\x1bOD",
                                                        "\x1b[5~",
                                                        "\x1b[6~",
                                                        "\x1b[H",
                                                        "\x1b[F",
                                                        "\x1b[1~",
                                                        "\x1b[4~",
                                                        "\x1b[1;5D",
                                                        "\x1b[1;3C",
                                                        "\x1b[6;5~",
                                                        "\x1b[2~",
                                                        "\x1b[3~",
                                                        "\x1bOP",
                                                        "\x1b[15~",
                                                        "\x1b[24;2~",
                                                        "\x1bx",
                                                        "\x1b"
                                                        "1",
                                                        "\xc3\xa9",
                                                        "\xe2\x96\x88",
                                                        "\x1b[27;5;9~",
                                                        "\x1b[99;5u"};

// Counts sequences, not bytes: an entry is 1 to 9 bytes long.
constexpr int STREAM_SEQUENCES = 100000;

// The same pseudo-random mix on every run.
std::string MixedStream() {
  std::string stream;
  uint32_t state = 12345;
  for (int i = 0; i < STREAM_SEQUENCES; ++i) {
    // Unsigned 32-bit arithmetic wraps, which gives the generator its modulus of 2^32. The first
    // step takes 12345 to 87628868.
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after a few steps, so the index comes from bit 16
    // upwards. 87628868 >> 16 is 1337, and 1337 % 32 is 25, which picks "\x1b[24;2~" first.
    stream += SEQUENCES[(state >> 16) % SEQUENCES.size()];
  }
  return stream;
}

// Arg: the size of each read.
void BM_InputDecoderStream(benchmark::State& state) {
  const std::string stream = MixedStream();
  const size_t chunk = static_cast<size_t>(state.range(0));
  // One fixed time serves every call, so no time passes for the decoder between reads and the loop
  // pays for no clock calls.
  const SteadyTime now = std::chrono::steady_clock::now();
  int64_t keys = 0;
  for (auto _ : state) {
    // A new decoder for each pass keeps input left over at the end of one from reaching the next.
    InputDecoder decoder;
    std::string_view rest = stream;
    while (!rest.empty()) {
      // The last read may be shorter. The size must be above 0, or `rest` would never shrink.
      const size_t n = std::min(chunk, rest.size());
      decoder.Feed(rest.substr(0, n), now);
      rest.remove_prefix(n);
      // Keys and answers are drained after every read, so the queues do not build up over the
      // stream. With reads of 1 byte, "\x1b[A" takes three turns of the outer loop.
      while (auto key = decoder.NextKey(now)) {
        benchmark::DoNotOptimize(*key);
        ++keys;
      }
      while (auto answer = decoder.NextAnswer()) benchmark::DoNotOptimize(*answer);
    }
  }
  // `keys` adds up over all iterations, and kIsRate divides that total by the measured time.
  state.counters["keys"] =
      benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_InputDecoderStream)->ArgName("read")->Arg(1)->Arg(16)->Arg(4096);

}  // namespace
}  // namespace qs::bench
