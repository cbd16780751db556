#pragma once
// Watches the real program's terminal through a model terminal and compares what it shows
// with a screen of the in-process program: the same keys must give the same cells.

#include <string>

#include "model/screen.h"
#include "support/pty_process.h"
#include "support/virtual_terminal.h"

namespace qs::test {

// The glyphs of a screen row as UTF-8, as the terminal must show them: a full block as a
// blank on its colour (a terminal of 16 colours), or as U+2588 (blocks_as_blanks false:
// a terminal that cannot show the block's colour as a background).
std::string GlyphRow(const Screen& screen, int row, bool blocks_as_blanks = true);

class ScreenWatch {
 public:
  ScreenWatch(PtyProcess& process, int cols = 80, int rows = 25);

  // Feeds the output read so far into the model terminal.
  void Sync();
  // Reads until rows `first` to `last` of the model terminal show those of `expected`
  // (each row with its blocks either way GlyphRow gives them)
  // (columns 1-80); false after `timeout`, with Diff() telling what differs.
  bool WaitForScreen(const Screen& expected, int first = 1, int last = 24, Duration timeout = WAIT);
  // Reads until `done(terminal)` holds; false after `timeout`.
  bool WaitUntil(const std::function<bool(const VirtualTerminal&)>& done, Duration timeout = WAIT);
  // The rows that differ, shown both ways.
  std::string Diff(const Screen& expected, int first = 1, int last = 24) const;
  // Every row of the model terminal, for a failure message.
  std::string Dump() const;

  VirtualTerminal& terminal() { return terminal_; }
  const VirtualTerminal& terminal() const { return terminal_; }

 private:
  bool Matches(const Screen& expected, int first, int last) const;

  PtyProcess& process_;
  VirtualTerminal terminal_;
  size_t fed_ = 0;
};

}  // namespace qs::test
