/*
 * Builds a sparse file with two positioned writes, the second far beyond the first, so the space
 * between is never written.
 */
#include "support/long_scan_log.h"

#include <fcntl.h>
#include <unistd.h>

#include "callers/callers_file.h"
#include "support/records.h"

namespace qs::test {

bool WriteLongScanLog(const std::string& oldest) {
  std::string texts;
  texts.reserve(LONG_SCAN_TEXT_RECORDS * RECORD_LENGTH);
  uint32_t noise = 12345;
  for (int64_t n = 1; n <= LONG_SCAN_TEXT_RECORDS; ++n) {
    std::string text = "CALLER " + std::to_string(n) + " ";
    while (text.size() < RECORD_LENGTH) {
      // The fixed seed gives the same text on every run; the high bits are used because the low
      // bits of such a generator repeat quickly.
      noise = noise * 1103515245u + 12345u;
      text += static_cast<char>('A' + (noise >> 16) % 26);
    }
    texts += text;
  }
  const std::string first = Record(oldest);
  int fd = open(CALLERS_NAME, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = pwrite(fd, first.data(), first.size(), 0) == static_cast<ssize_t>(first.size()) &&
                  pwrite(fd, texts.data(), texts.size(), LONG_SCAN_HOLE_BYTES) ==
                      static_cast<ssize_t>(texts.size());
  // close comes first in the test so that it runs even after a failed write.
  return close(fd) == 0 && ok;
}

}  // namespace qs::test
