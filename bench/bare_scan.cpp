#include "bench/bare_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "callers/callers_file.h"

namespace qs::bench {

namespace {

// Reads every record of `file` from the newest to the oldest, handing each to `look`.
template <typename Look>
BareScanResult ReadNewestFirst(const std::string& file, int flags, Look look) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | flags);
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
    if (look(std::string_view(record, RECORD_LENGTH))) ++result.matches;
  }
  close(fd);
  return result;
}

}  // namespace

BareScanResult BareScan(const std::string& file, std::string_view text) {
  return ReadNewestFirst(file, 0, [text](std::string_view record) {
    return record.find(text) != std::string_view::npos;
  });
}

BareScanResult ReadFloor(const std::string& file) {
  return ReadNewestFirst(file, O_NOATIME, [](std::string_view record) {
    asm volatile("" : : "r"(record.data()) : "memory");  // the bytes count as used
    return false;
  });
}

}  // namespace qs::bench
