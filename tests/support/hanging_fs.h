#pragma once
// A file system of the tests' own (FUSE, served by a thread of the test process) that
// holds one read-only file, CALLERS, and never answers a read that touches a chosen
// stretch of it, as a network or user-space disk gone quiet. Reads go through the page
// cache, as most such file systems serve them (a read waiting there for its pages sleeps
// until the answer, or SIGKILL); the cache is dropped at every open unless `keep_cache`
// says otherwise (the kernel's default for them). With `direct_io` every read is a
// request of its own, which the reader's signal interrupts (the file system answers the
// interrupt with EINTR).
//
// Whatever happens to a test, the file system lets its callers go: the destructor answers
// every read held with EIO, unmounts, and closes the connection, which fails whatever is
// still waiting on it; should the test process die instead, the kernel closes the
// connection with it. No process is left asleep on it.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qs::test {

class HangingFs {
 public:
  struct Options {
    std::string content;  // the file's bytes
    off_t hang_from = 0;  // reads touching [hang_from, hang_to) are never answered
    off_t hang_to = 0;
    bool keep_cache = false;
    bool direct_io = false;
  };

  // Why no such file system can be had here (no /dev/fuse, no right to mount), or
  // nothing when one can.
  static std::optional<std::string> Unavailable();

  // Mounts it on `mount_point` (an empty folder); mounted() tells whether that worked,
  // error() why not.
  HangingFs(const std::filesystem::path& mount_point, Options options);
  ~HangingFs();
  HangingFs(const HangingFs&) = delete;
  HangingFs& operator=(const HangingFs&) = delete;

  bool mounted() const;
  const std::string& error() const;
  // The path of the file.
  std::filesystem::path file() const;
  // Reads held so far (those that touched the stretch).
  int held_reads() const;
  // Reads answered so far.
  int answered_reads() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qs::test
