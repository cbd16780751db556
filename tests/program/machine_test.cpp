/*
 * Exercises the colour test, the file test and the window scroll directly, without running the
 * program. The console tests build a fresh FakeConsole for each case and read back its screen. The
 * file tests pass bare names, which resolve only while the TempDir is the working directory.
 */
#include "shell/machine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/harness.h"
#include "support/unprivileged.h"

namespace qs {
namespace {

using test::FakeConsole;
using test::RowText;
using test::TempDir;

TEST(Machine, DisplayIsColourFromEightColoursUp) {
  for (auto [colours, colour] : {std::pair{2, false}, {7, false}, {8, true}, {256, true}}) {
    FakeConsole fc;
    fc.display.colours = colours;
    EXPECT_EQ(DisplayIsColour(fc.console), colour) << colours << " colours";
  }
}

// A file is there when it can be opened for reading; nothing waits on a FIFO.
TEST(Machine, FileExistsForWhatCanBeOpenedForReading) {
  TempDir dir;
  dir.Write("CALLERS", "x");
  std::filesystem::create_directory(dir.path() / "FOLDER");
  // Nothing opens this FIFO for writing, so a check that used a plain blocking open would hang
  // here.
  ASSERT_EQ(mkfifo((dir.path() / "FIFO").c_str(), 0600), 0);
  // Explicit lengths keep the bytes from the NUL on: 7 letters, the NUL and "junk" make 12. A
  // leading NUL leaves an empty path, hence false.
  const std::pair<std::string, bool> cases[] = {
      {"CALLERS", true},
      {std::string("CALLERS\0junk", 12), true},  // the path ends at its NUL
      {std::string("CALLERS\0", 8), true},
      {"FIFO", true},
      {"MISSING", false},
      {"FOLDER", false},
      {"", false},
      {std::string("\0CALLERS", 8), false},
  };
  for (const auto& [name, exists] : cases) {
    EXPECT_EQ(FileExists(name), exists) << "\"" << name << "\" (" << name.size() << " bytes)";
  }
}

TEST(Machine, FileExistsIsFalseForAFileThatCannotBeRead) {
  TempDir dir;
  dir.Write("CALLERS", "x");
  ASSERT_EQ(chmod((dir.path() / "CALLERS").c_str(), 0), 0);
  // The directory is opened to everyone so that only the file's own mode 0 can refuse the read.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  EXPECT_EQ(test::Unprivileged([] { return FileExists("CALLERS") ? "said to exist" : ""; }), "");
}

TEST(Machine, ScrollWindowUpTakesTheLowBytesAndTheTopLeftCellsColours) {
  FakeConsole fc;
  Screen& s = fc.screen();
  for (int row = 1; row <= 5; ++row) {
    fc.console.SetColours(row, 0);
    fc.console.Locate(row, 1);
    fc.console.Print(std::string(10, static_cast<char>('a' + row - 1)));
  }
  fc.console.Locate(5, 10);
  // Only low bytes count: left 3, top 2, right 6, bottom 4, one line. So columns 3 to 6 of row 2
  // take row 3's "cccc", and row 4 is blanked there.
  ScrollWindowUp(fc.console, 0x0103, 0x0202, 6, 0x7F04, 0x0101);
  EXPECT_EQ(RowText(s, 2).substr(0, 10), "bbccccbbbb");
  EXPECT_EQ(RowText(s, 3).substr(0, 10), "ccddddcccc");
  EXPECT_EQ(RowText(s, 4).substr(0, 10), "dd    dddd");
  EXPECT_EQ(s.At(4, 3).attr, MakeAttr(2, 0));  // the colours of row 2, the window's top
  EXPECT_EQ(s.row(), 5);
  EXPECT_EQ(s.col(), 10);
}

TEST(Machine, ScrollWindowUpWithItsCornerOffTheScreenDoesNothing) {
  // Each pair puts one coordinate just outside columns 1 to 80 or rows 1 to 25.
  for (auto [left, top] : {std::pair<int16_t, int16_t>{0, 1}, {81, 1}, {1, 0}, {1, 26}}) {
    FakeConsole fc;
    fc.console.Locate(1, 1);
    fc.console.Print("abc");
    ScrollWindowUp(fc.console, left, top, 80, 25, 1);
    EXPECT_EQ(RowText(fc.screen(), 1).substr(0, 3), "abc") << left << "," << top;
  }
}

}  // namespace
}  // namespace qs
