#include "terminal/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs {

void DisplayIsColour(Console& console, int16_t& result) {
  result = console.display().ColourCount() >= 8 ? TRUE16 : FALSE16;
}

void FileExists(const std::string& name, int16_t& result) {
  // The path is the text up to its NUL byte.
  std::string path = name.substr(0, name.find('\0'));
  result = FALSE16;
  if (path.empty()) return;
  // O_NONBLOCK: opening a FIFO or a device must not wait for the other end.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  bool is_dir = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  close(fd);
  if (!is_dir) result = TRUE16;
}

void ScrollWindowUp(Console& console, int16_t& leftCol, int16_t& topRow, int16_t& rightCol,
                    int16_t& bottomRow, int16_t& lines) {
  auto low = [](int16_t v) { return static_cast<int>(static_cast<uint8_t>(v & 0xFF)); };
  int left = low(leftCol), top = low(topRow), right = low(rightCol), bottom = low(bottomRow);
  Screen& screen = console.screen();
  if (top < 1 || top > SCREEN_ROWS || left < 1 || left > SCREEN_COLS) return;
  uint8_t fill = screen.At(top, left).attr;
  screen.ScrollWindowUp(left, top, right, bottom, low(lines), fill);
}

}  // namespace qs
