#pragma once
// Where output may be cut: a frame that must stop early (a slow line, a question put in
// between) is cut only between escape sequences and characters, never inside one, so the
// terminal never reads the start of one sequence run into the next.

#include <cstddef>
#include <string_view>

namespace qs {

// How many bytes of `rest` finish the escape sequence or UTF-8 character that `sent`
// (everything before it, as written) ends inside; 0 when `sent` ends between them. An
// escape sequence is read as the terminal reads it: ESC and one byte, ESC with intermediate
// bytes and a final byte (`ESC ( B`), or a control sequence (`ESC [` and a body in the
// grammar of control_sequence.h).
size_t BytesToFinishCut(std::string_view sent, std::string_view rest);

}  // namespace qs
