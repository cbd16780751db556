/*
 * Runs a console from a script, with no terminal and no real time. Steps stand in a queue: a poll
 * looks at the front step alone, while a wait releases a key held there or lets the fake clock run
 * on. Frames are kept in memory for the row helpers to read. The temporary directory changes the
 * working directory of the whole process, so its lifetimes must nest.
 */
#include "support/harness.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/key_text.h"

namespace qs::test {

FakeClock::FakeClock() {
  std::tm parts{};
  // tm_year counts from 1900 and tm_mon from 0, so 11 is December; timegm takes the fields as UTC
  // whatever TZ says.
  parts.tm_year = 2026 - 1900;
  parts.tm_mon = 11;
  parts.tm_mday = 20;
  parts.tm_hour = 9;
  parts.tm_min = 15;
  parts.tm_sec = 30;
  wall_ = std::chrono::system_clock::from_time_t(timegm(&parts));
}

ScriptedKeys& ScriptedKeys::Key(std::string key) {
  steps_.push_back({std::move(key), 0, false, true});
  return *this;
}

ScriptedKeys& ScriptedKeys::TypedAhead(std::string key) {
  steps_.push_back({std::move(key), 0, false, false});
  return *this;
}

ScriptedKeys& ScriptedKeys::Keys(const std::string& chars) {
  for (char c : chars) Key(std::string(1, c));
  return *this;
}

ScriptedKeys& ScriptedKeys::Extended(int scan) {
  return Key(ExtendedKey(scan));
}

ScriptedKeys& ScriptedKeys::Idle(int polls) {
  steps_.push_back({"", polls, false, false});
  return *this;
}

ScriptedKeys& ScriptedKeys::Tick() {
  steps_.push_back({"", 0, true, false});
  return *this;
}

std::optional<PcKey> ScriptedKeys::PollKeyNow() {
  if (steps_.empty()) return std::nullopt;
  Step& step = steps_.front();
  // A key from Key() stays hidden here until a wait clears its flag.
  if (step.tick || step.waiting_for_wait) return std::nullopt;
  if (step.idle > 0) {
    if (--step.idle == 0) steps_.pop_front();
    return std::nullopt;
  }
  std::string key = std::move(step.key);
  // The step goes before the callbacks run, so `step` must not be used after this.
  steps_.pop_front();
  if (on_key_capture) on_key_capture();
  if (on_key) on_key(key);
  return KeyOf(key);
}

void ScriptedKeys::WaitForInput(std::optional<SteadyTime> until) {
  ++waits_;
  if (steps_.empty()) throw ScriptEnded();
  Step& step = steps_.front();
  if (step.waiting_for_wait) {
    step.waiting_for_wait = false;
    return;
  }
  // One wait uses up a whole idle step, even Idle(5). A typed-ahead key at the front is left
  // queued for the next poll.
  if (step.tick || step.idle > 0) {
    steps_.pop_front();
    if (until) clock_.AdvanceTo(*until);
  }
}

bool MemoryDisplay::Present(const Screen& screen, int rung) {
  ++frames;
  bells += rung;
  last = screen;
  if (on_present) on_present(screen);
  return true;
}

const std::vector<Screen>& FakeConsole::RecordScreensAtKeys() {
  keys.on_key_capture = [this] { screens_at_keys.push_back(console.screen()); };
  return screens_at_keys;
}

TempDir::TempDir() {
  previous_ = std::filesystem::current_path();
  // mkdtemp writes the chosen name over the X's, so it needs a string it can change.
  std::string templ = (std::filesystem::temp_directory_path() / "qs-test-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The directory is left before it is removed, and error codes are used because a destructor must
  // not throw.
  std::filesystem::current_path(previous_, ec);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string RowText(const Screen& screen, int row) {
  std::string text;
  for (int col = 1; col <= SCREEN_COLS; ++col) {
    uint8_t code = screen.At(row, col).code;
    text += code == 0 ? ' ' : static_cast<char>(code);
  }
  return text;
}

std::string RowTrimmed(const Screen& screen, int row) {
  std::string text = RowText(screen, row);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

int64_t NumberOn(const Screen& screen, int row) {
  std::string head = RowText(screen, row).substr(0, 8);
  size_t digit = head.find_first_not_of(' ');
  return digit == std::string::npos ? 0 : std::stoll(head.substr(digit));
}

}  // namespace qs::test
