/*
 * Judges whether a window can hold the screen and lays out the notice as one string of terminal
 * output; the functions keep no state and share only the TtySize passed in.
 */
#include "terminal/size_policy.h"

#include <algorithm>

#include "model/screen.h"

namespace qs {

bool SizeNotice::Quits(PcKey key) const {
  return std::find(quit_keys.begin(), quit_keys.end(), key) != quit_keys.end();
}

bool TooSmall(TtySize size) {
  return size.cols > 0 && size.rows > 0 && (size.cols < SCREEN_COLS || size.rows < SCREEN_ROWS);
}

TtySize WindowSize(int out_fd, TtySize entry_size) {
  TtySize told = ReadSize(out_fd);
  // Each dimension falls back alone; one the type does not know either stays 0, which TooSmall()
  // lets pass.
  if (told.cols <= 0) told.cols = entry_size.cols;
  if (told.rows <= 0) told.rows = entry_size.rows;
  return told;
}

std::string NoticeText(TtySize size, const EscapeVocabulary& v, std::string_view text) {
  const size_t width = static_cast<size_t>(std::max(size.cols, 1));
  const int rows = std::max(size.rows, 1);
  std::vector<std::string> lines(1);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word(text.substr(pos, std::min(end - pos, width)));
    std::string& line = lines.back();
    // The 1 is the joining space: at width 10, "enlarge" and "it" make 7 + 1 + 2 = 10 and share a
    // line.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(word);
    } else {
      line += (line.empty() ? "" : " ") + word;
    }
    pos = end + 1;
  }
  std::string out = v.reset + v.cursor_hidden + v.clear;
  for (int i = 0; i < rows && i < static_cast<int>(lines.size()); ++i) {
    if (!v.ansi && i >= SCREEN_ROWS) break;  // an entry's own moves reach 80x25 only
    v.AppendLineStart(out, i + 1);
    out += lines[static_cast<size_t>(i)];
  }
  return out;
}

}  // namespace qs
