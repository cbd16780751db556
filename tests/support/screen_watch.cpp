/*
 * Compares what the program's output draws with an expected screen. Each wait hands the process's
 * WaitUntil() a condition that first feeds the output not yet seen to the model terminal and then
 * tests its cells. Matches() and Diff() feed nothing themselves, so they judge the terminal as the
 * last Sync() left it.
 */
#include "support/screen_watch.h"

#include "model/cp437.h"

namespace qs::test {

std::string GlyphRow(const Screen& screen, int row, bool blocks_as_blanks) {
  std::string text;
  for (int col = 1; col <= SCREEN_COLS; ++col) {
    uint8_t code = screen.At(row, col).code;
    text += code == 219 && blocks_as_blanks ? std::string_view(" ") : Cp437Glyph(code);
  }
  return text;
}

ScreenWatch::ScreenWatch(PtyProcess& process, int cols, int rows)
    : process_(process), terminal_(cols, rows) {}

void ScreenWatch::Sync() {
  const std::string& out = process_.output();
  // `fed_` marks how far the output has gone in, so no byte is fed twice; a sequence cut between
  // two reads is finished by the next Sync().
  if (fed_ < out.size()) {
    terminal_.Feed(std::string_view(out).substr(fed_));
    fed_ = out.size();
  }
}

namespace {
// Whether the terminal's row shows the screen's, its blocks either way GlyphRow gives them.
bool RowShows(const std::string& shown, const Screen& expected, int row) {
  // The whole row must use one form: a row with some blocks as blanks and others as U+2588 matches
  // neither.
  return shown == GlyphRow(expected, row) || shown == GlyphRow(expected, row, false);
}
}  // namespace

bool ScreenWatch::Matches(const Screen& expected, int first, int last) const {
  for (int row = first; row <= last; ++row) {
    if (!RowShows(terminal_.Cells(row, 1, SCREEN_COLS), expected, row)) return false;
  }
  return true;
}

bool ScreenWatch::WaitForScreen(const Screen& expected, int first, int last, Duration timeout) {
  return process_.WaitUntil(
      [&] {
        Sync();
        return Matches(expected, first, last);
      },
      timeout);
}

bool ScreenWatch::WaitUntil(const std::function<bool(const VirtualTerminal&)>& done,
                            Duration timeout) {
  return process_.WaitUntil(
      [&] {
        Sync();
        return done(terminal_);
      },
      timeout);
}

std::string ScreenWatch::Diff(const Screen& expected, int first, int last) const {
  std::string out;
  for (int row = first; row <= last; ++row) {
    std::string got = terminal_.Cells(row, 1, SCREEN_COLS);
    if (!RowShows(got, expected, row)) {
      // A differing row is printed with its expected blocks as blanks, though the U+2588 form
      // would have matched too.
      out += "row " + std::to_string(row) + "\n  expected |" + GlyphRow(expected, row) +
             "|\n  terminal |" + got + "|\n";
    }
  }
  return out;
}

std::string ScreenWatch::Dump() const {
  std::string out;
  for (int row = 1; row <= terminal_.rows(); ++row) {
    out += '|';
    out += terminal_.RowTrimmed(row);
    out += '\n';
  }
  return out;
}

}  // namespace qs::test
