// Terminal input that no terminal should send, fed to the real program through its
// pseudo-terminal: overlong sequences, thousands of parameters, bytes above 127, sequences
// cut by a signal, the same bytes split across writes in many ways. No key leaks out of
// the garbage, memory stays bounded, every split gives the same screens, and the next key
// still works. (The decoder's own tables of such input are in the input decoder's tests.)

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "callers/callers_file.h"
#include "model/input_decoder.h"
#include "model/key_codes.h"
#include "shell/program.h"
#include "support/harness.h"
#include "support/key_text.h"
#include "support/pty_process.h"
#include "support/screen_texts.h"
#include "support/screen_watch.h"

namespace qs {
namespace {

using test::MENU_STATUS;

using namespace std::chrono_literals;
using test::FakeConsole;
using test::PtyProcess;
using test::Records;
using test::TempDir;

constexpr size_t GARBAGE_BYTES = 10 * 1000 * 1000;
constexpr long MEMORY_SLACK_KIB = 4 * 1024;

// The keys the decoder makes of `bytes`, read in the program's 4096-byte pieces at one
// moment, with a pending ESC decided at the end.
std::vector<std::string> DecodeAsTheProgramReads(const std::string& bytes) {
  InputDecoder decoder;
  const SteadyTime t0 = SteadyTime{} + 1h;
  std::vector<std::string> keys;
  for (size_t at = 0; at < bytes.size(); at += 4096) {
    decoder.Feed(std::string_view(bytes).substr(at, 4096), t0);
    while (auto key = decoder.NextKey(t0)) keys.push_back(test::KeyText(key));
  }
  while (auto key = decoder.NextKey(t0 + 1s)) keys.push_back(test::KeyText(key));
  return keys;
}

// Input that must give no key at all: overlong and over-parameterised sequences, private
// and intermediate forms, mouse reports, bytes above 127 that start or continue no
// character, UTF-8 cut short, each kind in random sizes: pieces of `size` bytes in all.
std::vector<std::string> GarbagePieces(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  auto n = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  auto repeat = [](const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
  };
  std::vector<std::string> pieces;
  for (size_t total = 0; total < size; total += pieces.back().size()) {
    std::string out;
    switch (n(0, 9)) {
      case 0:  // an overlong number
        out += "\x1b[" + std::string(static_cast<size_t>(n(70, 3000)), '7') + "~";
        break;
      case 1:  // thousands of parameters
        out += "\x1b[" + repeat("1;", n(9, 5000)) + "5A";
        break;
      case 2:  // thousands of sub-parameters
        out += "\x1b[" + repeat("1:", n(5, 5000)) + "u";
        break;
      case 3:  // intermediate bytes, by the hundred
        out += "\x1b[" + std::string(static_cast<size_t>(n(1, 300)), ' ') + "p";
        break;
      case 4:  // private forms: mode reports, mouse reports, device attributes
        out += n(0, 1) ? "\x1b[<0;" + std::to_string(n(1, 999)) + ";5M"
                       : "\x1b[?" + std::to_string(n(1, 99999)) + ";2$y";
        break;
      case 5:  // an X10 mouse report: three raw bytes
        out += std::string("\x1b[M") + static_cast<char>(n(32, 255)) +
               static_cast<char>(n(32, 255)) + static_cast<char>(n(32, 255));
        break;
      case 6:  // bytes that continue no character
        for (int i = n(1, 2000); i > 0; --i) out += static_cast<char>(n(0x80, 0xBF));
        break;
      case 7:  // bytes that start no character
        for (int i = n(1, 2000); i > 0; --i) {
          static const unsigned char never[] = {0xC0, 0xC1, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9,
                                                0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
          out += static_cast<char>(never[n(0, sizeof never - 1)]);
        }
        break;
      case 8:  // UTF-8 cut short, then a sequence that is no key
        out += n(0, 1) ? "\xE2\x82" : "\xF0\x9F\x98";
        out += "\x1b[" + std::to_string(n(100, 999)) + "~";
        break;
      case 9:  // overlong UTF-8 forms and surrogates
        out += n(0, 1) ? "\xC0\xAF\xE0\x80\xAF" : "\xED\xA0\x80\xF4\x90\x80\x80";
        break;
    }
    pieces.push_back(std::move(out));
  }
  return pieces;
}

std::string Join(const std::vector<std::string>& pieces, size_t from = 0,
                 size_t to = std::string::npos) {
  std::string out;
  for (size_t i = from; i < std::min(to, pieces.size()); ++i) out += pieces[i];
  return out;
}

// Row 21 of the search prompt up to column 35; typing starts in column 36.
const std::string PROMPT_ROW = "   Input filename to search for: ? ";

// A folder holding a log of 50 records, made before the program starts in it.
struct LogFolder : TempDir {
  LogFolder() { Write(CALLERS_NAME, Records(50)); }
};

// The program at its search prompt, and how much memory it had used by then.
struct AtThePrompt {
  LogFolder dir;
  PtyProcess p;
  test::ScreenWatch watch{p};
  long start_kib = 0;

  AtThePrompt() {
    if (!p.started()) return;
    p.WaitFor(MENU_STATUS);
    p.Type("1");
    watch.WaitUntil([](const auto& vt) { return vt.Cells(21, 1, 35) == PROMPT_ROW; });
    p.Settle();
    start_kib = p.Counters().peak_kib;
  }
  // Waits until the prompt's line shows `typed` and nothing after it.
  bool Shows(const std::string& typed, test::Duration timeout = 5s) {
    std::string row = PROMPT_ROW + typed;
    row.erase(row.find_last_not_of(' ') + 1);
    return watch.WaitUntil([&](const auto& vt) { return vt.RowTrimmed(21) == row; }, timeout);
  }
  // Esc erases the line, Enter on the empty line goes back to the menu, q quits.
  void Leave() {
    p.Type("\x1b");
    EXPECT_TRUE(Shows("")) << watch.Dump();
    const size_t mark = p.output().size();
    p.Type("\r");
    EXPECT_TRUE(p.WaitFor(MENU_STATUS, mark)) << "not back at the menu";
    p.Type("q");
    std::optional<test::ProcessEnd> end = p.Reap();
    ASSERT_TRUE(end) << "q did not end the program";
    EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
    watch.Sync();
    EXPECT_EQ(watch.terminal().fault_count(), 0u);
  }
};

// ---- Garbage -------------------------------------------------------------------------------

TEST(HostileInput, TenMegabytesOfGarbageAtTheMenuGiveNoKeyAndQStillQuits) {
  const std::string garbage = Join(GarbagePieces(GARBAGE_BYTES, 1));
  ASSERT_TRUE(DecodeAsTheProgramReads(garbage).empty()) << "the garbage makes keys";
  TempDir dir;
  dir.Write(CALLERS_NAME, Records(50));
  PtyProcess p;
  ASSERT_TRUE(p.started()) << p.start_error();
  ASSERT_TRUE(p.WaitFor(MENU_STATUS));
  p.Settle();
  const test::ProcCounters start = p.Counters();
  const size_t mark = p.output().size();

  p.Type(garbage);
  ASSERT_TRUE(p.WaitUntil([&] { return p.Counters().read - start.read >= garbage.size(); }, 60s))
      << "the program did not read all of the garbage";
  p.Settle();
  const long peak_kib = p.Counters().peak_kib;
  const std::string after = p.output().substr(mark);
  EXPECT_EQ(after.find('\a'), std::string::npos) << "a key leaked out and the menu beeped";
  EXPECT_EQ(after.find("Input filename"), std::string::npos) << "a '1' leaked out";
  std::printf(
      "[ figures  ] menu: peak memory %ld KiB before, %ld KiB after %zu bytes of "
      "garbage\n",
      start.peak_kib, peak_kib, garbage.size());
  EXPECT_LT(peak_kib - start.peak_kib, MEMORY_SLACK_KIB);

  p.Type("q");
  std::optional<test::ProcessEnd> end = p.Reap();
  ASSERT_TRUE(end) << "q did not end the program";
  EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
}

TEST(HostileInput, GarbageAtTheSearchPromptTypesNothingAndTheNextKeysAreRight) {
  const std::vector<std::string> pieces = GarbagePieces(GARBAGE_BYTES, 2);
  const std::string first = Join(pieces, 0, pieces.size() / 2);
  const std::string second = Join(pieces, pieces.size() / 2);
  ASSERT_TRUE(DecodeAsTheProgramReads(first + second).empty()) << "the garbage makes keys";
  AtThePrompt at;
  ASSERT_TRUE(at.p.started()) << at.p.start_error();
  ASSERT_TRUE(at.Shows("")) << at.watch.Dump();

  // Garbage between the letters: only the letters are typed.
  at.p.Type("A");
  at.p.Type(first);
  at.p.Type("B");
  at.p.Type(second);
  at.p.Type("C");
  ASSERT_TRUE(at.Shows("ABC", 60s)) << at.watch.Dump();
  const long peak_kib = at.p.Counters().peak_kib;
  std::printf(
      "[ figures  ] prompt: peak memory %ld KiB before, %ld KiB after %zu bytes of "
      "garbage\n",
      at.start_kib, peak_kib, first.size() + second.size());
  EXPECT_LT(peak_kib - at.start_kib, MEMORY_SLACK_KIB);
  at.Leave();
}

// ---- Sequences cut by a signal -------------------------------------------------------------

// The halves of a character or a key sequence with a SIGWINCH between them, the second half
// sent once the program has answered the signal with its full redraw.
void TypeCutBySignal(AtThePrompt& at, const std::string& first, const std::string& second) {
  at.p.Type(first);
  poll(nullptr, 0, 2);
  const size_t mark = at.p.output().size();
  at.p.Signal(SIGWINCH);
  ASSERT_TRUE(at.p.WaitFor("\x1b[2J", mark)) << "no redraw after SIGWINCH";
  at.p.Type(second);
}

TEST(HostileInput, Utf8CharacterCutBySignalIsStillOneCharacter) {
  AtThePrompt at;
  ASSERT_TRUE(at.p.started()) << at.p.start_error();
  at.p.Type("A");
  TypeCutBySignal(at, "\xC3", "\xA9");  // é, which code page 437 has
  at.p.Type("B");
  EXPECT_TRUE(at.Shows("A\u00E9B")) << at.watch.Dump();
  at.Leave();
}

TEST(HostileInput, KeySequenceCutBySignalIsStillOneKey) {
  AtThePrompt at;
  ASSERT_TRUE(at.p.started()) << at.p.start_error();
  // Left arrow, cut after "ESC [": the cursor goes back over B, and X overwrites it. Had the
  // cut spoilt the sequence, D would be typed. The halves must meet within the decoder's
  // lone-Esc time (25 ms), which a loaded machine can miss: three tries.
  int tries = 0;
  bool right = false;
  while (!right && tries < 3) {
    ++tries;
    at.p.Type("AB");
    ASSERT_TRUE(at.Shows("AB")) << at.watch.Dump();
    TypeCutBySignal(at, "\x1b[", "D");
    at.p.Type("X");
    right = at.Shows("AX", 1s);
    if (!right) {
      at.p.Type("\x1b");  // erase the line for the next try
      ASSERT_TRUE(at.Shows("")) << at.watch.Dump();
    }
  }
  EXPECT_TRUE(right) << at.watch.Dump();
  std::printf("[ figures  ] the cut Left arrow was right at try %d\n", tries);
  at.Leave();
}

// ---- The same bytes split in many ways -----------------------------------------------------

// Browser keys as different terminals send them, with bytes no key is made of between some.
const std::vector<std::string> BROWSE_BYTES = {
    "\x1b[6~",
    "\x1bOB",
    "\x1b[B",
    "\x1b[6;2~",                            // PgDn, Down, Down, PgDn
    "\x1b[" + std::string(200, '9') + "~",  // overlong: nothing
    "\x1b[A",
    "\x1bOA",
    "\x1b[4~",
    "\x1b[1;2A",     // Up, Up, End, Up
    "\xC0\x80\xFF",  // no characters
    "\x1b[5~",
    "\x1b[1;5B",
    "\x1b[B",
    "\x1b[7~",
    "\x1b[6~",
    "\x1b[B",                               // PgUp, beep, ...
    "\x1b[" + std::string(300, ';') + "B",  // too many fields
    "\x1b[6~",
    "\x1b[1;2B",
    "\x1b[8~",
    "\x1b[1~",
    "\x1b[6~",
    "\x1b[A",
    "\x1b[A",
};

struct Split {
  const char* name;
  std::function<std::vector<std::string>(const std::string&)> cut;
  bool signal_between = false;
};

std::vector<std::string> RandomCuts(const std::string& bytes, uint32_t seed, int longest) {
  std::mt19937 random(seed);
  std::vector<std::string> pieces;
  for (size_t at = 0; at < bytes.size();) {
    size_t n = static_cast<size_t>(std::uniform_int_distribution<int>(1, longest)(random));
    pieces.push_back(bytes.substr(at, n));
    at += n;
  }
  return pieces;
}

TEST(HostileInput, AnySplitOfTheBytesGivesTheSameScreens) {
  std::string bytes;
  for (const std::string& b : BROWSE_BYTES) bytes += b;
  std::vector<std::string> keys = DecodeAsTheProgramReads(bytes);
  ASSERT_GE(keys.size(), 20u);

  // The page the in-process program shows after the same keys.
  TempDir dir;
  dir.Write(CALLERS_NAME, Records(300));
  FakeConsole fc;
  const auto& at_keys = fc.RecordScreensAtKeys();
  fc.keys.Key("2").Key(" ");
  for (const std::string& k : keys) fc.keys.Key(k);
  fc.keys.Key("q").Key("q");
  ASSERT_EQ(RunProgram(fc.console), 0);
  const Screen first_page = at_keys.at(2);
  const Screen expected = at_keys.at(2 + keys.size());

  const Split splits[] = {
      {"whole", [](const std::string& b) { return std::vector<std::string>{b}; }},
      {"byte by byte",
       [](const std::string& b) {
         std::vector<std::string> v;
         for (char c : b) v.emplace_back(1, c);
         return v;
       }},
      {"random pieces of 1-5 bytes", [](const std::string& b) { return RandomCuts(b, 7, 5); }},
      {"random pieces of 1-40 bytes", [](const std::string& b) { return RandomCuts(b, 8, 40); }},
      {"every key cut in two, SIGWINCH between",
       [](const std::string&) {
         std::vector<std::string> v;
         for (const std::string& k : BROWSE_BYTES) {
           v.push_back(k.substr(0, k.size() / 2));
           v.push_back(k.substr(k.size() / 2));
         }
         return v;
       },
       true},
  };
  for (const Split& split : splits) {
    SCOPED_TRACE(split.name);
    // A piece waits 1 ms for the next, far less than the decoder's lone-Esc time; a loaded
    // machine can still stretch a gap past it, so a wrong page earns one more try.
    bool right = false;
    std::string diff;
    for (int run = 0; run < 2 && !right; ++run) {
      PtyProcess p;
      ASSERT_TRUE(p.started()) << p.start_error();
      test::ScreenWatch watch(p);
      ASSERT_TRUE(p.WaitFor(MENU_STATUS));
      p.Type("2");
      ASSERT_TRUE(p.WaitFor("Press any key to start.."));
      p.Type(" ");
      ASSERT_TRUE(watch.WaitForScreen(first_page)) << watch.Diff(first_page);
      for (const std::string& piece : split.cut(bytes)) {
        p.Type(piece);
        if (split.signal_between) p.Signal(SIGWINCH);
        poll(nullptr, 0, 1);
        p.Drain();
      }
      right = watch.WaitForScreen(expected, 1, 24, 3s);
      diff = watch.Diff(expected);
      p.Type("qq");
      std::optional<test::ProcessEnd> end = p.Reap();
      ASSERT_TRUE(end) << "the program does not answer q";
      EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
      watch.Sync();
      EXPECT_EQ(watch.terminal().fault_count(), 0u);
      if (!right) std::printf("[ note     ] %s: a wrong page at run %d\n", split.name, run + 1);
    }
    EXPECT_TRUE(right) << diff;
  }
}

}  // namespace
}  // namespace qs
