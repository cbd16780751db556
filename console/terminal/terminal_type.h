#pragma once
// What the terminal's type and the locale tell: whether the terminal can address the
// cursor, how many colours it shows and in which style they are sent, which control
// strings it reads (the escape vocabulary), its line-drawing set, and the character set
// its bytes are in. The type comes from TERM and the terminfo database; NO_COLOR,
// COLORTERM and whether the program runs inside GNU screen or tmux (STY, TMUX) refine the
// colours; the locale (LC_ALL, LC_CTYPE, LANG) names the set.

#include <optional>
#include <string>
#include <string_view>

#include "model/escape_vocabulary.h"
#include "model/glyph_encoding.h"

namespace qs {

struct TerminfoEntry {
  TerminfoEntry() = default;
  // An ANSI terminal's entry, told by whether it has cursor moves and its colours.
  TerminfoEntry(bool cup, int colors) : addresses_cursor(cup), colours(colors) {
    strings.ansi_cup = cup;
  }

  bool addresses_cursor = false;  // has "cup"
  int colours = -1;               // "colors"; -1 when the entry does not give it
  // The screen's size, "cols" and "lines"; 0 when the entry does not give it.
  int screen_cols = 0, screen_rows = 0;
  std::string acsc;            // the line-drawing pairs; empty when none
  bool direct_colour = false;  // "RGB" or "Tc": shows 24-bit colours
  TerminfoStrings strings;     // expanded, without padding
};

// The terminfo entry of terminal type `term`; nothing when the database has none (or
// there is no database). Writes nothing.
std::optional<TerminfoEntry> LookUpTerminfo(const std::string& term);

// Pure: a terminfo string with its padding ("$<5>", "$<100/>", "$<2*>") taken out.
std::string WithoutPadding(std::string_view s);

struct ColourChoice {
  int count;  // fewer than 8: a monochrome display
  ColourStyle style;
};

// The environment that decides the colours (the variables' values; null when unset): TMUX
// and STY tell of tmux and GNU screen, which the program may run inside.
struct ColourEnvironment {
  const char* term = nullptr;
  const char* no_color = nullptr;
  const char* colorterm = nullptr;
  const char* tmux = nullptr;
  const char* sty = nullptr;
};

// Pure: the colours for a terminal whose terminfo entry is `entry` (nothing: an unknown
// type, taken as an ANSI terminal with 8 colours).
//  - NO_COLOR set and not empty: 2 colours, Mono;
//  - fewer than 8 colours, or (not ANSI) no colour strings: Mono;
//  - on an ANSI terminal, TrueColour where it shows 24-bit colours: its entry says so
//    ("RGB" or "Tc"), or COLORTERM (truecolor or 24bit) does, but not inside GNU screen
//    (a type screen, screen.* or screen-* with STY set or no TMUX), which drops them;
//  - TERM linux*, or fewer than 16 colours: Ansi8; otherwise Ansi16 (the palette).
ColourChoice ChooseColours(const std::optional<TerminfoEntry>& entry, const ColourEnvironment& env);

// The environment of this process.
ColourEnvironment ProcessColourEnvironment();

// Pure: whether a character set's name (as nl_langinfo(CODESET) gives it) is UTF-8.
bool IsUtf8Codeset(std::string_view codeset);
// The character set of this process's locale as the environment names it. Leaves the
// process's own locale as it was.
LocaleCharacterSet ProcessLocaleCharacterSet();

// Everything the renderer needs to speak to one terminal.
struct TerminalLanguage {
  ColourChoice colours;
  EscapeVocabulary vocabulary;
  GlyphEncoding glyphs;
};

// Pure: the language for a terminal with entry `entry` (nothing: an unknown type, taken
// as ANSI with the DEC line-drawing set) in a locale with character set `set`. A
// terminal whose cursor moves are ANSI gets today's ANSI vocabulary; any other, the
// vocabulary of its own entry.
TerminalLanguage ChooseLanguage(const std::optional<TerminfoEntry>& entry,
                                const ColourEnvironment& env, const LocaleCharacterSet& set);

}  // namespace qs
