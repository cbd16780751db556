/*
 * Works on the page cache through short-lived descriptors: evicting and loading both finish by
 * counting the resident pages, so the caller sees at once whether they worked.
 */
#include "bench/page_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace qs::bench {

namespace {

// The file opened for reading, closed when this goes.
class OpenFile {
 public:
  explicit OpenFile(const std::filesystem::path& file)
      : fd_(open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    // The destructor does not run when this throws, so close() never sees -1.
    if (fd_ < 0) throw std::runtime_error("cannot open " + file.string());
  }
  ~OpenFile() { close(fd_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }
  off_t size() const {
    struct stat st {};
    return fstat(fd_, &st) == 0 ? st.st_size : 0;
  }

 private:
  int fd_;
};

int64_t PageSize() {
  return sysconf(_SC_PAGESIZE);
}

}  // namespace

int64_t FilePages(const std::filesystem::path& file) {
  // Rounded up: with 4096-byte pages 10000 bytes take 3.
  return (OpenFile(file).size() + PageSize() - 1) / PageSize();
}

int64_t ResidentPages(const std::filesystem::path& file) {
  OpenFile f(file);
  const off_t size = f.size();
  // mmap refuses a length of 0.
  if (size == 0) return 0;
  // Mapping alone reads nothing in, so it does not disturb the count.
  void* map = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, f.fd(), 0);
  if (map == MAP_FAILED) throw std::runtime_error("cannot map " + file.string());
  std::vector<unsigned char> pages(static_cast<size_t>((size + PageSize() - 1) / PageSize()));
  const int got = mincore(map, static_cast<size_t>(size), pages.data());
  // Released before the check, so that a failed mincore leaves no mapping behind.
  munmap(map, static_cast<size_t>(size));
  if (got != 0) throw std::runtime_error("mincore failed on " + file.string());
  int64_t resident = 0;
  for (unsigned char p : pages) resident += p & 1;
  return resident;
}

int64_t EvictFromCache(const std::filesystem::path& file) {
  {
    OpenFile f(file);
    fdatasync(f.fd());  // dirty pages are not dropped
    // Offset 0 with length 0 means the whole file.
    posix_fadvise(f.fd(), 0, 0, POSIX_FADV_DONTNEED);
  }
  return ResidentPages(file);
}

int64_t LoadIntoCache(const std::filesystem::path& file) {
  {
    OpenFile f(file);
    std::vector<char> buffer(1 << 20);
    // Ends on a read error as well as at the end of the file.
    while (read(f.fd(), buffer.data(), buffer.size()) > 0) {
    }
  }
  return ResidentPages(file);
}

}  // namespace qs::bench
