/*
 * Asks the console for its colour count and its screen, and the kernel, by opening the path,
 * whether a file is there; nothing is kept between calls.
 */
#include "shell/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace qs {

bool DisplayIsColour(Console& console) {
  return console.display().ColourCount() >= 8;
}

bool FileExists(std::string_view name) {
  const std::string path(name.substr(0, name.find('\0')));
  if (path.empty()) return false;
  // O_NONBLOCK: opening a FIFO or a device must not wait for the other end.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool is_dir = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  close(fd);
  return !is_dir;
}

void ScrollWindowUp(Console& console, int16_t left, int16_t top, int16_t right, int16_t bottom,
                    int16_t lines) {
  // The low byte read as unsigned: 257 becomes 1 and -1 becomes 255.
  auto low = [](int16_t v) { return static_cast<int>(static_cast<uint8_t>(v & 0xFF)); };
  const int l = low(left), t = low(top);
  Screen& screen = console.screen();
  if (t < 1 || t > SCREEN_ROWS || l < 1 || l > SCREEN_COLS) return;
  // Read only once the corner is known to be on the screen, and before the scroll can change that
  // cell.
  const uint8_t fill = screen.At(t, l).attr;
  screen.ScrollWindowUp(l, t, low(right), low(bottom), low(lines), fill);
}

}  // namespace qs
