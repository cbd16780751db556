#include "bench/bare_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "callers/callers_file.h"

namespace qs::bench {

BareScanResult BareScan(const std::string& file, std::string_view text) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("cannot open " + file);
  }
  BareScanResult result;
  char record[RECORD_LENGTH];
  for (int64_t n = st.st_size / RECORD_LENGTH; n >= 1; --n) {
    if (pread(fd, record, RECORD_LENGTH, (n - 1) * RECORD_LENGTH) != RECORD_LENGTH) {
      close(fd);
      throw std::runtime_error("cannot read " + file);
    }
    ++result.records;
    if (std::string_view(record, RECORD_LENGTH).find(text) != std::string_view::npos) {
      ++result.matches;
    }
  }
  close(fd);
  return result;
}

}  // namespace qs::bench
