#pragma once
// The read requests the block device under a file has completed, from /proc/diskstats
// (its fourth field, "reads completed"). The device is the one whose major and minor
// numbers are the file's st_dev: the partition or whole disk its file system lies on.
// A file system with no such device of its own (tmpfs, an overlay, a network share, a
// btrfs volume's anonymous number) has no line there, and its reads cannot be counted so.
// The count is the whole device's: anything else reading it at the same time adds to it.

#include <cstdint>
#include <filesystem>
#include <string>

namespace qs::bench {

class DeviceReads {
 public:
  explicit DeviceReads(const std::filesystem::path& file);
  bool found() const { return !name_.empty(); }
  // The device's name in /proc/diskstats ("vda", "nvme0n1p2"); empty when not found.
  const std::string& name() const { return name_; }
  // Reads completed so far; -1 when the device was not found.
  int64_t Completed() const;

 private:
  unsigned major_ = 0, minor_ = 0;
  std::string name_;
};

}  // namespace qs::bench
