#pragma once
// The escape vocabulary: every control string the program sends to the terminal, as
// plain data. Pure. The ANSI vocabulary is the one xterm and its kin read (shortest
// cursor moves, one combined SGR per look, but for 24-bit colours: each SGR carries at
// most MAX_SGR_PARAMETERS, as every terminal takes); a terminal whose terminfo entry
// speaks otherwise gets a vocabulary built from that entry's own strings
// (terminal_type.h).

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/screen.h"

namespace qs {

// The DEC Special Graphics set loaded into G0, and ASCII back into G0: the line-drawing
// set of ANSI terminals.
inline constexpr std::string_view DEC_LINE_DRAWING_ON = "\x1b(0";
inline constexpr std::string_view DEC_LINE_DRAWING_OFF = "\x1b(B";
// Shift In: G0 as the set in use (Shift Out, which the program never sends, selects G1).
inline constexpr char SHIFT_IN = '\x0f';

// The most parameters one SGR of the ANSI vocabulary carries (a 24-bit colour's own five):
// some terminals drop a longer SGR whole.
inline constexpr int MAX_SGR_PARAMETERS = 5;

// How PC colours reach the terminal.
enum class ColourStyle {
  Mono,        // no colour: bright foreground as bold, a non-black background as reverse
  Ansi8,       // SGR 30-37 / 40-47; bright foregrounds as bold + 30-37 (Linux console)
  Ansi16,      // SGR 30-37, 90-97 / 40-47
  TrueColour,  // the exact VGA colours with SGR 38;2 / 48;2, each in an SGR of its own
};

// What a cell looks like: PC colours (0-15 both; a background of 8-15 only where the
// style shows it, see ShowsAsBackground) and reverse video.
struct Look {
  int fg = 7;
  int bg = 0;
  bool reverse = false;
};

// ANSI colour number 0-15 of PC colour 0-15 (bits 0 and 2 swap, bit 3 stays), and so the
// PC colour of ANSI colour 0-15 as well.
int AnsiNumber(int pc);

// Whether `style` can show PC colour `colour` as a cell's background.
bool ShowsAsBackground(int colour, ColourStyle style);

// A terminal mode the program sets at start-up and undoes when it gives the terminal back.
struct EscapeMode {
  std::string set;
  std::string undo;
};

// How one family of numbered modes is set, reset and asked for (DECRQM): whole
// sequences with `#` where the mode's number goes.
struct ModeTemplates {
  std::string set, reset, question;
  // `form` (one of the three) for mode `number`.
  static std::string Fill(std::string_view form, int number);
};

struct EscapeVocabulary {
  // The ANSI forms; false: the terminfo strings below (cursor moves and looks).
  bool ansi = true;
  // terminfo only: the cursor move to each cell, row by row from (1, 1), and the pieces
  // a look is made of (colour strings by ANSI colour number 0-15; empty when missing).
  std::vector<std::string> cup;
  std::string bold, reverse;
  std::array<std::string, 16> foreground, background;
  // Both: all attributes off, erase the whole screen, the cursor hidden and shown, the
  // bell, and switching the line-drawing set on and off (empty: the terminal has none).
  std::string reset = "\x1b[0m";
  std::string clear = "\x1b[2J";
  std::string cursor_hidden = "\x1b[?25l";
  std::string cursor_shown = "\x1b[?25h";
  std::string bell = "\a";
  std::string line_drawing_on, line_drawing_off;
  bool reset_ends_line_drawing = false;  // `reset` also switches the line-drawing set off
  // Writing the bottom right cell scrolls the screen (auto margins without the VT100's
  // delayed wrap): that cell is never written.
  bool last_cell_scrolls = false;
  // ANSI only (empty otherwise): the DEC private modes (a question answered
  // `CSI ? n ; state $ y`) and the ANSI modes (answered `CSI n ; state $ y`);
  // `status_question` asks for a status report (answered `CSI 0 n`).
  ModeTemplates private_modes{"\x1b[?#h", "\x1b[?#l", "\x1b[?#$p"};
  ModeTemplates ansi_modes{"\x1b[#h", "\x1b[#l", "\x1b[#$p"};
  std::string status_question = "\x1b[5n";
  // ANSI only: what undoes the states no question tells, while the program holds the
  // terminal: the scroll region back to the whole screen, and ASCII in G0, shifted in.
  std::string whole_scroll_region = "\x1b[r";
  std::string ascii_shifted_in = std::string(DEC_LINE_DRAWING_OFF) + SHIFT_IN;
  // The terminal's own modes, set at start-up in order and undone in the reverse order
  // (an ANSI terminal's modes are chosen by what it answers: terminal_modes.h).
  std::vector<EscapeMode> modes;

  bool CanReverse() const { return ansi || !reverse.empty(); }
  // Appends the cursor move to (row, col), 1-based inside the 80x25 screen.
  void AppendMove(std::string& out, int row, int col) const;
  // Appends the cursor move to column 1 of `row`, which for ANSI may lie past row 25
  // (and is sent with both numbers).
  void AppendLineStart(std::string& out, int row) const;
  // The whole string that shows `look` in `style`, starting from all attributes off.
  std::string Sgr(const Look& look, ColourStyle style) const;
};

// Today's vocabulary of ANSI terminals (xterm, VTE, tmux, the Linux console, ...).
EscapeVocabulary AnsiVocabulary();

// The terminfo strings a vocabulary is built from, expanded (parameters filled in,
// padding removed). Empty: the entry lacks it.
struct TerminfoStrings {
  bool ansi_cup = false;         // cup is the ANSI template itself (then `cup` stays empty)
  std::vector<std::string> cup;  // 80x25, row by row
  std::string clear, sgr0, bold, rev, civis, cnorm, smcup, rmcup, bel;
  std::string smacs, rmacs, enacs;
  std::array<std::string, 16> setaf, setab;  // by ANSI colour number (setf/setb mapped)
  bool auto_margins = false, delayed_wrap = false;
};

// Whether the entry's cursor moves are the ANSI ones (then the ANSI vocabulary serves).
bool SpeaksAnsi(const TerminfoStrings& t);
// The vocabulary of a terminal that does not speak ANSI, from its entry (without the
// line-drawing set, which comes with the locale's character set: terminal_type.h).
EscapeVocabulary VocabularyFrom(const TerminfoStrings& t);

}  // namespace qs
