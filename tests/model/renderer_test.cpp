#include "model/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/cp437.h"
#include "model/utf8.h"

namespace qs {
namespace {

constexpr ColourStyle ALL_STYLES[] = {ColourStyle::Mono, ColourStyle::Ansi8, ColourStyle::Ansi16,
                                      ColourStyle::TrueColour};

// A strict terminal running with autowrap off: it understands exactly what the renderer
// may send (CUP, full SGR, erase display, cursor shown/hidden, UTF-8 glyphs) and fails the
// test on anything else, on a glyph before any cursor move, and on a glyph written while
// the cursor sits on the right margin (that would rely on wrapping).
class StrictTerminal {
 public:
  struct Cell {
    std::string glyph = "?";
    std::string sgr = "never written";
  };

  void Feed(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b && i + 2 < bytes.size() && bytes[i + 1] == '(') {
        line_drawing_ = bytes[i + 2] == '0';
        EXPECT_TRUE(bytes[i + 2] == '0' || bytes[i + 2] == 'B') << "charset " << bytes[i + 2];
        i += 3;
      } else if (c == 0x1b) {
        i = Sequence(bytes, i);
      } else if (c < 0x20 || c == 0x7f) {
        ADD_FAILURE() << "control byte " << int{c} << " at " << i;
        ++i;
      } else {
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        Put(bytes.substr(i, n));
        i += n;
      }
    }
  }

  const Cell& At(int row, int col) const { return cells_[row - 1][col - 1]; }
  bool line_drawing() const { return line_drawing_; }
  bool cursor_visible() const { return cursor_visible_; }
  int row() const { return row_; }
  int col() const { return col_; }

 private:
  size_t Sequence(std::string_view b, size_t i) {
    size_t start = i;
    if (i + 1 >= b.size() || b[i + 1] != '[') {
      ADD_FAILURE() << "ESC not followed by [ at " << i;
      return i + 1;
    }
    i += 2;
    bool private_mode = i < b.size() && b[i] == '?';
    if (private_mode) ++i;
    std::vector<int> params{0};
    while (i < b.size() && (std::isdigit(static_cast<unsigned char>(b[i])) || b[i] == ';')) {
      if (b[i] == ';') {
        params.push_back(0);
      } else {
        params.back() = params.back() * 10 + (b[i] - '0');
      }
      ++i;
    }
    if (i >= b.size()) {
      ADD_FAILURE() << "unfinished sequence";
      return i;
    }
    char final = b[i++];
    std::string text(b.substr(start, i - start));
    if (private_mode && (final == 'h' || final == 'l') && params == std::vector<int>{25}) {
      cursor_visible_ = final == 'h';
    } else if (private_mode) {
      ADD_FAILURE() << "unexpected mode " << text.substr(1);
    } else if (final == 'H') {
      row_ = params[0] == 0 ? 1 : params[0];
      col_ = params.size() < 2 || params[1] == 0 ? 1 : params[1];
      positioned_ = true;
      at_margin_ = false;
      EXPECT_TRUE(row_ <= SCREEN_ROWS && col_ <= SCREEN_COLS) << text.substr(1);
    } else if (final == 'm') {
      // A look is one SGR that starts from all attributes off (a leading 0), and for
      // 24-bit colours the SGRs that follow it at once, each within what every terminal
      // takes.
      EXPECT_LE(params.size(), size_t{MAX_SGR_PARAMETERS}) << "a long SGR: " << text.substr(1);
      if (params[0] == 0) {
        sgr_ = text;
      } else {
        EXPECT_TRUE(sgr_just_set_) << "SGR without a leading 0: " << text.substr(1);
        sgr_ += text;
      }
      sgr_just_set_ = true;
      return i;
    } else if (final == 'J' && params == std::vector<int>{2}) {
      for (auto& r : cells_) r.fill(Cell{" ", "erased"});
    } else {
      ADD_FAILURE() << "unexpected sequence " << text.substr(1);
    }
    sgr_just_set_ = false;
    return i;
  }

  void Put(std::string_view glyph) {
    sgr_just_set_ = false;
    EXPECT_TRUE(positioned_) << "a glyph before any cursor move";
    EXPECT_FALSE(at_margin_) << "a glyph written past column 80 (relies on autowrap)";
    cells_[row_ - 1][col_ - 1] = Cell{(line_drawing_ ? "acs " : "") + std::string(glyph), sgr_};
    if (col_ == SCREEN_COLS) {
      at_margin_ = true;
    } else {
      ++col_;
    }
  }

  std::array<std::array<Cell, SCREEN_COLS>, SCREEN_ROWS> cells_;
  std::string sgr_ = "none yet";
  bool sgr_just_set_ = false;  // the last sequence was an SGR
  int row_ = 1, col_ = 1;
  bool positioned_ = false, at_margin_ = false, cursor_visible_ = true;
  bool line_drawing_ = false;
};

// What the terminal shows for a cell: its glyph in `glyphs` ("acs " and the byte inside
// the line-drawing set) with its attribute's look; a full block as a blank on the
// block's colour where the style has that background, else outside UTF-8 or with 8
// colours (bold shows as bright there) as a reverse-video blank (black: a plain blank).
StrictTerminal::Cell Expected(const Cell& cell, ColourStyle style, const GlyphEncoding& glyphs) {
  int fg = AttrForeground(cell.attr);
  if (cell.code == 219 && ShowsAsBackground(fg, style)) {
    return {" ", AnsiVocabulary().Sgr(Look{fg, fg, false}, style)};
  }
  if (cell.code == 219 && (!glyphs.utf8 || style == ColourStyle::Ansi8)) {
    return {" ", fg == 0 ? SgrFor(MakeAttr(7, 0), style)
                         : AnsiVocabulary().Sgr(Look{fg, 0, true}, style)};
  }
  std::string glyph = (glyphs.line_drawing[cell.code] ? "acs " : "") + glyphs.text[cell.code];
  return {glyph, SgrFor(cell.attr, style)};
}

// The terminal shows the screen cell for cell, glyph and look, and its cursor as the
// screen's.
void ExpectShows(const StrictTerminal& term, const Screen& screen, ColourStyle style,
                 const GlyphEncoding& glyphs = Utf8Glyphs()) {
  int wrong = 0;
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    for (int c = 1; c <= SCREEN_COLS && wrong < 5; ++c) {
      const Cell& want = screen.At(r, c);
      const auto& got = term.At(r, c);
      StrictTerminal::Cell expected = Expected(want, style, glyphs);
      if (got.glyph != expected.glyph || got.sgr != expected.sgr) {
        ADD_FAILURE() << "cell (" << r << "," << c << ") shows '" << got.glyph << "'"
                      << got.sgr.substr(1) << ", wants '" << expected.glyph << "'"
                      << expected.sgr.substr(1) << " (code " << int{want.code} << " attr "
                      << int{want.attr} << ")";
        ++wrong;
      }
    }
  }
  EXPECT_EQ(term.cursor_visible(), screen.cursor_visible());
  if (screen.cursor_visible()) {
    EXPECT_EQ(term.row(), screen.row());
    EXPECT_EQ(term.col(), std::min(screen.col(), SCREEN_COLS));
  }
}

// A screen with every code and many attributes on it.
Screen Busy() {
  Screen s;
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    for (int c = 1; c <= SCREEN_COLS; ++c) {
      s.SetColours((r + c / 7) % 16, (r / 3 + c / 11) % 8);
      s.PutCell(r, c, static_cast<uint8_t>((r * SCREEN_COLS + c) % 256));
    }
  }
  return s;
}

std::string Cup(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// Frames the screen into a buffer of its own and clears its damage, as the terminal does.
std::string Render(Renderer& renderer, Screen& screen) {
  std::string out;
  renderer.Frame(screen, out);
  screen.ClearDamage();
  return out;
}

TEST(Renderer, FirstFrameClearsAndSendsEveryCell) {
  for (ColourStyle style : ALL_STYLES) {
    SCOPED_TRACE(static_cast<int>(style));
    Screen screen = Busy();
    Renderer renderer(style);
    std::string out = Render(renderer, screen);
    EXPECT_EQ(out.rfind("\x1b[0m", 0), 0u) << "starts by resetting the attributes";
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    StrictTerminal term;
    term.Feed(out);
    ExpectShows(term, screen, style);
  }
}

TEST(Renderer, NothingChangedSendsNothing) {
  Screen screen = Busy();
  Renderer renderer(ColourStyle::Ansi16);
  Render(renderer, screen);
  EXPECT_EQ(Render(renderer, screen), "");
  // Damaged, but the same cell.
  screen.SetColours(AttrForeground(screen.At(3, 3).attr), AttrBackground(screen.At(3, 3).attr));
  screen.PutCell(3, 3, screen.At(3, 3).code);
  ASSERT_TRUE(screen.RowDamaged(3));
  EXPECT_EQ(Render(renderer, screen), "");
}

TEST(Renderer, SendsOnlyTheChangedCells) {
  Screen screen;  // blank, 7 on 0
  Renderer renderer(ColourStyle::Ansi16);
  Render(renderer, screen);

  screen.PutCell(5, 10, 'X');
  EXPECT_EQ(Render(renderer, screen), Cup(5, 10) + "X");

  // A run of changes needs one move; the next row needs its own.
  screen.PutCell(7, 1, 'a');
  screen.PutCell(7, 2, 'b');
  screen.PutCell(7, 3, 'c');
  screen.PutCell(9, 40, 196);
  EXPECT_EQ(Render(renderer, screen), "\x1b[7Habc" + Cup(9, 40) + "\u2500");

  // A gap of two unchanged cells is cheaper to rewrite than to jump; a long one is not.
  screen.PutCell(11, 5, '1');
  screen.PutCell(11, 8, '2');
  screen.PutCell(11, 60, '3');
  EXPECT_EQ(Render(renderer, screen), Cup(11, 5) + "1  2" + Cup(11, 60) + "3");
}

TEST(Renderer, SgrOnlyWhenTheAttributeChanges) {
  Screen screen;
  Renderer renderer(ColourStyle::Ansi16);
  Render(renderer, screen);
  screen.SetColours(14, 1);
  screen.Locate(2, 1);
  screen.PrintText("AB");
  screen.SetColours(15, 1);
  screen.PrintText("CD");
  screen.SetColours(14, 1);
  screen.PrintText("E");
  screen.Locate(4, 1);
  screen.PrintText("F");  // still 14 on 1: no SGR
  EXPECT_EQ(Render(renderer, screen),
            "\x1b[2H\x1b[0;93;44mAB\x1b[0;97;44mCD\x1b[0;93;44mE\x1b[4HF");
}

TEST(Renderer, MonoSendsNothingForAttributesThatLookTheSame) {
  Screen screen;
  Renderer renderer(ColourStyle::Mono);
  Render(renderer, screen);
  screen.SetColours(3, 0);  // looks as 7 on 0 without colour
  screen.PutCell(1, 1, 0);
  EXPECT_EQ(Render(renderer, screen), "");
  screen.SetColours(15, 0);
  screen.PutCell(1, 1, 'x');
  EXPECT_EQ(Render(renderer, screen), "\x1b[H\x1b[0;1mx");
}

TEST(Renderer, ColourStyles) {
  struct Case {
    int fg, bg;
    ColourStyle style;
    const char* sgr;
  };
  const Case cases[] = {
      {7, 0, ColourStyle::Ansi16, "\x1b[0;37;40m"},
      {15, 1, ColourStyle::Ansi16, "\x1b[0;97;44m"},  // PC blue is ANSI 4
      {14, 4, ColourStyle::Ansi16, "\x1b[0;93;41m"},  // PC yellow, red are ANSI 3, 1
      {1, 6, ColourStyle::Ansi16, "\x1b[0;34;43m"},   // PC brown is ANSI 3
      {12, 3, ColourStyle::Ansi16, "\x1b[0;91;46m"},
      {8, 0, ColourStyle::Ansi16, "\x1b[0;90;40m"},
      {14, 1, ColourStyle::Ansi8, "\x1b[0;1;33;44m"},
      {4, 2, ColourStyle::Ansi8, "\x1b[0;31;42m"},
      {9, 5, ColourStyle::Ansi8, "\x1b[0;1;34;45m"},
      // 24-bit colours: the reset, then each colour in an SGR of its own (one SGR of all
      // eleven parameters is more than some terminals take).
      {14, 1, ColourStyle::TrueColour, "\x1b[0m\x1b[38;2;255;255;85m\x1b[48;2;0;0;170m"},
      {6, 4, ColourStyle::TrueColour, "\x1b[0m\x1b[38;2;170;85;0m\x1b[48;2;170;0;0m"},
      {8, 7, ColourStyle::TrueColour, "\x1b[0m\x1b[38;2;85;85;85m\x1b[48;2;170;170;170m"},
      {7, 0, ColourStyle::Mono, "\x1b[0m"},
      {15, 0, ColourStyle::Mono, "\x1b[0;1m"},
      {15, 1, ColourStyle::Mono, "\x1b[0;1;7m"},
      {0, 7, ColourStyle::Mono, "\x1b[0;7m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SgrFor(MakeAttr(c.fg, c.bg), c.style), c.sgr)
        << c.fg << " on " << c.bg << " style " << static_cast<int>(c.style);
  }
}

TEST(Renderer, InvalidateRedrawsEverything) {
  Screen screen = Busy();
  Renderer renderer(ColourStyle::TrueColour);
  Render(renderer, screen);
  renderer.Invalidate();
  std::string out = Render(renderer, screen);  // nothing damaged, yet all of it goes out
  EXPECT_EQ(out.rfind("\x1b[0m", 0), 0u);
  StrictTerminal fresh;
  fresh.Feed(out);
  ExpectShows(fresh, screen, ColourStyle::TrueColour);
}

TEST(Renderer, CursorShownAtThePrintPositionAndHidden) {
  Screen screen;
  Renderer renderer(ColourStyle::Ansi16);
  std::string first = Render(renderer, screen);
  EXPECT_NE(first.find("\x1b[?25l"), std::string::npos) << "hidden from the first frame";

  screen.SetPosition(12, 30);
  screen.SetCursorVisible(true);
  EXPECT_EQ(Render(renderer, screen), Cup(12, 30) + "\x1b[?25h");
  EXPECT_EQ(Render(renderer, screen), "");

  screen.SetPosition(3, 81);  // the open row shows its cursor on column 80
  EXPECT_EQ(Render(renderer, screen), Cup(3, 80));

  screen.SetPosition(3, 5);
  screen.PutCell(3, 4, 'k');  // writing moves the terminal's cursor, so it comes back
  EXPECT_EQ(Render(renderer, screen), Cup(3, 4) + "k");

  screen.SetCursorVisible(false);
  EXPECT_EQ(Render(renderer, screen), "\x1b[?25l");
}

TEST(Renderer, NeverWritesPastTheMargin) {
  Screen screen;
  Renderer renderer(ColourStyle::Ansi16);
  StrictTerminal term;
  term.Feed(Render(renderer, screen));
  screen.PutCell(25, 80, 'z');
  screen.PutCell(1, 80, 'y');
  screen.PutCell(2, 1, 'w');  // right after column 80 of the row above: a move, no wrap
  std::string out = Render(renderer, screen);
  EXPECT_NE(out.find("\x1b[2H"), std::string::npos);
  term.Feed(out);
  ExpectShows(term, screen, ColourStyle::Ansi16);
}

// A full block goes out as a blank on the block's colour wherever the style has that
// background, so no font can leave a seam; else as U+2588 (UTF-8) or a reverse blank.
TEST(Renderer, FullBlocksAreBlanksOnTheirColour) {
  LocaleCharacterSet ascii;
  ascii.utf8 = false;
  const GlyphEncoding utf8 = Utf8Glyphs();
  const GlyphEncoding plain = GlyphsFor(ascii, DecSpecialGraphics());
  struct Case {
    ColourStyle style;
    int fg, bg;
    const GlyphEncoding* glyphs;
    std::string bytes;  // for one block at (2, 1) on a blank screen
  };
  const Case cases[] = {
      {ColourStyle::Ansi16, 4, 0, &utf8, "\x1b[0;31;41m "},
      {ColourStyle::Ansi16, 12, 1, &utf8, "\x1b[0;91;101m "},
      {ColourStyle::TrueColour, 4, 0, &utf8, "\x1b[0m\x1b[38;2;170;0;0m\x1b[48;2;170;0;0m "},
      {ColourStyle::Ansi8, 4, 1, &utf8, "\x1b[0;31;41m "},
      // no bright background: bold and reverse video, no glyph to leave seams
      {ColourStyle::Ansi8, 12, 0, &utf8, "\x1b[0;1;7;31;40m "},
      {ColourStyle::Ansi8, 12, 0, &plain, "\x1b[0;1;7;31;40m "},
      {ColourStyle::Mono, 7, 0, &utf8, "\u2588"},  // 7 on 0 is the look already set
      {ColourStyle::Mono, 7, 0, &plain, "\x1b[0;7m "},
      {ColourStyle::Mono, 15, 0, &plain, "\x1b[0;1;7m "},
      {ColourStyle::Mono, 0, 4, &plain, " "},  // a black block: a blank on black
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fg) + " on " + std::to_string(c.bg) + " style " +
                 std::to_string(static_cast<int>(c.style)));
    Screen screen;
    Renderer renderer(c.style, AnsiVocabulary(), *c.glyphs);
    Render(renderer, screen);
    screen.SetColours(c.fg, c.bg);
    screen.PutCell(2, 1, 219);
    EXPECT_EQ(Render(renderer, screen), "\x1b[2H" + c.bytes);
  }
}

TEST(Renderer, BlocksOfOneColourNeedOneSgrWhateverTheirBackground) {
  Screen screen;
  Renderer renderer(ColourStyle::Ansi16);
  Render(renderer, screen);
  screen.SetColours(4, 0);
  screen.Locate(1, 1);
  screen.PrintText(std::string(3, '\xDB'));
  screen.SetColours(4, 1);
  screen.PrintText(std::string(2, '\xDB'));
  EXPECT_EQ(Render(renderer, screen), "\x1b[H\x1b[0;31;41m     ");
}

// Outside UTF-8: the monochrome title's box goes through the line-drawing set, which is
// switched off again before anything else and at the end of the frame.
TEST(Renderer, BoxThroughTheLineDrawingSet) {
  LocaleCharacterSet ascii;
  ascii.utf8 = false;
  Screen screen;
  Renderer renderer(ColourStyle::Mono, AnsiVocabulary(), GlyphsFor(ascii, DecSpecialGraphics()));
  Render(renderer, screen);
  screen.Locate(7, 26);
  screen.PrintText("\xDA\xC4\xC4\xBF");
  screen.Locate(8, 26);
  screen.PrintText(
      "\xB3"
      "A\x82\xB3");
  EXPECT_EQ(Render(renderer, screen),
            Cup(7, 26) + "\x1b(0lqqk" + Cup(8, 26) + "x\x1b(BAe\x1b(0x\x1b(B");
}

// A terminal whose vocabulary comes from terminfo: its own cursor moves and looks, and
// its bottom right cell never written when writing it would scroll.
TEST(Renderer, TerminfoVocabulary) {
  TerminfoStrings t;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      t.cup.push_back("\x1b=" + std::string(1, static_cast<char>(31 + row)) +
                      std::string(1, static_cast<char>(31 + col)));
    }
  }
  t.clear = "\x1a";
  t.sgr0 = "\x1bG0";
  t.rev = "\x1bG4";
  t.auto_margins = true;
  EscapeVocabulary v = VocabularyFrom(t);
  ASSERT_FALSE(SpeaksAnsi(t));
  LocaleCharacterSet ascii;
  ascii.utf8 = false;
  Screen screen;
  Renderer renderer(ColourStyle::Mono, v, GlyphsFor(ascii, LineDrawingSet{}));
  EXPECT_EQ(Render(renderer, screen).substr(0, 4), "\x1bG0\x1a");
  screen.SetColours(0, 7);
  screen.PutCell(3, 5, 0xDA);
  screen.PutCell(25, 80, 'z');
  screen.PutCell(25, 79, 'y');
  EXPECT_EQ(Render(renderer, screen), "\x1b=\x22\x24\x1bG0\x1bG4+\x1b=\x38\x6ey");
}

// An entry whose attribute reset also leaves the line-drawing set: after each look the
// set is switched on again before a line-drawing glyph.
TEST(Renderer, LineDrawingSwitchedOnAgainAfterAResetThatLeavesIt) {
  TerminfoStrings t;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int col = 1; col <= SCREEN_COLS; ++col)
      t.cup.push_back("@" + std::to_string(row) + "," + std::to_string(col) + ";");
  }
  t.sgr0 = "<0:off>";
  t.rev = "<rev>";
  EscapeVocabulary v = VocabularyFrom(t);
  v.line_drawing_on = "<on>";
  v.line_drawing_off = "<off>";
  v.reset_ends_line_drawing = true;
  LocaleCharacterSet ascii;
  ascii.utf8 = false;
  Screen screen;
  Renderer renderer(ColourStyle::Mono, v, GlyphsFor(ascii, DecSpecialGraphics()));
  Render(renderer, screen);
  screen.Locate(1, 1);
  screen.PrintText("\xDA");
  screen.SetColours(0, 7);
  screen.PrintText("\xC4\xC4");
  EXPECT_EQ(Render(renderer, screen), "@1,1;<on>l<0:off><rev><on>qq<off>");
}

// Random printing, scrolling, colours and cursor moves, framed again and again: the
// terminal fed only the differences must always show the screen; outside UTF-8 no byte
// above 127 ever goes out.
TEST(Renderer, DifferencesKeepTheTerminalInStep) {
  LocaleCharacterSet ascii;
  ascii.utf8 = false;
  const GlyphEncoding encodings[] = {Utf8Glyphs(), GlyphsFor(ascii, DecSpecialGraphics())};
  for (const GlyphEncoding& glyphs : encodings)
    for (ColourStyle style : ALL_STYLES) {
      SCOPED_TRACE(static_cast<int>(style) + (glyphs.utf8 ? 0 : 10));
      std::mt19937 rng(1234 + static_cast<int>(style));
      auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
      Screen screen;
      Renderer renderer(style, AnsiVocabulary(), glyphs);
      StrictTerminal term;
      for (int frame = 0; frame < 300; ++frame) {
        for (int step = pick(1, 6); step > 0; --step) {
          switch (pick(0, 7)) {
            case 0:
            case 1: {
              std::string text(static_cast<size_t>(pick(1, 90)), ' ');
              for (char& ch : text) ch = static_cast<char>(pick(pick(0, 3) == 0 ? 0 : 32, 255));
              screen.PrintText(text);
              break;
            }
            case 2:
              screen.SetColours(pick(0, 15), pick(0, 7));
              break;
            case 3:
              screen.Locate(pick(1, 24), pick(1, 80));
              break;
            case 4:
              screen.PutCell(pick(1, 25), pick(1, 80), static_cast<uint8_t>(pick(0, 255)));
              break;
            case 5:
              screen.ScrollTextUp();
              break;
            case 6:
              screen.SetCursorVisible(pick(0, 1) == 1);
              screen.SetPosition(pick(1, 25), pick(1, 81));
              break;
            case 7:
              if (pick(0, 20) == 0) screen.Clear();
              if (pick(0, 40) == 0) renderer.Invalidate();
              break;
          }
        }
        screen.TakeBells();
        std::string out = Render(renderer, screen);
        if (!glyphs.utf8) {
          for (char b : out) ASSERT_LT(static_cast<unsigned char>(b), 0x80) << "frame " << frame;
        }
        term.Feed(out);
        EXPECT_FALSE(term.line_drawing()) << "a frame ends in the line-drawing set";
        ExpectShows(term, screen, style, glyphs);
        if (HasFailure()) {
          ADD_FAILURE() << "after frame " << frame;
          return;
        }
      }
    }
}

// Where a frame may be cut: before each sequence and each character, and at its end;
// inside runs of text, only before every `text_stride`th character.
std::vector<size_t> CutPlaces(std::string_view out, size_t text_stride = 1) {
  std::vector<size_t> places;
  size_t in_text = 0;
  for (size_t i = 0; i < out.size();) {
    if (out[i] == '\x1b' || in_text++ % text_stride == 0) places.push_back(i);
    if (out[i] != '\x1b') {
      i += static_cast<size_t>(std::max(Utf8Length(static_cast<uint8_t>(out[i])), 1));
    } else if (out[i + 1] == '(') {
      i += 3;
    } else {
      for (i += 2; out[i] < 0x40 || out[i] > 0x7e; ++i) {
      }
      ++i;
    }
  }
  places.push_back(out.size());
  return places;
}

// A page of a log in `screen`: every row's text and the cursor differ from one page to
// the next, some rows in colours, some with line glyphs.
void ShowPage(Screen& screen, int page) {
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    screen.SetColours(row % 4 == 0 ? 14 : 7, row == SCREEN_ROWS ? 1 : 0);
    screen.Locate(row, 1);
    std::string text = "page " + std::to_string(page) + " row " + std::to_string(row) + " ";
    text += std::string(static_cast<size_t>(20 + (row * 7 + page * 13) % 50), 'a' + page);
    if (row % 5 == 1) text += "\xC4\xC4\xB3\xDB";
    text.resize(SCREEN_COLS, ' ');
    screen.PrintText(text);
  }
  screen.SetCursorVisible(page % 2 == 1);
  screen.SetPosition(SCREEN_ROWS, 10 + page);
}

// A frame made unit by unit, as a caller that may stop it makes it: where each unit ends
// in its buffer (a row's number, 0 for the head, -1 for the tail), and the view its rows
// began from.
struct UnitFrame {
  struct Unit {
    int row;
    size_t end;
  };
  std::vector<Unit> units;
  Renderer::View began;
  bool clears = false;  // the head clears the terminal
};

UnitFrame FrameInUnits(Renderer& renderer, const Screen& screen, std::string& out) {
  UnitFrame f;
  f.clears = !renderer.view().known();
  renderer.BeginFrame(out);
  f.units.push_back({0, out.size()});
  f.began = renderer.view();
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    if (renderer.DrawRow(screen, row, out)) f.units.push_back({row, out.size()});
  }
  renderer.EndFrame(screen, out);
  f.units.push_back({-1, out.size()});
  return f;
}

// How far `f` got with the bytes up to `kept` through.
Renderer::Progress ProgressAt(const UnitFrame& f, size_t kept) {
  Renderer::Progress p;
  size_t start = 0;
  for (const UnitFrame::Unit& unit : f.units) {
    const bool through = kept >= unit.end, in_part = !through && kept > start;
    if (unit.row == 0) p.head = through || !f.clears;
    if (unit.row > 0 && through) p.last_row_through = unit.row;
    if (unit.row > 0 && in_part) p.partial_row = unit.row;
    if (unit.row < 0) p.tail = through;
    if (!through) break;
    start = unit.end;
  }
  return p;
}

// What goes out when `buffer`, framed by `renderer` as `f`, is cut at `kept` and `screen`
// is framed on from there: the bytes kept, then the next frame (noted in `next`, when
// given).
std::string CutAndFrame(Renderer renderer, const UnitFrame& f, std::string_view buffer, size_t kept,
                        const Screen& screen) {
  renderer.Resume(f.began, ProgressAt(f, kept));
  std::string out(buffer.substr(0, kept));
  FrameInUnits(renderer, screen, out);
  return out;
}

// The bytes of the row in progress at `kept` that went before it (0: none in progress).
size_t RowPartSent(const UnitFrame& f, size_t kept) {
  size_t start = 0;
  for (const UnitFrame::Unit& unit : f.units) {
    if (kept < unit.end) return unit.row > 0 && kept > start ? kept - start : 0;
    start = unit.end;
  }
  return 0;
}

// The terminal that showed `before`, fed `out`, shows the screen it is checked against:
// `screen`, and from then on (the sweeps compare many terminals with one) that terminal.
class ShowsAfter {
 public:
  ShowsAfter(const StrictTerminal& before, ColourStyle style, const GlyphEncoding& glyphs)
      : before_(before), style_(style), glyphs_(glyphs) {}

  void Check(std::string_view out, const Screen& screen) {
    StrictTerminal term = before_;
    term.Feed(out);
    EXPECT_FALSE(term.line_drawing());
    if (checked_ == &screen) {
      for (int r = 1; r <= SCREEN_ROWS; ++r) {
        for (int c = 1; c <= SCREEN_COLS; ++c) {
          const StrictTerminal::Cell &got = term.At(r, c), &want = shown_.At(r, c);
          if (got.glyph != want.glyph || got.sgr != want.sgr) {
            ADD_FAILURE() << "cell (" << r << "," << c << ") shows '" << got.glyph << "'"
                          << got.sgr.substr(1) << ", wants '" << want.glyph << "'"
                          << want.sgr.substr(1);
            return;
          }
        }
      }
      EXPECT_EQ(term.cursor_visible(), shown_.cursor_visible());
      if (shown_.cursor_visible()) {
        EXPECT_TRUE(term.row() == shown_.row() && term.col() == shown_.col());
      }
      return;
    }
    ExpectShows(term, screen, style_, glyphs_);
    if (::testing::Test::HasFailure()) return;
    checked_ = &screen;
    shown_ = term;
  }

 private:
  const StrictTerminal& before_;
  ColourStyle style_;
  const GlyphEncoding& glyphs_;
  const Screen* checked_ = nullptr;
  StrictTerminal shown_;
};

// A terminal showing page 0, and the frame that brings it to page 1 (`screen`): a
// difference, or with `redraws` the whole screen.
struct PageTurn {
  explicit PageTurn(ColourStyle style, const GlyphEncoding& glyphs = Utf8Glyphs(),
                    bool redraws = false)
      : renderer(style, AnsiVocabulary(), glyphs) {
    ShowPage(screen, 0);
    before.Feed(Render(renderer, screen));
    if (redraws) renderer.Invalidate();
    ShowPage(screen, 1);
    units = FrameInUnits(renderer, screen, frame);
    screen.ClearDamage();
  }
  Renderer renderer;
  Screen screen;
  StrictTerminal before;
  std::string frame;
  UnitFrame units;
};

struct CutCase {
  const char* name;
  ColourStyle style;
  bool utf8;
  bool cut_frame_redraws;  // the frame cut short clears the terminal and sends every cell
};

// A frame cut at each place it can be, and the next screen framed on from there: the
// terminal fed the bytes kept and then that frame shows the next screen exactly, and,
// when the next screen is the one cut short, the frame costs no more than the rest it
// replaces (the rows already through are not sent again; the row in progress is sent
// whole).
TEST(Renderer, AFrameCutAnywhereGoesOnFromWhatTheTerminalShows) {
  const CutCase cases[] = {
      {"a difference, UTF-8", ColourStyle::Ansi16, true, false},
      {"a difference, the line-drawing set", ColourStyle::Mono, false, false},
      {"a whole redraw, UTF-8", ColourStyle::TrueColour, true, true},
      {"a whole redraw, the line-drawing set", ColourStyle::Ansi8, false, true},
  };
  // Where the next frame begins after a cut: a cursor move, an attribute (some 40 bytes in
  // 24-bit colour) and the character set are set anew.
  constexpr size_t SET_ANEW = 64;
  LocaleCharacterSet ascii;
  ascii.utf8 = false;
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GlyphEncoding glyphs = c.utf8 ? Utf8Glyphs() : GlyphsFor(ascii, DecSpecialGraphics());
    const PageTurn turn(c.style, glyphs, c.cut_frame_redraws);
    const std::string& frame = turn.frame;
    const Screen& cut_page = turn.screen;
    Screen next = turn.screen;
    ShowPage(next, 2);
    const std::vector<size_t> places = CutPlaces(frame, 8);
    ASSERT_EQ(places.back(), frame.size());
    ShowsAfter shows_next(turn.before, c.style, glyphs),
        shows_cut_page(turn.before, c.style, glyphs);
    for (size_t kept : places) {
      SCOPED_TRACE("cut at " + std::to_string(kept) + " of " + std::to_string(frame.size()));
      for (const Screen* shown : {static_cast<const Screen*>(&next), &cut_page}) {
        const std::string out = CutAndFrame(turn.renderer, turn.units, frame, kept, *shown);
        (shown == &next ? shows_next : shows_cut_page).Check(out, *shown);
        if (shown == &cut_page) {
          EXPECT_LE(out.size() - kept,
                    frame.size() - kept + RowPartSent(turn.units, kept) + SET_ANEW);
        }
        if (HasFailure()) return;
      }
    }
  }
}

// A frame that replaced a cut one is cut again, anywhere: the next frame still goes on
// from what the terminal shows.
TEST(Renderer, AFrameThatReplacedACutOneCanBeCutAgain) {
  const PageTurn turn(ColourStyle::Ansi16);
  const std::string& first = turn.frame;
  const std::vector<size_t> first_places = CutPlaces(first);
  for (size_t i : {size_t{1}, first_places.size() / 3, first_places.size() - 2}) {
    const size_t kept = first_places[i];
    SCOPED_TRACE("first cut at " + std::to_string(kept));
    Screen page = turn.screen;
    ShowPage(page, 2);
    Renderer replaced = turn.renderer;
    replaced.Resume(turn.units.began, ProgressAt(turn.units, kept));
    std::string out(first.substr(0, kept));
    const UnitFrame replacing = FrameInUnits(replaced, page, out);
    page.ClearDamage();
    ShowPage(page, 3);
    const GlyphEncoding glyphs = Utf8Glyphs();
    ShowsAfter shows(turn.before, ColourStyle::Ansi16, glyphs);
    for (size_t again : CutPlaces(out, 8)) {
      if (again < kept) continue;
      SCOPED_TRACE("cut again at " + std::to_string(again));
      shows.Check(CutAndFrame(replaced, replacing, out, again, page), page);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace qs
