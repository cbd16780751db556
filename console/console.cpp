/*
 * Ties key polling to frame output. The calls that wait or pause present the screen before
 * blocking, so the user sees the newest output, while ReadKey presents only when no key came and
 * the last frame is old enough.
 */
#include "console/console.h"

namespace qs {

std::string Console::ReadKey() {
  std::string key = keys_.PollKey();
  if (key.empty() && clock_.Monotonic() - last_frame_ >= FRAME_INTERVAL) Present();
  return key;
}

std::string Console::WaitKey() {
  for (;;) {
    std::string key = keys_.PollKey();
    if (!key.empty()) return key;
    Present();
    keys_.WaitForInput(std::nullopt);
  }
}

void Console::WaitKeyOrNextSecond() {
  Present();
  using namespace std::chrono;
  WallTime now = clock_.Now();
  auto since_epoch = now.time_since_epoch();
  // The rest of the current second: at 12.3 s it is 0.7 s, and exactly on a second a full one.
  auto to_next = seconds(1) - (since_epoch - duration_cast<seconds>(since_epoch));
  keys_.WaitForInput(clock_.Monotonic() + duration_cast<steady_clock::duration>(to_next));
}

void Console::Pause(std::chrono::milliseconds ms) {
  Present();
  clock_.Sleep(ms);
}

void Console::Present() {
  // Bells add up in bells_ until the display takes a frame, so a refused frame loses none.
  bells_ += screen_.TakeBells();
  if (display_.Present(screen_, bells_)) {
    bells_ = 0;
    screen_.ClearDamage();
  }
  last_frame_ = clock_.Monotonic();
}

std::string UpperKey(std::string key) {
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

}  // namespace qs
