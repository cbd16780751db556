// Record lines held back until a frame shows them: the screen at every frame, pause, end
// and error screen is the one printing every line as it comes gives. Checked on logs of
// many shapes: every control code at the start, middle and end of a record, CR LF
// records, runs of tabs and moves, NUL records, bytes above 127, 6- to 8-digit record
// numbers and matches next to each other.

#include "search/held_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "callers/record_line.h"
#include "shell/program.h"
#include "support/harness.h"
#include "support/stepping_clock.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using test::FakeConsole;
using test::Record;
using test::RowText;
using test::TempDir;

const std::string MATCH = "TEST.ARC";
// Tabs to column 65, then text over columns 65-80 and on into the next row.
const std::string TABS_PAST_80 = std::string(7, '\t') + std::string(57, 'T');

// A record of one special shape, or a plain one.
std::vector<std::string> SpecialRecords() {
  std::vector<std::string> shapes;
  for (int code = 0; code < 32; ++code) {
    const char c = static_cast<char>(code);
    shapes.push_back(Record(std::string(1, c) + "CODE AT THE START"));
    shapes.push_back(Record("CODE IN THE MIDDLE " + std::string(1, c) + " OF THE TEXT"));
    shapes.push_back(Record(std::string(63, 'E') + c));
  }
  shapes.push_back(Record(std::string(62, 'L')).substr(0, 62) + "\r\n");  // CR LF records
  shapes.push_back(Record("JOHN SMITH on at 01-29-84").substr(0, 62) + "\r\n");
  shapes.push_back(TABS_PAST_80);
  shapes.push_back(Record(std::string(40, '\x1c') + "RIGHT, PAST THE ROW'S END"));
  shapes.push_back(Record(std::string(30, '\x1f') + "DOWN" + std::string(30, '\x1e')));
  shapes.push_back(Record(std::string(30, '\x1d') + "LEFT"));
  shapes.push_back(std::string(64, '\0'));
  shapes.push_back(std::string(64, '\xdb'));
  shapes.push_back(
      Record("\x0b"
             "HOME, THEN A LINE END\r"));
  shapes.push_back(
      Record("CLEAR\x0c"
             "AND A BELL\a"));
  return shapes;
}

// `count` records: plain runs of varying length (long enough for lines to scroll away
// unprinted) with a special record after each; every 7th special record also holds MATCH,
// and now and then the record after it too.
std::vector<std::string> ShapedTexts(size_t count) {
  const std::vector<std::string> special = SpecialRecords();
  std::vector<std::string> texts;
  for (size_t k = 0; texts.size() < count; ++k) {
    const size_t run = (k * 17) % 53;
    for (size_t i = 0; i < run && texts.size() < count; ++i) {
      texts.push_back(Record("     FILE" + std::to_string(k) + ".ZIP Downloaded at  9:20 PM"));
    }
    std::string s = special[k % special.size()];
    if (k % 7 == 3) s.replace(20, MATCH.size(), MATCH);
    texts.push_back(s);
    if (k % 21 == 3) texts.push_back(Record("     " + MATCH + " >> uploaded <<"));  // adjacent
    if (k % 13 == 5) {
      // Rows with cells beyond column 72 (tabs past it, match colours), then a move to row
      // 1: lines printed from there must not leave any of those rows standing.
      for (int i = 0; i < 4; ++i) texts.push_back(TABS_PAST_80);
      for (int i = 0; i < 3; ++i) texts.push_back(Record("     " + MATCH + " again"));
      texts.push_back(
          Record("\x0b"
                 "HOME"));
    }
  }
  texts.resize(count);
  return texts;
}

CallerRecord AsRecord(const std::string& text) {
  CallerRecord r;
  std::copy(text.begin(), text.end(), r.begin());
  return r;
}

void ExpectSameScreen(const Screen& got, const Screen& expected, const std::string& where) {
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      ASSERT_EQ(got.At(row, col), expected.At(row, col))
          << where << ", row " << row << ", column " << col << "\n  got: " << RowText(got, row)
          << "\n want: " << RowText(expected, row);
    }
  }
  ASSERT_EQ(got.row(), expected.row()) << where;
  ASSERT_EQ(got.col(), expected.col()) << where;
  ASSERT_EQ(got.attr(), expected.attr()) << where;
}

// Numbers from three starts, each crossing into fewer digits.
int64_t NumberOfLine(size_t i) {
  const int64_t starts[] = {10'000'030, 1'000'030, 100'030};
  return starts[(i / 1000) % 3] - static_cast<int64_t>(i % 1000);
}

// Prints `texts` on two consoles, one line by line, the other through HeldRecordLines,
// and compares them wherever `flush_after(i)` has the held lines printed (and at the end).
// Lines holding MATCH are printed at once in the match colours, as the search does.
void ExpectSameScreensAtFlushes(const std::vector<std::string>& texts,
                                const std::function<bool(size_t)>& flush_after) {
  FakeConsole every, held_back;
  for (FakeConsole* fc : {&every, &held_back}) {
    fc->console.SetColours(15, 1);
    fc->console.Clear();
  }
  HeldRecordLines held;
  for (size_t i = 0; i < texts.size(); ++i) {
    const CallerRecord record = AsRecord(texts[i]);
    const int64_t n = NumberOfLine(i);
    if (texts[i].find(MATCH) != std::string::npos) {
      held.PrintHeld(held_back.console);
      for (FakeConsole* fc : {&every, &held_back}) {
        fc->console.SetColours(14, 1);
        RecordLine(fc->console, n, record);
        fc->console.SetColours(15, 1);
      }
    } else {
      RecordLine(every.console, n, record);
      held.Print(held_back.console, n, record);
    }
    if (flush_after(i) || i + 1 == texts.size()) {
      held.PrintHeld(held_back.console);
      ExpectSameScreen(held_back.screen(), every.screen(), "after line " + std::to_string(i));
      ASSERT_EQ(held_back.screen().TakeBells(), every.screen().TakeBells()) << "line " << i;
    }
  }
}

TEST(HeldRecordLines, ShowTheScreenOfEveryLinePrintedAtEveryFlush) {
  const std::vector<std::string> texts = ShapedTexts(3000);
  for (size_t period : {1, 2, 3, 5, 8, 23, 24, 25, 31, 47, 100}) {
    SCOPED_TRACE("printed every " + std::to_string(period) + " lines");
    ExpectSameScreensAtFlushes(texts, [&](size_t i) { return (i + 1) % period == 0; });
  }
}

TEST(HeldRecordLines, ShowTheScreenOfEveryLinePrintedAfterAnyNumberOfLines) {
  std::vector<std::string> texts = ShapedTexts(1200);
  for (size_t k = 1; k <= texts.size(); ++k) {
    SCOPED_TRACE("first printed after " + std::to_string(k) + " lines");
    ExpectSameScreensAtFlushes({texts.begin(), texts.begin() + static_cast<ptrdiff_t>(k)},
                               [](size_t) { return false; });
    if (HasFatalFailure()) return;
  }
}

TEST(HeldRecordLines, OnlyBellHomeClearLeftAndUpLeaveTheBottomRow) {
  for (int code = 0; code < 256; ++code) {
    const bool leaves = code == 7 || code == 11 || code == 12 || code == 29 || code == 30;
    for (size_t at : {0, 7, 8, 31, 56, 63}) {
      std::string text = Record("ABC");
      text[at] = static_cast<char>(code);
      EXPECT_EQ(HeldRecordLines::StaysOnBottomRow(AsRecord(text)), !leaves)
          << "code " << code << " at " << at;
    }
  }
}

// ---- The whole search, held back and not ---------------------------------------------------

// Keys that count the polls and can act at one of them.
class CountingKeys final : public KeySource {
 public:
  explicit CountingKeys(test::ScriptedKeys& keys) : keys_(keys) {}
  std::optional<PcKey> PollKeyNow() override {
    ++polls;
    if (on_poll) on_poll(polls);
    return keys_.PollKey();
  }
  void WaitForInput(std::optional<SteadyTime> until) override { keys_.WaitForInput(until); }
  void DiscardTypeAhead() override { keys_.DiscardTypeAhead(); }

  int64_t polls = 0;
  std::function<void(int64_t)> on_poll;

 private:
  test::ScriptedKeys& keys_;
};

// Makes the open log unreadable under the program: its descriptor then refers to a
// folder, so the next read fails.
void BreakOpenLog() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.filename() == CALLERS_NAME) {
      int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(dup2(folder, std::stoi(entry.path().filename().string())), 0);
      close(folder);
      return;
    }
  }
  ADD_FAILURE() << "the log is not open";
}

struct Frame {
  int64_t polls;  // polls made before it
  Screen screen;
};

struct SearchCase {
  const char* name;
  int64_t count;  // records in the log; its newest ones are shaped
  size_t shaped;
  std::string text;           // searched for
  int64_t esc_after = 0;      // polls into the scan after which Esc is typed (0: none)
  int64_t break_at_poll = 0;  // the poll at which the log becomes unreadable (0: never)
};

// The program's frames with the console's clock stepping by `steps`, for the keys of `c`.
std::vector<Frame> Frames(const SearchCase& c, std::vector<std::chrono::nanoseconds> steps) {
  test::FakeClock clock;
  test::ScriptedKeys scripted(clock);
  CountingKeys keys(scripted);
  test::SteppingClock stepping(clock, std::move(steps));
  test::MemoryDisplay display;
  Console console(keys, display, stepping);
  std::vector<Frame> frames;
  display.on_present = [&](const Screen& s) { frames.push_back({keys.polls, s}); };
  keys.on_poll = [&](int64_t polls) {
    if (polls == c.break_at_poll) BreakOpenLog();
  };

  scripted.Key("1").Keys(c.text).Key("\r");
  if (c.esc_after > 0) {
    scripted.Idle(static_cast<int>(c.esc_after))
        .TypedAhead("\x1b")
        .Key("\r");  // a new search: none
  } else {
    for (int i = 0; i < 200; ++i) scripted.Key("z");  // every pause, the final wait; beeps after
  }
  scripted.Key("q");
  EXPECT_EQ(RunProgram(console), 0);
  return frames;
}

// Writes CALLERS with `count` records, the newest `shaped` of them shaped (the rest left
// a hole of NULs); false when the file system will not hold it.
bool WriteShapedLog(int64_t count, size_t shaped) {
  int fd = open(CALLERS_NAME, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::string bytes;
  for (const std::string& t : ShapedTexts(shaped)) bytes = t + bytes;  // newest last
  const off_t at = static_cast<off_t>(count - static_cast<int64_t>(shaped)) * RECORD_LENGTH;
  bool ok = ftruncate(fd, static_cast<off_t>(count) * RECORD_LENGTH) == 0 &&
            pwrite(fd, bytes.data(), bytes.size(), at) == static_cast<ssize_t>(bytes.size());
  close(fd);
  return ok;
}

TEST(SearchHoldingLinesBack, ShowsAtEveryFrameWhatPrintingEveryLineShows) {
  const SearchCase cases[] = {
      {"matches, pauses and the final wait", 2500, 2500, MATCH},
      {"seven digits down to six", 1'000'150, 300, "NOSUCH", 280},
      {"eight digits down to seven", 10'000'150, 300, "NOSUCH", 280},
      // The log breaks in the newest block; the read of the next block fails.
      {"a read error in the scan", CallersFile::BLOCK_RECORDS + 2500, 2500, "NOSUCH", 0, 1500},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!WriteShapedLog(c.count, c.shaped)) GTEST_SKIP() << "the file system refuses the log";

    // A frame at every poll: each record line printed before the next.
    std::vector<Frame> every = Frames(c, {Console::FRAME_INTERVAL});
    std::map<int64_t, const Screen*> reference;  // the last frame at each poll count
    for (const Frame& f : every) reference[f.polls] = &f.screen;

    // Frames now and then, far apart or close, as the clock decides (it is read at every
    // poll: these keys never find quiet).
    std::vector<std::chrono::nanoseconds> steps;
    for (int i = 0; i < 3; ++i) {
      for (auto step :
           {200us, 90us, 300us, 25us, 100us, 10us, 10us, 10us, 50us, 40us, 3000us, 900us}) {
        steps.push_back(step);
      }
    }
    steps.push_back(17ms);
    std::vector<Frame> held = Frames(c, steps);
    ASSERT_LT(held.size(), every.size());
    int64_t widest_gap = 0;
    for (size_t i = 0; i < held.size(); ++i) {
      auto r = reference.find(held[i].polls);
      ASSERT_NE(r, reference.end()) << "a frame after poll " << held[i].polls;
      ExpectSameScreen(held[i].screen, *r->second,
                       "frame after poll " + std::to_string(held[i].polls));
      if (i > 0) widest_gap = std::max(widest_gap, held[i].polls - held[i - 1].polls);
    }
    EXPECT_GT(widest_gap, 30) << "no frame came after lines had scrolled away unprinted";
    if (c.break_at_poll > 0) {
      ASSERT_GE(held.size(), 2u);  // the error screen, then the cleared screen of the end
      EXPECT_EQ(test::RowTrimmed(held[held.size() - 2].screen, 13), "  error  75  in line  20");
    }
  }
}

}  // namespace
}  // namespace qs
