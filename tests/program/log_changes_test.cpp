// The log changing under the program while the search scans it or the browser pages
// through it: truncated, replaced by a rename, or grown. The program shows the right
// records, or blank texts where records are gone, never stale bytes and never a crash;
// the next search or browse sees the log as it is then. Also a log far larger than
// 4 GiB, browsed at both ends. No run changes the log.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "callers/callers_file.h"
#include "model/key_codes.h"
#include "shell/program.h"
#include "support/emulated_run.h"
#include "support/harness.h"
#include "support/key_text.h"
#include "support/log_fingerprint.h"
#include "support/pty_process.h"
#include "support/screen_watch.h"
#include "support/stepping_clock.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using test::ExtendedKey;
using test::LogFingerprint;
using test::Record;
using test::Records;
using test::RowText;
using test::TempDir;

const std::string BLANK_TEXT(64, ' ');
const std::string PGDN = ExtendedKey(SCAN_PGDN);
const std::string HOME = ExtendedKey(SCAN_HOME);
const std::string END = ExtendedKey(SCAN_END);
const std::string UP = ExtendedKey(SCAN_UP);
const std::string DOWN = ExtendedKey(SCAN_DOWN);

// The program in-process, every frame shown to an observer: the console's clock finds a
// frame due at every keyboard poll, and the search polls once per record it prints, so the
// observer sees each record line as it is printed and can change the log there.
// at_keys[i] is the screen key i was typed on.
struct ObservedRun {
  test::FakeClock clock;
  test::ScriptedKeys keys{clock};
  test::SteppingClock frame_clock{clock, {Console::FRAME_INTERVAL}};
  test::MemoryDisplay display;
  Console console{keys, display, frame_clock};
  std::vector<Screen> at_keys;

  explicit ObservedRun(const std::vector<std::string>& script) {
    keys.on_key_capture = [this] { at_keys.push_back(console.screen()); };
    for (const std::string& k : script) keys.Key(k);
  }
};

// The record number a row shows, or 0 when the row is not a record line.
int64_t NumberOn(const Screen& s, int row) {
  std::string head = RowText(s, row).substr(0, 8);
  size_t first = head.find_first_not_of(' ');
  if (first == std::string::npos || first == 0) return 0;
  size_t last = head.find_last_not_of(' ');
  for (size_t i = first; i <= last; ++i) {
    if (head[i] < '0' || head[i] > '9') return 0;
  }
  return std::stoll(head.substr(first, last - first + 1));
}
std::string TextOn(const Screen& s, int row) {
  return RowText(s, row).substr(8, 64);
}

// Record n of a log whose records are labelled `label`.
std::string Labelled(const std::string& label, int64_t n) {
  return Record(label + " " + std::to_string(n));
}
std::string LabelledLog(const std::string& label, int64_t from, int64_t to) {
  std::string log;
  for (int64_t n = from; n <= to; ++n) log += Labelled(label, n);
  return log;
}

void ReplaceLog(const std::string& bytes) {
  FILE* f = std::fopen("CALLERS.new", "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  ASSERT_EQ(std::rename("CALLERS.new", CALLERS_NAME), 0);
}

void AppendToLog(const std::string& bytes) {
  int fd = open(CALLERS_NAME, O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

void RewriteInPlace(int64_t count) {
  int fd = open(CALLERS_NAME, O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string log = LabelledLog("REWRITTEN", 1, count);
  ASSERT_EQ(pwrite(fd, log.data(), log.size(), 0), static_cast<ssize_t>(log.size()));
  close(fd);
}

// A change to the log, made while the program has it open, and what the program must show
// afterwards: `shown(n)` is record n's text as the open file gives it; the next search or
// browse opens a file of `next_count` records whose record n is `next(n)`.
struct Change {
  const char* name;
  std::function<void()> apply;
  std::function<std::string(int64_t)> shown;
  int64_t next_count;
  std::function<std::string(int64_t)> next;
};

// The log is 100 records "RECORD n"; each change comes while the first page is shown.
std::vector<Change> Changes() {
  return {
      {"truncated to 50 records", [] { ASSERT_EQ(truncate(CALLERS_NAME, 50 * 64), 0); },
       [](int64_t n) { return n > 50 ? BLANK_TEXT : Labelled("RECORD", n); }, 50,
       [](int64_t n) { return Labelled("RECORD", n); }},
      {"truncated to 60 and a half records",
       [] { ASSERT_EQ(truncate(CALLERS_NAME, 60 * 64 + 32), 0); },
       [](int64_t n) { return n > 60 ? BLANK_TEXT : Labelled("RECORD", n); },  // 61: not whole
       60, [](int64_t n) { return Labelled("RECORD", n); }},
      {"replaced by a rename", [] { ReplaceLog(LabelledLog("NEW", 1, 30)); },
       [](int64_t n) { return Labelled("RECORD", n); }, 30,
       [](int64_t n) { return Labelled("NEW", n); }},
      {"grown by 20 records", [] { AppendToLog(LabelledLog("GROWN", 101, 120)); },
       [](int64_t n) { return Labelled("RECORD", n); }, 120,
       [](int64_t n) { return n > 100 ? Labelled("GROWN", n) : Labelled("RECORD", n); }},
      {"rewritten in place", [] { RewriteInPlace(100); },
       [](int64_t n) { return Labelled("REWRITTEN", n); }, 100,
       [](int64_t n) { return Labelled("REWRITTEN", n); }},
  };
}

// Runs `change`, then ages the log and remembers it: the program must leave it so.
LogFingerprint ApplyChange(const Change& change) {
  change.apply();
  test::AgeLog(CALLERS_NAME);
  return LogFingerprint::Of(CALLERS_NAME);
}

// ---- The search ----------------------------------------------------------------------------

// The search's log spans two of the file's blocks: records 1 to B, and the newest block,
// B + 1 to B + 100 (B = CallersFile::BLOCK_RECORDS). Record SEARCH_MATCH holds the name
// searched for.
constexpr int64_t B = CallersFile::BLOCK_RECORDS;
constexpr int64_t SEARCH_COUNT = B + 100;
constexpr int64_t SEARCH_MATCH = B + 50;

std::string SearchLogText(int64_t n) {
  return Labelled(n == SEARCH_MATCH ? "TEST.ARC" : "RECORD", n);
}

// The changes the search meets, cutting the log in the older block and in the newest.
std::vector<Change> SearchChanges() {
  auto cut_at = [](int64_t whole) {
    return [whole](int64_t n) { return n > whole ? BLANK_TEXT : SearchLogText(n); };
  };
  auto rewritten = [](int64_t n) { return Labelled("REWRITTEN", n); };
  return {
      {"truncated to nothing", [] { ASSERT_EQ(truncate(CALLERS_NAME, 0), 0); }, cut_at(0), 0,
       cut_at(0)},
      {"truncated in the middle of the older block",
       [] { ASSERT_EQ(truncate(CALLERS_NAME, B / 2 * 64), 0); }, cut_at(B / 2), B / 2,
       SearchLogText},
      {"truncated to a partial record in the older block",
       [] { ASSERT_EQ(truncate(CALLERS_NAME, (B - 7) * 64 + 32), 0); }, cut_at(B - 7), B - 7,
       SearchLogText},
      {"truncated in the newest block", [] { ASSERT_EQ(truncate(CALLERS_NAME, (B + 20) * 64), 0); },
       cut_at(B + 20), B + 20, SearchLogText},
      {"rewritten in place", [] { RewriteInPlace(SEARCH_COUNT); }, rewritten, SEARCH_COUNT,
       rewritten},
      {"replaced by a rename", [] { ReplaceLog(LabelledLog("NEW", 1, 30)); }, SearchLogText, 30,
       [](int64_t n) { return Labelled("NEW", n); }},
      {"grown by 20 records",
       [] { AppendToLog(LabelledLog("GROWN", SEARCH_COUNT + 1, SEARCH_COUNT + 20)); },
       SearchLogText, SEARCH_COUNT + 20,
       [](int64_t n) { return n > SEARCH_COUNT ? Labelled("GROWN", n) : SearchLogText(n); }},
  };
}

// When a search meets the change, and the records it has read before: those still show
// the log as it was.
struct SearchMoment {
  const char* name;
  std::string text;       // searched for
  int64_t oldest_before;  // the oldest record read before the change
};
const SearchMoment SEARCH_MOMENTS[] = {
    // Streaming: the newest block was read whole before the change, and nothing waited.
    {"while record B + 90 is printed", "ZZ", B + 1},
    // Paused at the match (which may last minutes): only the record after it was read.
    {"at the pause after the match", "TEST.ARC", SEARCH_MATCH - 1},
};

TEST(LogChangesDuringTheSearch, RightOrBlankRecordsThenTheNewLogNextSearch) {
  for (const SearchMoment& moment : SEARCH_MOMENTS) {
    for (const Change& change : SearchChanges()) {
      SCOPED_TRACE(std::string(moment.name) + ", " + change.name);
      TempDir dir;
      dir.Write(CALLERS_NAME, LabelledLog("RECORD", 1, SEARCH_MATCH - 1) +
                                  SearchLogText(SEARCH_MATCH) +
                                  LabelledLog("RECORD", SEARCH_MATCH + 1, SEARCH_COUNT));
      const bool at_pause = moment.text == "TEST.ARC";
      // The first search waits at its pause (if it has one) and at its end; a second
      // search for a name no record holds scans the log as it is then.
      std::vector<std::string> script = {"1"};
      for (char ch : moment.text) script.emplace_back(1, ch);
      script.insert(script.end(), {"\r", " "});
      if (at_pause) script.emplace_back(" ");
      script.insert(script.end(), {"1", "Z", "Z", "\r", " ", "q"});
      ObservedRun run(script);
      std::vector<std::map<int64_t, std::string>> scans;  // number -> text as printed
      LogFingerprint changed;
      bool done = false;
      run.keys.on_key = [&, keys = size_t{0}](const std::string& key) mutable {
        if (key == "\r") scans.emplace_back();
        if (at_pause && ++keys == moment.text.size() + 3) {  // the key at the pause
          done = true;
          changed = ApplyChange(change);
        }
      };
      run.display.on_present = [&](const Screen& s) {
        if (scans.empty()) return;
        for (int row = 1; row <= 23; ++row) {
          if (int64_t n = NumberOn(s, row)) scans.back()[n] = TextOn(s, row);
        }
        // The record just printed stands on the row above the print position.
        if (!at_pause && !done && scans.size() == 1 && s.row() > 1 &&
            NumberOn(s, s.row() - 1) == B + 90) {
          done = true;
          changed = ApplyChange(change);
        }
      };
      ASSERT_EQ(RunProgram(run.console), 0);
      ASSERT_TRUE(done);
      ASSERT_EQ(scans.size(), 2u);

      ASSERT_EQ(scans[0].size(), static_cast<size_t>(SEARCH_COUNT))
          << "every record of the log as opened passes by";
      for (const auto& [n, text] : scans[0]) {
        EXPECT_EQ(text, n >= moment.oldest_before ? SearchLogText(n) : change.shown(n))
            << "record " << n;
      }
      ASSERT_EQ(scans[1].size(), static_cast<size_t>(change.next_count));
      for (const auto& [n, text] : scans[1]) {
        EXPECT_EQ(text, change.next(n)) << "record " << n << " of the next search";
      }
      EXPECT_EQ(LogFingerprint::Of(CALLERS_NAME), changed);
    }
  }
}

// A log truncated from another thread at a random moment of a running scan, to a random
// length (nothing, a partial record, any whole number of records), a thousand times (in
// the sanitized build too): every record shown holds its own text or none, never another
// record's bytes, and nothing faults. The moments spread over the scan's own length,
// measured on a run that cuts nothing. A frame goes out every 16 records, so every
// record is seen on one (a page shows 23).
struct SampledRun {
  test::FakeClock clock;
  test::ScriptedKeys keys{clock};
  test::SteppingClock frame_clock{clock, {Console::FRAME_INTERVAL / 16}};
  test::MemoryDisplay display;
  Console console{keys, display, frame_clock};

  explicit SampledRun(const std::vector<std::string>& script) {
    for (const std::string& k : script) keys.Key(k);
  }
};

TEST(LogChangesDuringTheSearch, TruncatedAtRandomMomentsOfARunningScan) {
  // Under user-mode emulation (a build for another machine) every run takes tens of times
  // as long: fewer runs keep the test within its time there.
  const int RUNS = test::UNDER_EMULATION ? 100 : 1000;
  constexpr int64_t COUNT = B + 100;  // a block and the newest records above it
  const std::string log = LabelledLog("RECORD", 1, COUNT);
  const std::vector<std::string> script = {"1", "Z", "Z", "\r", " ", "q"};
  TempDir dir;
  std::mt19937_64 random(20261220);
  std::chrono::nanoseconds scan_time{};
  int cut_while_scanning = 0;
  for (int run = 0; run <= RUNS; ++run) {  // run 0 cuts nothing: it times the scan
    dir.Write(CALLERS_NAME, log);
    SampledRun observed(script);
    std::atomic<bool> cut{false}, ended{false};
    std::map<int64_t, std::string> shown;
    bool scanning = false;
    auto started = std::chrono::steady_clock::now();
    observed.keys.on_key = [&](const std::string& key) {
      if (key == "\r") {
        scanning = true;
        started = std::chrono::steady_clock::now();
      } else if (scanning) {  // the key at the end of the scan
        scanning = false;
        ended = true;
        if (run == 0) scan_time = std::chrono::steady_clock::now() - started;
      }
    };
    observed.display.on_present = [&](const Screen& s) {
      if (!scanning) return;
      for (int row = 1; row <= 23; ++row) {
        if (int64_t n = NumberOn(s, row)) shown[n] = TextOn(s, row);
      }
    };
    std::thread cutter;
    if (run > 0) {
      const auto delay = std::chrono::nanoseconds(
          std::uniform_int_distribution<int64_t>(0, scan_time.count() * 5 / 4)(random));
      const auto length =
          static_cast<off_t>(std::uniform_int_distribution<size_t>(0, log.size())(random));
      cutter = std::thread([&cut, &ended, &cut_while_scanning, delay, length] {
        std::this_thread::sleep_for(delay);
        if (truncate(CALLERS_NAME, length) == 0) cut = true;
        if (!ended) ++cut_while_scanning;  // read by the test after the join
      });
    }
    const int status = RunProgram(observed.console);
    if (cutter.joinable()) cutter.join();
    ASSERT_EQ(status, 0) << "run " << run;
    ASSERT_TRUE(run == 0 || cut) << "run " << run;
    if (run == 0) {
      ASSERT_EQ(shown.size(), static_cast<size_t>(COUNT)) << "records unseen";
    }
    for (const auto& [n, text] : shown) {
      if (text != Labelled("RECORD", n) && text != BLANK_TEXT) {
        ADD_FAILURE() << "run " << run << ", record " << n << " shows " << text;
        return;
      }
    }
  }
  std::printf("[ figures  ] the scan took %.2f ms; %d of %d cuts came while it ran\n",
              std::chrono::duration<double, std::milli>(scan_time).count(), cut_while_scanning,
              RUNS);
  EXPECT_GE(cut_while_scanning, RUNS / 10) << "the moments missed the scan";
}

// ---- The browser ---------------------------------------------------------------------------

// The browser: its first page, Page Down (the log changes just before it), Home; out to
// the menu and in again for a fresh first page.
const std::vector<std::string> BROWSE_KEYS = {"2", " ", PGDN, HOME, "q", "2", " ", "q", "q"};
constexpr size_t AT_CHANGE = 2;  // the key the log changes before
constexpr size_t AFTER_PGDN = 3, AFTER_HOME = 4, NEXT_FIRST_PAGE = 7;

// Rows 1-23 show `top` down to top - 22 with the texts `text(n)`.
void ExpectPage(const Screen& s, int64_t top, const std::function<std::string(int64_t)>& text) {
  for (int row = 1; row <= 23; ++row) {
    int64_t n = top - row + 1;
    EXPECT_EQ(NumberOn(s, row), n) << "row " << row;
    EXPECT_EQ(TextOn(s, row), text(n)) << "row " << row << ", record " << n;
  }
}

TEST(LogChangesWhileBrowsing, RightOrBlankRecordsThenTheNewLogNextBrowse) {
  for (const Change& change : Changes()) {
    SCOPED_TRACE(change.name);
    TempDir dir;
    dir.Write(CALLERS_NAME, Records(100));
    ObservedRun run(BROWSE_KEYS);
    LogFingerprint changed;
    run.keys.on_key = [&, keys = size_t{0}](const std::string&) mutable {
      if (keys++ == AT_CHANGE) changed = ApplyChange(change);
    };
    ASSERT_EQ(RunProgram(run.console), 0);
    ASSERT_EQ(run.at_keys.size(), BROWSE_KEYS.size());
    ExpectPage(run.at_keys[AFTER_PGDN], 77, change.shown);
    ExpectPage(run.at_keys[AFTER_HOME], 100, change.shown);  // the count taken at the open
    ExpectPage(run.at_keys[NEXT_FIRST_PAGE], change.next_count, change.next);
    EXPECT_EQ(LogFingerprint::Of(CALLERS_NAME), changed);
  }
}

// On a log shorter than a page the browser's keys reach record numbers past the count of
// the open; a page shows what the file holds there when the page is read. Records
// appended between two keys come with their texts; the numbers past the end come alone.
TEST(LogChangesWhileBrowsing, RecordsAppendedToAShortLogShowTheirTexts) {
  for (const std::string& key : {END, PGDN, UP}) {
    SCOPED_TRACE("scan code " + std::to_string(test::ScanCode(key)));
    TempDir dir;
    dir.Write(CALLERS_NAME, LabelledLog("RECORD", 1, 10));
    ObservedRun run({"2", " ", key, "q", "q"});
    LogFingerprint changed;
    run.keys.on_key = [&, keys = size_t{0}](const std::string&) mutable {
      if (keys++ != 2) return;
      AppendToLog(LabelledLog("GROWN", 11, 15));
      test::AgeLog(CALLERS_NAME);
      changed = LogFingerprint::Of(CALLERS_NAME);
    };
    ASSERT_EQ(RunProgram(run.console), 0);
    ASSERT_EQ(run.at_keys.size(), 5u);
    const Screen& page = run.at_keys[3];
    std::set<int64_t> grown;
    for (int row = 1; row <= 23; ++row) {
      const int64_t n = NumberOn(page, row);
      if (n == 0) continue;
      const std::string text = n <= 10   ? Labelled("RECORD", n)
                               : n <= 15 ? Labelled("GROWN", n)
                                         : BLANK_TEXT;
      EXPECT_EQ(TextOn(page, row), text) << "row " << row << ", record " << n;
      if (n > 10 && n <= 15) grown.insert(n);
    }
    EXPECT_EQ(grown.size(), 5u) << "the page shows the appended records 11 to 15";
    EXPECT_EQ(LogFingerprint::Of(CALLERS_NAME), changed);
  }
}

// The same in the real program: its terminal shows, cell for cell, what the in-process
// program shows.
TEST(LogChangesWhileBrowsing, RealProgramShowsTheSameScreens) {
  const std::map<std::string, std::string> bytes_of = {{PGDN, "\x1b[6~"}, {HOME, "\x1b[H"}};
  for (const Change& change : Changes()) {
    SCOPED_TRACE(change.name);
    TempDir dir;
    dir.Write(CALLERS_NAME, Records(100));
    ObservedRun run(BROWSE_KEYS);
    run.keys.on_key = [&, keys = size_t{0}](const std::string&) mutable {
      if (keys++ == AT_CHANGE) change.apply();
    };
    ASSERT_EQ(RunProgram(run.console), 0);

    dir.Write(CALLERS_NAME, Records(100));
    test::PtyProcess p;
    ASSERT_TRUE(p.started()) << p.start_error();
    test::ScreenWatch watch(p);
    LogFingerprint changed;
    for (size_t i = 0; i < BROWSE_KEYS.size(); ++i) {
      ASSERT_TRUE(watch.WaitForScreen(run.at_keys[i])) << "before key " << i << ":\n"
                                                       << watch.Diff(run.at_keys[i]);
      if (i == AT_CHANGE) changed = ApplyChange(change);
      auto b = bytes_of.find(BROWSE_KEYS[i]);
      p.Type(b == bytes_of.end() ? BROWSE_KEYS[i] : b->second);
    }
    std::optional<test::ProcessEnd> end = p.Reap();
    ASSERT_TRUE(end);
    EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
    EXPECT_EQ(watch.terminal().fault_count(), 0u);
    EXPECT_EQ(LogFingerprint::Of(CALLERS_NAME), changed);
  }
}

// ---- A log far larger than 4 GiB -----------------------------------------------------------

constexpr int64_t HUGE_COUNT = 70'000'000;  // 4.48 GB: record numbers past 2^26

// Makes CALLERS a sparse log of `count` records with its newest and oldest 30 records
// written ("RECORD n"); false when the file system will not hold it.
bool MakeHugeLog(int64_t count = HUGE_COUNT) {
  int fd = open(CALLERS_NAME, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ftruncate(fd, static_cast<off_t>(count) * RECORD_LENGTH) == 0;
  for (int64_t n : {int64_t{1}, count - 29}) {
    std::string block = LabelledLog("RECORD", n, n + 29);
    ok = ok && pwrite(fd, block.data(), block.size(), static_cast<off_t>(n - 1) * 64) ==
                   static_cast<ssize_t>(block.size());
  }
  close(fd);
  return ok;
}

// An eight-digit number leaves the position past column 9: the tab writes nothing and the
// text follows the number's trailing blank, so each record keeps one row. Rows 1-23 show
// `top` down to top - 22.
void ExpectEightDigitRecords(const Screen& s, int64_t top) {
  for (int row = 1; row <= 23; ++row) {
    const int64_t n = top - row + 1;
    std::string line = " " + std::to_string(n) + " " + Labelled("RECORD", n);
    line.resize(80, ' ');
    EXPECT_EQ(RowText(s, row), line) << "row " << row;
  }
}

// Rows 1-23 show `top` down to top - 22, one row each.
void ExpectOneRowRecords(const Screen& s, int64_t top) {
  ExpectPage(s, top, [](int64_t n) { return Labelled("RECORD", n); });
}

TEST(HugeLog, BrowsedAtItsNewestAndOldestEndsWithTheRightNumbers) {
  TempDir dir;
  if (!MakeHugeLog()) GTEST_SKIP() << "the file system refuses a 4.5 GB sparse file";
  test::AgeLog(CALLERS_NAME);
  const LogFingerprint before = LogFingerprint::Of(CALLERS_NAME);
  // First page, End (the oldest 23), Up (24 down to 2), Home (the first page again).
  ObservedRun run({"2", " ", END, UP, HOME, "q", "q"});
  ASSERT_EQ(RunProgram(run.console), 0);
  ASSERT_EQ(run.at_keys.size(), 7u);
  ExpectEightDigitRecords(run.at_keys[2], HUGE_COUNT);
  ExpectOneRowRecords(run.at_keys[3], 23);
  ExpectOneRowRecords(run.at_keys[4], 24);
  ExpectEightDigitRecords(run.at_keys[5], HUGE_COUNT);
  EXPECT_EQ(LogFingerprint::Of(CALLERS_NAME), before);

  // The real program shows the same.
  const std::vector<std::string> bytes = {"2", " ", "\x1b[4~", "\x1b[A", "\x1b[1~", "q", "q"};
  test::PtyProcess p;
  ASSERT_TRUE(p.started()) << p.start_error();
  test::ScreenWatch watch(p);
  for (size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_TRUE(watch.WaitForScreen(run.at_keys[i])) << "before key " << i << ":\n"
                                                     << watch.Diff(run.at_keys[i]);
    p.Type(bytes[i]);
  }
  std::optional<test::ProcessEnd> end = p.Reap();
  ASSERT_TRUE(end);
  EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
  EXPECT_EQ(LogFingerprint::Of(CALLERS_NAME), before);
}

// 2^31 + 40 records (128 GiB, a hole but for the oldest and newest 30): record numbers past
// a signed 32-bit count at offsets far past 4 GiB, browsed and found by a search.
TEST(HugeLog, PastTwoToTheThirtyOneRecordsBrowsedAndSearched) {
  constexpr int64_t COUNT = (int64_t{1} << 31) + 40;
  TempDir dir;
  if (!MakeHugeLog(COUNT)) GTEST_SKIP() << "the file system refuses a 128 GiB sparse file";
  const LogFingerprint before = LogFingerprint::Of(CALLERS_NAME);
  {
    // First page, Down (one record older), Home.
    ObservedRun run({"2", " ", DOWN, HOME, "q", "q"});
    ASSERT_EQ(RunProgram(run.console), 0);
    ASSERT_EQ(run.at_keys.size(), 6u);
    ExpectEightDigitRecords(run.at_keys[2], COUNT);
    ExpectEightDigitRecords(run.at_keys[3], COUNT - 1);
    ExpectEightDigitRecords(run.at_keys[4], COUNT);
  }
  {
    // The search pauses on the match, lit on row 22 with the next older record below it;
    // Q ends it, q quits.
    const int64_t match = COUNT - 25;  // 27 records printed: the screen has scrolled
    const std::string name = "RECORD " + std::to_string(match);
    std::vector<std::string> script = {"1"};
    for (char c : name) script.emplace_back(1, c);
    script.insert(script.end(), {"\r", "Q", "q"});
    ObservedRun run(script);
    ASSERT_EQ(RunProgram(run.console), 0);
    ASSERT_EQ(run.at_keys.size(), script.size());
    const Screen& pause = run.at_keys[script.size() - 2];
    for (int row = 1; row <= 23; ++row) {
      const int64_t n = match + 22 - row;
      std::string line = " " + std::to_string(n) + " " + Labelled("RECORD", n);
      line.resize(80, ' ');
      EXPECT_EQ(RowText(pause, row), line) << "row " << row;
    }
    EXPECT_EQ(pause.At(22, 2).attr, MakeAttr(14, 1));  // the match, lit
    EXPECT_NE(pause.At(23, 2).attr, MakeAttr(14, 1));
  }
  EXPECT_EQ(LogFingerprint::Of(CALLERS_NAME), before);
}

}  // namespace
}  // namespace qs
