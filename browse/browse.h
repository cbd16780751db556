#pragma once
// The browser: the callers log a page at a time, newest record at the top, moved with
// Home, End, Page Up, Page Down and the Up and Down arrows.

#include <cstdint>

#include "callers/callers_file.h"
#include "model/console.h"

namespace qs {

inline constexpr int PAGE_LINES = 23;

// Runs until Esc, Q or X; returns to the menu entry.
void BrowseCallers(Console& console, bool mono);

}  // namespace qs
