// A log deleted after start-up reads as an empty one and nothing is created; a partial
// record at the end of the log is never shown or searched, whatever bytes it holds. Both
// in-process and in the real program, whose terminal must show the same screens.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "callers/callers_file.h"
#include "model/key_codes.h"
#include "shell/program.h"
#include "support/harness.h"
#include "support/key_text.h"
#include "support/pty_process.h"
#include "support/screen_watch.h"

namespace qs {
namespace {

using test::ExtendedKey;
using test::FakeConsole;
using test::Records;
using test::RowText;
using test::RowTrimmed;
using test::TempDir;

// A key as the in-process program reads it and as a terminal sends it.
struct Key {
  std::string read;
  std::string sent;
};
Key Plain(const std::string& k) {
  return {k, k};
}
const Key UP{ExtendedKey(SCAN_UP), "\x1b[A"};
const Key DOWN{ExtendedKey(SCAN_DOWN), "\x1b[B"};
const Key END{ExtendedKey(SCAN_END), "\x1b[F"};

// The screens the in-process program shows as each key is typed; `before(key)` runs as
// the key is handed over.
std::vector<Screen> ScreensAtKeys(const std::vector<Key>& keys,
                                  const std::function<void(const std::string&)>& before = {}) {
  FakeConsole fc;
  if (before) fc.keys.on_key = before;
  for (const Key& k : keys) fc.keys.Key(k.read);
  fc.RecordScreensAtKeys();
  EXPECT_EQ(RunProgram(fc.console), 0);
  return fc.screens_at_keys;
}

void ExpectSameScreens(const std::vector<Screen>& got, const std::vector<Screen>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    for (int row = 1; row < SCREEN_ROWS; ++row) {  // row 25: the status line's clock
      EXPECT_EQ(RowText(got[i], row), RowText(expected[i], row)) << "key " << i << ", row " << row;
      for (int col = 1; col <= SCREEN_COLS; ++col) {
        ASSERT_EQ(got[i].At(row, col).attr, expected[i].At(row, col).attr)
            << "key " << i << ", row " << row << ", column " << col;
      }
    }
  }
}

// The real program typed `keys` after the in-process screens `expected` (expected[i]: the
// screen key i is typed on); `before(i)` runs just before key i is sent.
void ExpectRealProgramShows(const std::vector<Key>& keys, const std::vector<Screen>& expected,
                            const std::function<void(size_t)>& before = {}) {
  ASSERT_EQ(keys.size(), expected.size());
  test::PtyProcess p;
  ASSERT_TRUE(p.started()) << p.start_error();
  test::ScreenWatch watch(p);
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_TRUE(watch.WaitForScreen(expected[i])) << "before key " << i << ":\n"
                                                  << watch.Diff(expected[i]);
    if (before) before(i);
    p.Type(keys[i].sent);
  }
  std::optional<test::ProcessEnd> end = p.Reap();
  ASSERT_TRUE(end) << "still running after its last key";
  EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
  EXPECT_EQ(watch.terminal().fault_count(), 0u);
}

// Browse: the first page, Down, out; search for X to the error screen; quit after it.
const std::vector<Key> BROWSE_AND_SEARCH = {Plain("2"), Plain(" "), DOWN,        Plain("q"),
                                            Plain("1"), Plain("X"), Plain("\r"), Plain("z")};
constexpr size_t BROWSE_KEY = 0, ON_EMPTY_PAGE = 2, AFTER_DOWN = 3, ON_ERROR = 7;

TEST(MissingLog, ReadsAsAnEmptyLogAndIsNotCreated) {
  TempDir dir;
  dir.Write(CALLERS_NAME, "");
  const std::vector<Screen> empty = ScreensAtKeys(BROWSE_AND_SEARCH);
  EXPECT_EQ(RowTrimmed(empty[ON_EMPTY_PAGE], 1), "");
  EXPECT_EQ(RowText(empty[AFTER_DOWN], 1), " 1" + std::string(78, ' '));
  EXPECT_EQ(RowTrimmed(empty[ON_ERROR], 13), "  error  63  in line  20");

  dir.Write(CALLERS_NAME, Records(30));
  const std::vector<Screen> missing = ScreensAtKeys(BROWSE_AND_SEARCH, [](const std::string& k) {
    if (k == "2") std::filesystem::remove(CALLERS_NAME);
  });
  ExpectSameScreens(missing, empty);
  EXPECT_FALSE(std::filesystem::exists(CALLERS_NAME));

  // The real program, the log deleted at its menu.
  dir.Write(CALLERS_NAME, Records(30));
  ExpectRealProgramShows(BROWSE_AND_SEARCH, empty, [](size_t key) {
    if (key == BROWSE_KEY) std::filesystem::remove(CALLERS_NAME);
  });
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the program created something";
}

// Browse: the first page, Up (25 down to 3), End, out; a search for the tail's text (only
// the partial record holds it) to its final wait; quit.
std::vector<Key> PartialKeys(const std::string& text) {
  std::vector<Key> keys = {Plain("2"), Plain(" "), UP, END, Plain("q"), Plain("1")};
  for (char c : text) keys.push_back(Plain(std::string(1, c)));
  keys.push_back(Plain("\r"));
  keys.push_back(Plain("z"));
  keys.push_back(Plain("q"));
  return keys;
}
constexpr size_t AFTER_UP = 3;

TEST(PartialRecord, IsNeverShownNorSearched) {
  const std::string TAIL_TEXT = "TAIL.ZIP";
  const std::string tails[] = {
      "     " + TAIL_TEXT + " >> uploaded",                             // 25 bytes of text
      "\x0c\a" + TAIL_TEXT + "\x0b\x1e\x1e" + std::string(40, '\xdb'),  // controls that act
      std::string(63, '\0').replace(10, TAIL_TEXT.size(), TAIL_TEXT),
  };
  const std::vector<Key> keys = PartialKeys(TAIL_TEXT);
  TempDir dir;
  dir.Write(CALLERS_NAME, Records(10));
  const std::vector<Screen> whole = ScreensAtKeys(keys);
  EXPECT_EQ(test::NumberOn(whole[AFTER_UP], 15), 11);
  EXPECT_EQ(RowText(whole[AFTER_UP], 15), " 11" + std::string(77, ' '));

  for (const std::string& tail : tails) {
    SCOPED_TRACE(std::to_string(tail.size()) + " bytes of a partial record");
    dir.Write(CALLERS_NAME, Records(10) + tail);
    ExpectSameScreens(ScreensAtKeys(keys), whole);
  }
  dir.Write(CALLERS_NAME, Records(10) + tails[1]);
  ExpectRealProgramShows(keys, whole);
}

}  // namespace
}  // namespace qs
