// A slow line: the terminal's input speed set low (stty), so the program waits longer for
// the byte behind an ESC. A key whose tail comes well after its ESC is still that key, and
// a lone Esc is still the Esc key.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "e2e/e2e_test.h"

namespace qs::e2e {
namespace {

using namespace std::chrono_literals;
using SlowLine = E2eTest;

TEST_F(SlowLine, AKeyWhoseTailIsLateIsStillTheKey) {
  WriteCallers(Records(100));
  TmuxSession& s = StartShell();
  ASSERT_TRUE(s.WaitForRow(1, "$"));
  // At 110 baud three characters take 273 ms: the Esc wait is that long.
  s.ShellLine("stty 110");
  s.StartProgramInShell();
  ASSERT_TRUE(WaitForTitle(s));
  s.SendKeys({"2"});
  ASSERT_TRUE(s.WaitForRow(14, "   Press any key to start.."));
  s.SendKeys({"Enter"});
  ASSERT_TRUE(WaitForPage(s, 100));

  // Page Down with its tail 40 ms (a character time at 300 baud, plus what tmux takes)
  // behind the ESC: had the ESC been taken for the Esc key, the browser would have left
  // for the menu and "[6~" gone to it.
  s.SendBytes("\x1b");
  std::this_thread::sleep_for(40ms);  // the gap under test
  s.SendBytes("[6~");
  ASSERT_TRUE(WaitForPage(s, 77));

  s.SendKeys({"Escape"});  // a lone Esc: the browser leaves, then the program ends
  ASSERT_TRUE(WaitForTitle(s));
  QuitInShellWith(s, "Escape");  // the modes given back as set before, 110 baud included
}

}  // namespace
}  // namespace qs::e2e
