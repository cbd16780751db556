#pragma once
// The colours of a page of record lines, the same in the search and the browser: the page
// itself, and a record that holds the searched-for name.

#include "model/screen.h"

namespace qs {

struct PageColours {
  ColourPair page;
  ColourPair match;
};

inline constexpr PageColours COLOUR_PAGE{{BRIGHT_WHITE, BLUE}, {YELLOW, BLUE}};
inline constexpr PageColours MONO_PAGE{{WHITE, BLACK}, {BRIGHT_WHITE, BLACK}};

inline constexpr const PageColours& PageColoursFor(bool mono) {
  return mono ? MONO_PAGE : COLOUR_PAGE;
}

}  // namespace qs
