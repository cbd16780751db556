/*
 * Passes keys from the source to the program and sends frames to the display between them. A
 * blocking call presents first; the polling path asks the clock only now and then, because reading
 * it at each poll would slow a fast scan.
 */
#include "model/console.h"

#include <algorithm>

namespace qs {

std::optional<PcKey> Console::ReadKey() {
  std::optional<PcKey> key = keys_.PollKey();
  if (!key && FrameDue()) Present();
  return key;
}

bool Console::FrameDueByTheClock() {
  const SteadyTime now = clock_.Monotonic();
  // Reads that come too close together double the number of polls between them, up to the maximum;
  // others halve it, down to 1. From 1, six quick reads in a row reach 64.
  if (now - last_clock_read_ < CLOCK_READ_INTERVAL) {
    polls_per_clock_read_ = std::min(polls_per_clock_read_ * 2, MAX_POLLS_PER_CLOCK_READ);
  } else {
    polls_per_clock_read_ = std::max(polls_per_clock_read_ / 2, 1);
  }
  polls_left_ = polls_per_clock_read_;
  last_clock_read_ = now;
  return now - last_frame_ >= FRAME_INTERVAL;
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
  auto to_next = seconds(1) - (since_epoch - duration_cast<seconds>(since_epoch));
  keys_.WaitForInput(clock_.Monotonic() + duration_cast<steady_clock::duration>(to_next));
}

void Console::Pause(std::chrono::milliseconds ms) {
  Present();
  clock_.Sleep(ms);
}

void Console::Present() {
  // The bells are only looked at here and taken once the frame is accepted, so a refusal leaves
  // them and the damage for the next try.
  if (display_.Present(screen_, screen_.bells())) {
    screen_.TakeBells();  // rung, with the frame that took them
    screen_.ClearDamage();
  }
  // Set after a refusal too, so ReadKey waits a whole FRAME_INTERVAL before trying again.
  last_frame_ = clock_.Monotonic();
}

}  // namespace qs
