#pragma once
// The item rules of the line input: how one typed line becomes the search text.
//  1. leading blanks and tabs are skipped;
//  2. an item starting with a double quote runs to the next double quote, keeping blanks
//     and commas (an unclosed quote runs to the end of the line);
//  3. otherwise it runs to the first comma or the end of the line, trailing blanks removed;
//  4. case is kept.
// Anything but the end of the line (or blanks) after the item, such as a comma or text
// after a closing quote, rejects the line ("Redo from start"). An empty line, or one of
// blanks only, gives the empty text.

#include <optional>
#include <string>
#include <string_view>

namespace qs {

// The accepted item, or nothing when the line must be typed again.
std::optional<std::string> ParseInputItem(std::string_view line);

}  // namespace qs
