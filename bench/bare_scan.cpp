/*
 * Runs one backwards block reader with two different per-record callbacks, so that a substring
 * search and the plain cost of reading are timed over the same reads.
 */
#include "bench/bare_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "callers/callers_file.h"

namespace qs::bench {

namespace {

// Reads every record of `file` from the newest to the oldest in the program's aligned
// blocks, handing each to `look`.
template <typename Look>
BareScanResult ReadNewestFirst(const std::string& file, int flags, Look look) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | flags);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("cannot open " + file);
  }
  BareScanResult result;
  std::vector<char> block(CallersFile::BLOCK_BYTES);
  // A partial record at the end is left out: with 64-byte records a file of 200 bytes gives 192.
  const off_t end = st.st_size / RECORD_LENGTH * RECORD_LENGTH;
  // Starts at the last block boundary below the end, so only the first read can be short: an end
  // of two blocks plus one record reads that one record, then two full blocks.
  for (off_t start = end == 0 ? 0 : (end - 1) / CallersFile::BLOCK_BYTES * CallersFile::BLOCK_BYTES;
       start < end; start -= CallersFile::BLOCK_BYTES) {
    const auto length = static_cast<size_t>(std::min<off_t>(end - start, CallersFile::BLOCK_BYTES));
    if (pread(fd, block.data(), length, start) != static_cast<ssize_t>(length)) {
      close(fd);
      throw std::runtime_error("cannot read " + file);
    }
    for (size_t at = length; at > 0; at -= RECORD_LENGTH) {
      ++result.records;
      if (look(std::string_view(block.data() + at - RECORD_LENGTH, RECORD_LENGTH)))
        ++result.matches;
    }
    // An offset below 0 would still be less than end, so the loop has to stop here.
    if (start == 0) break;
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
