#pragma once
// What the terminal's type tells: whether the terminal can address the cursor, and how
// many colours it shows and in which style they are sent. The type comes from TERM and the
// terminfo database; NO_COLOR and COLORTERM refine the colours.

#include <optional>
#include <string>

#include "console/renderer.h"

namespace qs {

struct TerminfoEntry {
  bool addresses_cursor = false;  // has "cup"
  int colours = -1;               // "colors"; -1 when the entry does not give it
};

// The terminfo entry of terminal type `term`; nothing when the database has none (or
// there is no database). Writes nothing.
std::optional<TerminfoEntry> LookUpTerminfo(const std::string& term);

struct ColourChoice {
  int count;  // fewer than 8: a monochrome display
  ColourStyle style;
};

// The environment that decides the colours (the variables' values; null when unset).
struct ColourEnvironment {
  const char* term = nullptr;
  const char* no_color = nullptr;
  const char* colorterm = nullptr;
};

// Pure: the colours for a terminal whose terminfo entry is `entry` (nothing: an unknown
// type, taken as an ANSI terminal with 8 colours).
//  - NO_COLOR set and not empty: 2 colours, Mono;
//  - fewer than 8 colours: Mono;
//  - COLORTERM truecolor or 24bit: TrueColour;
//  - TERM linux*, or fewer than 16 colours: Ansi8; otherwise Ansi16.
ColourChoice ChooseColours(const std::optional<TerminfoEntry>& entry, const ColourEnvironment& env);

// The environment of this process.
ColourEnvironment ProcessColourEnvironment();

}  // namespace qs
