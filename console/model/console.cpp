/*
 * Joins key polling to frame output: a wait presents the screen before it blocks, and a frame the
 * display refuses still restarts the frame interval.
 */
#include "model/console.h"

namespace qs {

std::optional<PcKey> Console::ReadKey() {
  std::optional<PcKey> key = keys_.PollKey();
  if (!key && FrameDue()) Present();
  return key;
}

PcKey Console::WaitKey() {
  for (;;) {
    if (std::optional<PcKey> key = keys_.PollKey()) return *key;
    Present();
    keys_.WaitForInput(std::nullopt);
  }
}

void Console::WaitKeyOrNextSecond() {
  Present();
  using namespace std::chrono;
  WallTime now = clock_.Now();
  auto since_epoch = now.time_since_epoch();
  // One second less the fraction already gone: at 12.3 s the wait is 0.7 s, exactly on a second a
  // full one.
  auto to_next = seconds(1) - (since_epoch - duration_cast<seconds>(since_epoch));
  keys_.WaitForInput(clock_.Monotonic() + duration_cast<steady_clock::duration>(to_next));
}

void Console::Pause(std::chrono::milliseconds ms) {
  Present();
  clock_.Sleep(ms);
}

void Console::Present() {
  if (display_.Present(screen_, screen_.bells())) {
    screen_.TakeBells();  // rung, with the frame that took them
    screen_.ClearDamage();
  }
  last_frame_ = clock_.Monotonic();
}

}  // namespace qs
