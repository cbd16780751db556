/*
 * Takes a snapshot of a file's metadata and contents, to be compared with another by operator==.
 * Contents are digested for a regular file alone, skipping its holes. AgeLog changes times that a
 * snapshot holds, so it belongs before the first one.
 */
#include "support/log_fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qs::test {

namespace {

constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;

void Mix(uint64_t& h, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  // This is FNV-1a: xor first, then multiply, wrapping at 64 bits, so the order of the bytes
  // matters.
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * FNV_PRIME;
}

// Digests the non-NUL bytes of a regular file with their offsets, reading only the
// extents the file system reports as data: holes cost nothing, and the digest does not
// depend on how the file system happens to report its extents.
uint64_t DigestExtents(int fd, off_t size) {
  uint64_t h = FNV_OFFSET;
  std::vector<char> buf(1 << 20);
  // lseek gives -1 when no data follows, which ends the loop; a file that is all hole keeps the
  // starting value.
  off_t at = lseek(fd, 0, SEEK_DATA);
  while (at >= 0 && at < size) {
    off_t hole = lseek(fd, at, SEEK_HOLE);
    if (hole < 0) hole = size;
    for (off_t pos = at; pos < hole;) {
      ssize_t n =
          pread(fd, buf.data(), static_cast<size_t>(std::min<off_t>(hole - pos, 1 << 20)), pos);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        // A stretch of zeros may be reported as data or as a hole, so NULs are left out; mixing in
        // the offset still tells "A" at 0 from "A" at 5.
        if (buf[static_cast<size_t>(i)] != 0) {
          off_t place = pos + i;
          Mix(h, &place, sizeof place);
          Mix(h, &buf[static_cast<size_t>(i)], 1);
        }
      }
      pos += n;
    }
    at = lseek(fd, hole, SEEK_DATA);
  }
  return h;
}

}  // namespace

LogFingerprint LogFingerprint::Of(const std::string& path) {
  LogFingerprint f;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return f;
  f.exists = true;
  f.regular = S_ISREG(st.st_mode);
  f.size = st.st_size;
  f.mode = st.st_mode;
  f.mtime = st.st_mtim;
  f.ctime = st.st_ctim;
  if (f.regular) {
    // O_NOATIME keeps this read from changing the access time, but the kernel refuses it to a user
    // who does not own the file, hence the second try.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      f.digest = DigestExtents(fd, st.st_size);
      close(fd);
    }
  }
  return f;
}

std::string LogFingerprint::Describe() const {
  if (!exists) return "(no file)";
  return std::string(regular ? "file" : "not a regular file") + ", " + std::to_string(size) +
         " bytes, mode " + std::to_string(mode & 07777) + ", mtime " +
         std::to_string(mtime.tv_sec) + "." + std::to_string(mtime.tv_nsec) + ", ctime " +
         std::to_string(ctime.tv_sec) + "." + std::to_string(ctime.tv_nsec) + ", digest " +
         std::to_string(digest);
}

bool operator==(const LogFingerprint& a, const LogFingerprint& b) {
  return a.exists == b.exists && a.regular == b.regular && a.size == b.size && a.mode == b.mode &&
         a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec &&
         a.ctime.tv_sec == b.ctime.tv_sec && a.ctime.tv_nsec == b.ctime.tv_nsec &&
         a.digest == b.digest;
}

void AgeLog(const std::string& path) {
  const timespec long_ago[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
  utimensat(AT_FDCWD, path.c_str(), long_ago, AT_SYMLINK_NOFOLLOW);
}

}  // namespace qs::test
