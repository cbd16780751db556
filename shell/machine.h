#pragma once
// The machine helpers: what the program asks of the machine beyond the console, the
// display's kind, whether a file is there, and blanking or scrolling a window of the
// screen. None of them raises an error.

#include <cstdint>
#include <string_view>

#include "model/console.h"

namespace qs {

// True for a colour display, false for a monochrome one (a terminal that shows fewer
// than 8 colours, or NO_COLOR set).
bool DisplayIsColour(Console& console);

// Whether the file can be opened for reading (a directory never can). The path is `name`
// up to its first NUL byte, if it has one. Never blocks, whatever kind of file the name is.
bool FileExists(std::string_view name);

// Blanks or scrolls up the window with 1-based corners (left, top)-(right, bottom) by
// `lines` lines in the attribute of its top-left cell; only the low byte of each argument
// counts, and a top-left corner off the screen does nothing. The print position is not
// changed.
void ScrollWindowUp(Console& console, int16_t left, int16_t top, int16_t right, int16_t bottom,
                    int16_t lines);

}  // namespace qs
