#pragma once
// The size policy: a terminal of 80x25 or larger shows the screen at the top left, the rest
// blank; a smaller one shows a notice in its place until it is enlarged, and behind the
// notice only the keys that quit act. The notice's words and those keys are the program's
// to say (SizeNotice); this reads the size and lays the notice out.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/escape_vocabulary.h"
#include "model/key_codes.h"
#include "terminal/tty.h"

namespace qs {

// What the program shows in place of a screen the terminal is too small for, and the keys
// that end it from behind the notice. Without words the notice is a blank screen; without
// keys every key behind it is dropped.
struct SizeNotice {
  // The notice's words for a terminal of `size`.
  std::function<std::string(TtySize)> text;
  std::vector<PcKey> quit_keys;

  bool Quits(PcKey key) const;
};

// Smaller than the screen (a size not known is taken as large enough).
bool TooSmall(TtySize size);

// The window's size; where the terminal tells none (a serial line), its type's.
TtySize WindowSize(int out_fd, TtySize entry_size);

// The notice shown in place of the screen while the terminal is too small: `text` wrapped
// to the terminal's width, as many lines as fit (a word longer than a line is cut).
std::string NoticeText(TtySize size, const EscapeVocabulary& v, std::string_view text);

}  // namespace qs
