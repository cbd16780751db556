#pragma once
// The console the program talks to: the screen model, a key source, a display and a
// clock behind the calls the program makes. The terminal is both key source and display
// in the real program; tests swap in scripted keys, a fixed clock and an in-memory display.
// A key poll the source has found quiet costs a count (poll_throttle.h), and so does the
// frame check after it. Errors: a run-time error of the program is an exception
// (runtime_error.h); the model's pure rules answer with plain values.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "model/clock.h"
#include "model/key_codes.h"
#include "model/poll_throttle.h"
#include "model/screen.h"

namespace qs {

// Where keys come from.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key, or nothing when none is waiting. Never blocks. Polls the source has
  // found quiet cost no call (the throttle's countdown).
  std::optional<PcKey> PollKey() {
    if (throttle_.SkipPoll()) return {};
    return PollKeyNow();
  }
  // The last poll was answered by the countdown: the source was not asked.
  bool LastPollSkipped() const { return throttle_.last_poll_skipped(); }
  // Blocks until a key may be waiting or `until` has passed (no deadline: until input).
  // May return early; callers poll again.
  virtual void WaitForInput(std::optional<SteadyTime> until) = 0;
  // Throws away every key typed ahead.
  virtual void DiscardTypeAhead() = 0;
  // A call of the program's that can wait (a read of the log) was interrupted by a signal:
  // throws what ends the program when the signal asks for that (a termination), else
  // returns and the call is made again. A source that takes no signals returns.
  virtual void AfterInterruptedCall() {}

 protected:
  // The countdown of polls this source has found quiet: they return nothing without asking.
  PollThrottle& throttle() { return throttle_; }

 private:
  // PollKey's answer, asked of the source.
  virtual std::optional<PcKey> PollKeyNow() = 0;

  PollThrottle throttle_;
};

// Where frames go.
class Display {
 public:
  virtual ~Display() = default;
  // Brings the display up to date with `screen` and rings `bells` bells. True when the
  // display took the frame: the screen's damage and the bells are then spent. False when it
  // cannot take one yet (the last is still on its way out): the caller keeps the damage and
  // the bells and presents again later, and the display then shows the newest screen.
  // Never changes the screen.
  virtual bool Present(const Screen& screen, int bells) = 0;
  // Number of colours the display can show (fewer than 8: a monochrome display).
  virtual int ColourCount() const = 0;
};

class Console {
 public:
  // Frames go out at most this often while output streams.
  static constexpr std::chrono::microseconds FRAME_INTERVAL{16667};

  Console(KeySource& keys, Display& display, Clock& clock)
      : keys_(keys), display_(display), clock_(clock) {}

  Screen& screen() { return screen_; }
  Clock& clock() { return clock_; }
  Display& display() { return display_; }

  void SetColours(int fg, int bg) { screen_.SetColours(fg, bg); }
  void SetColours(ColourPair colours) { screen_.SetColours(colours.fg, colours.bg); }
  void Clear() { screen_.Clear(); }
  void Locate(int row) { screen_.Locate(row); }
  void Locate(int row, int col) { screen_.Locate(row, col); }
  void Print(std::string_view text, ItemEnd end = ItemEnd::None) { screen_.PrintText(text, end); }
  void PrintLine(std::string_view text) { screen_.PrintText(text, ItemEnd::LineEnd); }
  void PrintNumber(int64_t n, ItemEnd end = ItemEnd::None) { screen_.PrintNumber(n, end); }
  void Tab(int n) { screen_.Tab(n); }
  void NextZone() { screen_.NextZone(); }
  void LineEnd() { screen_.LineEnd(); }
  void Beep() { screen_.Bell(); }
  void KeyLineOff() { screen_.SetKeyLine(false); }
  // Selecting the colour text mode: the display always is in it, so nothing changes.
  void SelectColourMode() {}

  // A key without waiting (nothing when none is waiting). While output streams, a frame
  // goes out when the last one is at least FRAME_INTERVAL old.
  std::optional<PcKey> ReadKey();
  // ReadKey in its two halves, for output held back until a frame shows it: the key
  // alone, never a frame; then, when there is none, whether a frame is due. The clock is
  // read only when the poll asked the key source (a skipped poll makes no frame).
  std::optional<PcKey> PollKey() { return keys_.PollKey(); }
  bool FrameDue() {
    return !keys_.LastPollSkipped() && clock_.Monotonic() - last_frame_ >= FRAME_INTERVAL;
  }
  // Polls until a key arrives, without spinning: the screen goes out first.
  PcKey WaitKey();
  // Presents the screen and blocks until a key may be waiting or the wall clock reaches
  // its next whole second (the menu's idle wait).
  void WaitKeyOrNextSecond();
  // Presents and pauses (no key is read).
  void Pause(std::chrono::milliseconds ms);
  void DiscardTypeAhead() { keys_.DiscardTypeAhead(); }
  // KeySource::AfterInterruptedCall: whether a call interrupted by a signal is made again.
  void AfterInterruptedCall() { keys_.AfterInterruptedCall(); }

  std::string DateText() { return qs::DateText(clock_.Now()); }
  std::string TimeText() { return qs::TimeText(clock_.Now()); }

  // Sends the screen to the display now.
  void Present();

 private:
  Screen screen_;
  KeySource& keys_;
  Display& display_;
  Clock& clock_;
  SteadyTime last_frame_{};
};

}  // namespace qs
