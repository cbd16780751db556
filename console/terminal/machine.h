#pragma once
// The machine helpers: called like procedures with every argument by reference; results
// are written back as 16-bit truth values, -1 for true and 0 for false.

#include <cstdint>
#include <string>

#include "model/console.h"

namespace qs {

inline constexpr int16_t TRUE16 = -1;
inline constexpr int16_t FALSE16 = 0;

// -1 for a colour display, 0 for a monochrome one (a terminal that shows fewer than 8
// colours, or NO_COLOR set).
void DisplayIsColour(Console& console, int16_t& result);

// `name` ends in a NUL byte; the characters before it are the path. -1 when the file can
// be opened for reading, 0 otherwise (a directory never can). Never blocks, whatever kind
// of file the name is; raises no error.
void FileExists(const std::string& name, int16_t& result);

// Blanks or scrolls up the window with 1-based corners (leftCol, topRow)-(rightCol,
// bottomRow) by `lines` lines in the attribute of its top-left cell; only the low byte
// of each argument counts. The print position is not changed.
void ScrollWindowUp(Console& console, int16_t& leftCol, int16_t& topRow, int16_t& rightCol,
                    int16_t& bottomRow, int16_t& lines);

}  // namespace qs
