#pragma once
// What every run must leave as it found it: the log's bytes, size, mode and modification
// and change times. The bytes are digested extent by extent, so a sparse log of many
// gibibytes costs only its written parts.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace qs::test {

struct LogFingerprint {
  bool exists = false;
  bool regular = false;
  off_t size = 0;
  mode_t mode = 0;
  timespec mtime{}, ctime{};
  uint64_t digest = 0;

  // The fingerprint of `path` (not following a symbolic link at the end).
  static LogFingerprint Of(const std::string& path);
  std::string Describe() const;
  friend bool operator==(const LogFingerprint& a, const LogFingerprint& b);
};

// Sets the log's access and modification times to a fixed day long past, so that any
// write shows in them however coarse the file system's clock.
void AgeLog(const std::string& path);

}  // namespace qs::test
