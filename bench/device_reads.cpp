/*
 * Finds a file's block device by number in /proc/diskstats once, then reads the table afresh for
 * each count, so two calls around a piece of work give the reads in between by subtraction.
 */
#include "bench/device_reads.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

namespace qs::bench {

namespace {

struct DiskLine {
  unsigned major = 0, minor = 0;
  std::string name;
  int64_t reads = 0;
};

// Calls `look` with each line of /proc/diskstats until it returns true.
template <typename Look>
void ForEachDiskLine(Look look) {
  std::ifstream stats("/proc/diskstats");
  std::string line;
  while (std::getline(stats, line)) {
    std::istringstream fields(line);
    DiskLine d;
    // A line that does not parse is passed over without calling look.
    if (fields >> d.major >> d.minor >> d.name >> d.reads && look(d)) return;
  }
}

}  // namespace

DeviceReads::DeviceReads(const std::filesystem::path& file) {
  struct stat st {};
  // On failure name_ stays empty, which found() reports and Completed() answers with -1.
  if (stat(file.c_str(), &st) != 0) return;
  major_ = major(st.st_dev);
  minor_ = minor(st.st_dev);
  ForEachDiskLine([&](const DiskLine& d) {
    if (d.major != major_ || d.minor != minor_) return false;
    name_ = d.name;
    return true;
  });
}

int64_t DeviceReads::Completed() const {
  int64_t reads = -1;
  if (!found()) return reads;
  ForEachDiskLine([&](const DiskLine& d) {
    if (d.major != major_ || d.minor != minor_) return false;
    reads = d.reads;
    return true;
  });
  return reads;
}

}  // namespace qs::bench
