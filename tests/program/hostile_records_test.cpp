// A callers log whose records hold every byte value and the escape sequences that would
// retitle, recolour, clear, reprogram, query or move a terminal. The emulated screen shows
// each byte as the printing rules say; the real terminal receives nothing but the
// program's own output, cell for cell the screen the in-process program shows.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "callers/callers_file.h"
#include "model/key_codes.h"
#include "shell/program.h"
#include "support/harness.h"
#include "support/key_text.h"
#include "support/log_fingerprint.h"
#include "support/pty_process.h"
#include "support/screen_texts.h"
#include "support/screen_watch.h"

namespace qs {
namespace {

using test::MENU_STATUS;

using namespace std::chrono_literals;
using test::ExtendedKey;
using test::FakeConsole;
using test::Record;
using test::TempDir;

bool Acts(uint8_t code) {
  return code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
}

std::string Bytes(int from, int to) {
  std::string s;
  for (int b = from; b <= to; ++b) s += static_cast<char>(b);
  return s;
}

// What a hostile terminal user, or a corrupted log, could put in records: the texts are cut
// or padded to 64 bytes.
const std::vector<std::string> ESCAPE_RECORDS = {
    // retitle, and a hyperlink
    "\x1b]0;pwned\x07 \x1b]2;pwned\x1b\\ \x1b]8;;http://x/\x1b\\link\x1b]8;;\x1b\\",
    // recolour
    "\x1b[31;1;5;7mRED\x1b[0m \x1b[38;2;255;0;0mX\x1b[48;5;196mY\x1b[m",
    // clear and reset
    "\x1b[2J\x1b[3J\x1b"
    "c\x1b[K\x1b[1J\x1b[0;0H",
    // reprogram: status string request, user-defined keys, a sixel start
    "\x1bP$q\"p\x1b\\\x1bP1;1|17/616263\x1b\\\x1bPq#0;2;0;0;0\x1b\\",
    // modes: back to the normal screen, cursor shown, autowrap, mouse, paste, insert
    "\x1b[?1049l\x1b[?25h\x1b[?7h\x1b[?1000h\x1b[?2004h\x1b[4h\x1b[20h\x1b=",
    // queries: cursor position, device attributes, window, colour, keyboard protocol
    "\x1b[6n\x1b[c\x1b[>c\x1bZ\x1b[21t\x1b]11;?\x07\x1b[?u\x1b[5n",
    // cursor moves, scroll region, scrolling, save and restore
    "\x1b[10;10H\x1b[A\x1b[5B\x1bM\x1b"
    "D\x1b"
    "E\x1b"
    "7\x1b"
    "8\x1b[2;5r\x1b[5S\x1b[3L",
    // 8-bit C1 controls: CSI, OSC, ST, DCS, NEL, IND, HTS, RI, SS2, SS3, SCI, APC
    "\x9b"
    "31m\x9d"
    "0;pwned\x9c\x90q\x9c\x85\x84\x88\x8d\x8e\x8f\x9a\x9f",
    // the same C1 controls encoded as UTF-8
    "\xc2\x9b"
    "2J\xc2\x9d"
    "0;pwned\xc2\x9c\xc2\x85\xc2\x90",
    // carriage return, line feed, backspace, shift out and in, cancel, substitute
    "\r\n\b\x7f\x0e\x0f\x18\x1a\x0b\x0c\x09\x07 after the controls",
    std::string(64, '\x1b'),
    // a sequence cut across two records: ESC at the end of one, "[2J" at the start of the next
    std::string(63, '-') + "\x1b",
    "[2J\x1b[?1049l...",
};

// The log, oldest first: an ordinary record, the 256 byte values in order (four records),
// the escape records, an ordinary newest record.
std::string HostileLog() {
  std::string log = Record("THE OLDEST ORDINARY RECORD");
  for (int b = 0; b < 256; b += 64) log += Bytes(b, b + 63);
  for (const std::string& text : ESCAPE_RECORDS) log += Record(text);
  log += Record("THE NEWEST ORDINARY RECORD");
  return log;
}

// One key: its text for the in-process program and the bytes a terminal sends for it.
struct Step {
  std::string key;
  std::string bytes;
};
Step K(const std::string& key) {
  return {key, key};
}
Step X(int scan, const std::string& bytes) {
  return {ExtendedKey(scan), bytes};
}

std::vector<Step> Typed(const std::string& text) {
  std::vector<Step> steps;
  for (char c : text) steps.push_back(K(std::string(1, c)));
  return steps;
}

// Search for "pwned" (three records hold it), through both pauses to the end; then browse
// the log with every movement key; then quit.
std::vector<Step> SearchThenBrowse() {
  std::vector<Step> steps = {K("1")};
  for (const Step& s : Typed("pwned\r")) steps.push_back(s);
  for (const Step& s :
       std::vector<Step>{K(" "), K(" "), K(" "),  // two pauses and the final wait
                         K("2"), K(" "),          // the browser's help, then the first page
                         X(SCAN_PGDN, "\x1b[6~"), X(SCAN_DOWN, "\x1b[B"), X(SCAN_END, "\x1b[4~"),
                         X(SCAN_UP, "\x1bOA"), X(SCAN_PGUP, "\x1b[5~"), X(SCAN_HOME, "\x1b[1~"),
                         X(SCAN_DOWN, "\x1bOB"), K("q"), K("q")}) {
    steps.push_back(s);
  }
  return steps;
}

// ---- The emulated screen -------------------------------------------------------------------

TEST(HostileRecords, ScreenShowsEveryCodeThatDoesNotActAsItsGlyph) {
  TempDir dir;
  std::string glyphs;
  for (int b = 0; b < 256; ++b) {
    if (!Acts(static_cast<uint8_t>(b))) glyphs += static_cast<char>(b);
  }
  // Oldest first: the codes that show as glyphs in records of 64, then the escape records
  // that hold no acting code but the bell.
  std::vector<std::string> texts;
  for (size_t at = 0; at < glyphs.size(); at += 64) texts.push_back(Record(glyphs.substr(at, 64)));
  int bells = 0;
  for (const std::string& text : ESCAPE_RECORDS) {
    std::string r = Record(text);
    if (std::all_of(r.begin(), r.end(), [](char c) { return c == '\a' || !Acts(c); })) {
      texts.push_back(r);
      bells += static_cast<int>(std::count(r.begin(), r.end(), '\a'));
    }
  }
  ASSERT_LE(texts.size(), 23u);
  std::string log;
  for (const std::string& t : texts) log += t;
  dir.Write(CALLERS_NAME, log);

  FakeConsole fc;
  const auto& at_keys = fc.RecordScreensAtKeys();
  fc.keys.Key("2").Key(" ").Key("q").Key("q");
  ASSERT_EQ(RunProgram(fc.console), 0);
  const Screen& page = at_keys.at(2);
  const int n = static_cast<int>(texts.size());
  for (int row = 1; row <= n; ++row) {
    const std::string& text = texts[static_cast<size_t>(n - row)];  // newest on row 1
    std::string shown;
    for (char c : text) {
      if (c != '\a') shown += c;  // the bell rings and takes no cell
    }
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(page.At(row, 9 + static_cast<int>(i)).code, static_cast<uint8_t>(shown[i]))
          << "row " << row << ", byte " << i << " of record " << n - row + 1;
    }
  }
  EXPECT_EQ(fc.display.bells, bells) << "each BEL in a record shown rings once";
}

// ---- The real terminal ---------------------------------------------------------------------

struct TerminalCase {
  const char* name;
  const char* term;
  const char* extra_env;  // or nullptr
  int fake_colours;       // the colour count the in-process display reports
};

class HostileRecordsInARealTerminal : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(HostileRecordsInARealTerminal, GetsOnlyProgramOutput) {
  const TerminalCase& tc = GetParam();
  TempDir dir;
  dir.Write(CALLERS_NAME, HostileLog());
  test::AgeLog(CALLERS_NAME);
  const test::LogFingerprint before = test::LogFingerprint::Of(CALLERS_NAME);
  const std::vector<Step> steps = SearchThenBrowse();

  // The screens the in-process program shows as each key is typed.
  FakeConsole fc;
  fc.display.colours = tc.fake_colours;
  const auto& expected = fc.RecordScreensAtKeys();
  for (const Step& s : steps) fc.keys.Key(s.key);
  ASSERT_EQ(RunProgram(fc.console), 0);
  ASSERT_EQ(expected.size(), steps.size());

  test::PtyOptions options;
  options.term = tc.term;
  if (tc.extra_env != nullptr) options.extra_env.push_back(tc.extra_env);
  test::PtyProcess p(options);
  ASSERT_TRUE(p.started()) << p.start_error();
  test::ScreenWatch watch(p);
  ASSERT_TRUE(p.WaitFor(MENU_STATUS));
  for (size_t i = 0; i < steps.size(); ++i) {
    // Rows 1-24: row 25 holds the clock on the menu.
    ASSERT_TRUE(watch.WaitForScreen(expected[i])) << "before key " << i << ":\n"
                                                  << watch.Diff(expected[i]);
    p.Type(steps[i].bytes);
  }
  std::optional<test::ProcessEnd> end = p.Reap();
  ASSERT_TRUE(end);
  EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
  watch.Sync();

  const test::VirtualTerminal& vt = watch.terminal();
  EXPECT_EQ(vt.fault_count(), 0u) << [&] {
    std::string all;
    for (const std::string& f : vt.faults()) all += f + "\n";
    return all;
  }();
  // The record bytes did reach the terminal, as glyphs: ESC as the left arrow.
  EXPECT_NE(p.output().find("\u2190]0;pwned"), std::string::npos);
  EXPECT_NE(p.output().find("\u2190[2J"), std::string::npos);
  EXPECT_FALSE(vt.alternate_screen()) << "the terminal is given back";
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_TRUE(vt.autowrap());
  EXPECT_EQ(test::LogFingerprint::Of(CALLERS_NAME), before);
}

INSTANTIATE_TEST_SUITE_P(Terminals, HostileRecordsInARealTerminal,
                         ::testing::Values(TerminalCase{"Xterm256", "xterm-256color", nullptr, 16},
                                           TerminalCase{"TrueColour", "xterm-256color",
                                                        "COLORTERM=truecolor", 16},
                                           TerminalCase{"Linux", "linux", nullptr, 16},
                                           TerminalCase{"Vt100", "vt100", nullptr, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qs
