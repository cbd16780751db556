#pragma once
// Test doubles for the console: scripted keys, a fixed clock and an in-memory display,
// plus a temporary working directory for CALLERS fixtures and screen-reading helpers.

#include <chrono>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/console.h"
#include "support/records.h"

namespace qs::test {

// Thrown when the program waits for a key and the script has none left.
class ScriptEnded : public std::exception {
 public:
  const char* what() const noexcept override { return "key script ended"; }
};

class FakeClock final : public Clock {
 public:
  // 2026-12-20 09:15:30 UTC, the local time of the test binaries (their main() sets TZ).
  FakeClock();
  WallTime Now() override { return wall_ + offset_; }
  SteadyTime Monotonic() override { return steady_ + offset_; }
  void Sleep(std::chrono::milliseconds ms) override { offset_ += ms; }
  void AdvanceTo(SteadyTime t) {
    if (t > Monotonic()) offset_ += t - Monotonic();
  }
  // The wall clock reads `t` now, and runs on from there.
  void SetNow(WallTime t) { wall_ = t - offset_; }

 private:
  WallTime wall_;
  SteadyTime steady_{};
  std::chrono::nanoseconds offset_{0};
};

// Keys given one at a time, each as its text (support/key_text.h). A key is typed when the program
// waits for one: polls before that wait find nothing (TypedAhead keys are there at once, as if
// typed during output). PollKey() gives nothing when the script is empty or at an idle step; a wait
// with nothing left to give ends the run with ScriptEnded.
class ScriptedKeys final : public KeySource {
 public:
  explicit ScriptedKeys(FakeClock& clock) : clock_(clock) {}
  ScriptedKeys& Key(std::string key);
  ScriptedKeys& TypedAhead(std::string key);
  ScriptedKeys& Keys(const std::string& chars);  // one key per character
  ScriptedKeys& Extended(int scan);
  ScriptedKeys& Idle(int polls = 1);  // polls that find no key (or one wait)
  // Time passing while the program waits: polls find no key, the next wait lets the clock
  // run to the wait's deadline.
  ScriptedKeys& Tick();

  std::optional<PcKey> PollKeyNow() override;
  void WaitForInput(std::optional<SteadyTime> until) override;
  void DiscardTypeAhead() override { discarded_ = true; }

  bool empty() const { return steps_.empty(); }
  int waits() const { return waits_; }

  // Called as each scripted key is handed over, before the program sees it: the screen
  // at that moment is the one the key was typed on.
  std::function<void(const std::string& key)> on_key;
  std::function<void()> on_key_capture;  // used by FakeConsole::RecordScreensAtKeys

 private:
  struct Step {
    std::string key;
    int idle = 0;
    bool tick = false;
    bool waiting_for_wait = false;  // the key is typed at the program's next wait
  };
  FakeClock& clock_;
  std::deque<Step> steps_;
  int waits_ = 0;
  bool discarded_ = false;
};

class MemoryDisplay final : public Display {
 public:
  bool Present(const Screen& screen, int bells) override;
  int ColourCount() const override { return colours; }

  int colours = 16;
  int frames = 0;
  int bells = 0;
  Screen last;  // the screen as last presented
  // Called at every frame with the screen as presented (frames go out before every wait
  // for a key, so this sees each screen the operator waits on).
  std::function<void(const Screen&)> on_present;
};

// A console over the doubles.
struct FakeConsole {
  FakeClock clock;
  ScriptedKeys keys{clock};
  MemoryDisplay display;
  Console console{keys, display, clock};
  Screen& screen() { return console.screen(); }

  // Keeps a copy of the screen as each key is read; screens()[i] is the screen the i-th
  // scripted key was typed on.
  const std::vector<Screen>& RecordScreensAtKeys();
  std::vector<Screen> screens_at_keys;
};

// A fresh temporary directory made current for the test's life; the old one comes back.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to `name` in the directory.
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// The 80 codes of a screen row as bytes (code 0 as a blank).
std::string RowText(const Screen& screen, int row);
// The same, with trailing blanks removed.
std::string RowTrimmed(const Screen& screen, int row);
// The record number a record line shows in columns 1-8 of a row (0 when it shows none).
int64_t NumberOn(const Screen& screen, int row);

}  // namespace qs::test
