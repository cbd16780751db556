#pragma once
// The line input: prints "? " and edits one line of at most 255 characters at that place
// on the console, with the hardware cursor shown while the line is typed.
//  - typing overwrites; Ins switches to inserting (and back);
//  - Backspace deletes left of the cursor, Del at it;
//  - Left, Right, Home, End, Ctrl-Left and Ctrl-Right (by words) move; Right at the end
//    of the text types a blank;
//  - Ctrl-End erases to the end of the text; Esc erases the whole line (the input goes on);
//  - Tab types blanks up to the next multiple of 8 characters;
//  - Up, Down, Page Up and Page Down beep, and so does a character with no code page 437
//    glyph;
//  - Enter ends the line: the position goes to the end of the text, then a line end.
// The line's item (input_item.h) is returned; after a rejected line (and Enter's line end)
// "Redo from start" and a line end are printed, and "? " asks again with an empty line
// in overwrite mode.
// Ctrl-C (character 3) prints "*Break*" right after the typed text and throws
// BreakRequested; the caller ends the program.

#include <exception>
#include <string>

#include "model/console.h"

namespace qs {

inline constexpr int LINE_INPUT_MAX = 255;

class BreakRequested : public std::exception {
 public:
  const char* what() const noexcept override { return "*Break*"; }
};

std::string LineInput(Console& console);

}  // namespace qs
