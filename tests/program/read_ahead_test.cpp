// The read-ahead below a scan: what it brings into the page cache (the stretch just below
// the scan, no further), what it survives (the file cut short under it), what its helper
// process holds (the log and its orders, nothing of the caller's terminal) and leaves
// behind (no descriptor, no process), and its fallback when it cannot have a helper.
// Where the file system keeps a file's pages whatever it is told (tmpfs, some overlays),
// there is nothing to see and the cases that look at the cache skip.

#include "callers/read_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/emulated_run.h"
#include "support/harness.h"
#include "support/sanitized_build.h"

namespace qs {
namespace {

using namespace std::chrono_literals;

constexpr off_t MIB = off_t{1} << 20;
constexpr off_t FILE_BYTES = 32 * MIB;
constexpr off_t STEP = ReadAhead::STEP_BYTES;
constexpr off_t AHEAD = ReadAhead::READ_AHEAD_BYTES;
// Whether the scan's block was all in the page cache.
constexpr bool CACHED = true;
constexpr bool NOT_CACHED = false;

class ReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fd_ = open("log", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd_, 0);
    const std::string chunk(MIB, 'x');
    for (off_t at = 0; at < FILE_BYTES; at += MIB) {
      ASSERT_EQ(pwrite(fd_, chunk.data(), chunk.size(), at), static_cast<ssize_t>(MIB));
    }
    ASSERT_EQ(fdatasync(fd_), 0);  // dirty pages are not dropped
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
  }

  // Drops the file's pages from the cache: false where they stay.
  bool Evict() {
    posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
    return Resident(0, FILE_BYTES) == 0;
  }
  // The pages of [from, to) in the page cache.
  int Resident(off_t from, off_t to) const {
    const auto page = static_cast<off_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, static_cast<size_t>(FILE_BYTES), PROT_READ, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) return -1;
    std::vector<unsigned char> in(static_cast<size_t>(FILE_BYTES / page));
    mincore(map, static_cast<size_t>(FILE_BYTES), in.data());
    munmap(map, static_cast<size_t>(FILE_BYTES));
    int count = 0;
    for (off_t p = from / page; p < to / page; ++p) count += in[static_cast<size_t>(p)] & 1;
    return count;
  }
  // Waits (up to a few seconds) for every page of [from, to) to be cached.
  bool AwaitResident(off_t from, off_t to) const {
    const auto page = static_cast<off_t>(sysconf(_SC_PAGESIZE));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (Resident(from, to) < (to - from) / page) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  test::TempDir dir_;
  int fd_ = -1;
};

int OpenDescriptors() {
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++count;
    closedir(d);
  }
  return count;
}

// The scan reads at 24 MiB going down: the 8 MiB below come, and nothing under them,
// whatever time passes; as the scan goes down the next stretch comes.
TEST_F(ReadAheadTest, BringsInTheStretchBelowTheScanAndNoFurther) {
  if (test::UNDER_EMULATION) GTEST_SKIP() << "qemu-user takes madvise() and does nothing";
  if (!Evict()) GTEST_SKIP() << "this file system keeps the file's pages";
  ReadAhead ahead(fd_);
  const off_t scan = 24 * MIB;
  ahead.Follow(scan, NOT_CACHED);
  ASSERT_TRUE(AwaitResident(scan - AHEAD, scan)) << Resident(scan - AHEAD, scan) << " pages";
  std::this_thread::sleep_for(100ms);
  // A step's fault may read around it (a system without huge pages for files reads up to
  // half its read-ahead window below): a step's margin for that, nothing under it.
  EXPECT_EQ(Resident(0, scan - AHEAD - 2 * STEP), 0) << "read further than asked";

  ahead.Follow(scan - STEP, NOT_CACHED);  // a step further down: one more step is due
  EXPECT_TRUE(AwaitResident(scan - STEP - AHEAD, scan - AHEAD));
  EXPECT_EQ(Resident(0, scan - STEP - AHEAD - 2 * STEP), 0);
}

// While the scan's blocks come from the page cache no helper is started and nothing is
// read ahead; from the first block that had to wait on the disk the stretch follows the
// scan, cached blocks or not, until a restart makes cached blocks ask for nothing again.
TEST_F(ReadAheadTest, CachedBlocksAskForNothingUntilOneIsNot) {
  if (test::UNDER_EMULATION) GTEST_SKIP() << "qemu-user takes madvise() and does nothing";
  if (!Evict()) GTEST_SKIP() << "this file system keeps the file's pages";
  ReadAhead ahead(fd_);
  for (off_t at = FILE_BYTES; at > 20 * MIB; at -= STEP / 2) ahead.Follow(at, CACHED);
  EXPECT_EQ(ahead.helper(), 0) << "a helper was started for cached blocks";
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Resident(0, FILE_BYTES), 0) << "read ahead for cached blocks";

  ahead.Follow(24 * MIB, NOT_CACHED);
  EXPECT_GT(ahead.helper(), 0);
  ASSERT_TRUE(AwaitResident(24 * MIB - AHEAD, 24 * MIB));
  ahead.Follow(24 * MIB - STEP, CACHED);  // brought in by the helper: it goes on
  EXPECT_TRUE(AwaitResident(24 * MIB - STEP - AHEAD, 24 * MIB - AHEAD));

  ASSERT_TRUE(Evict());
  ahead.Restart();
  ahead.Follow(FILE_BYTES, CACHED);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Resident(0, FILE_BYTES), 0) << "read ahead for a cached block after a restart";
}

// A step that is all hole holds nothing on the disk: it is passed over (filling it with
// zeros is left to the scan's own read), and the data below it still comes.
TEST_F(ReadAheadTest, AHoleIsPassedOver) {
  if (test::UNDER_EMULATION) GTEST_SKIP() << "qemu-user takes madvise() and does nothing";
  if (fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 24 * MIB, STEP) != 0) {
    GTEST_SKIP() << "this file system cannot punch a hole";
  }
  if (!Evict()) GTEST_SKIP() << "this file system keeps the file's pages";
  ReadAhead ahead(fd_);
  ahead.Follow(28 * MIB, NOT_CACHED);
  ASSERT_TRUE(AwaitResident(20 * MIB, 24 * MIB)) << "the data below the hole did not come";
  EXPECT_EQ(Resident(24 * MIB, 28 * MIB), 0) << "the hole was filled";
}

// After a restart (a wait for a key) the stretch begins again where the scan then reads,
// even above where it had come down to.
TEST_F(ReadAheadTest, ARestartBeginsTheStretchWhereTheScanReadsThen) {
  if (test::UNDER_EMULATION) GTEST_SKIP() << "qemu-user takes madvise() and does nothing";
  ReadAhead ahead(fd_);
  ahead.Follow(12 * MIB, NOT_CACHED);
  if (!Evict()) GTEST_SKIP() << "this file system keeps the file's pages";
  ahead.Restart();
  ahead.Follow(FILE_BYTES, NOT_CACHED);
  EXPECT_TRUE(AwaitResident(FILE_BYTES - AHEAD, FILE_BYTES));
}

// The file cut to nothing, and to a part of a page, while the stretch comes: no signal,
// no error, and the read-ahead goes on serving when the file grows again.
TEST_F(ReadAheadTest, AFileCutShortUnderItIsNoHarm) {
  ReadAhead ahead(fd_);
  Evict();
  ahead.Follow(FILE_BYTES, NOT_CACHED);
  ASSERT_EQ(ftruncate(fd_, 0), 0);
  ahead.Follow(FILE_BYTES - STEP, NOT_CACHED);
  ahead.Follow(FILE_BYTES - 3 * STEP, NOT_CACHED);
  ASSERT_EQ(ftruncate(fd_, 100), 0);
  for (off_t at = FILE_BYTES - 3 * STEP; at > 0; at -= STEP) ahead.Follow(at, NOT_CACHED);
  std::this_thread::sleep_for(50ms);  // steps past the end are faulted meanwhile
  SUCCEED() << "no SIGBUS";
}

// Its helper holds the log and its order socket, and no other descriptor of the caller's
// (a terminal among them would outlive the program while the helper lives); once the
// read-ahead is done with, the helper is gone, reaped, and no descriptor is left open.
TEST_F(ReadAheadTest, ItsHelperHoldsTwoDescriptorsAndLeavesNothingBehind) {
  const int before = OpenDescriptors();
  pid_t helper = 0;
  {
    ReadAhead ahead(fd_);
    ahead.Follow(FILE_BYTES, NOT_CACHED);
    helper = ahead.helper();
    ASSERT_GT(helper, 0);
    // Those it inherits go at its start.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    int held = 0;
    for (;;) {
      held = -2;  // "." and ".."
      if (DIR* d = opendir(("/proc/" + std::to_string(helper) + "/fd").c_str())) {
        while (readdir(d) != nullptr) ++held;
        closedir(d);
      }
      if (held == 2 || test::UNDER_EMULATION || std::chrono::steady_clock::now() > deadline) {
        break;
      }
      std::this_thread::sleep_for(1ms);
    }
    if (!test::UNDER_EMULATION) {  // the emulator holds descriptors of its own there
      EXPECT_EQ(held, 2) << "the helper holds descriptors beyond the log and its orders";
    }
    ahead.Follow(STEP, NOT_CACHED);
  }
  EXPECT_NE(kill(helper, 0), 0) << "the helper is still there (or not reaped)";
  EXPECT_EQ(OpenDescriptors(), before);
}

// No descriptor to spare for the helper's order socket: the stretch is handed to the
// system as advice from the caller itself, and still comes.
TEST_F(ReadAheadTest, WithoutADescriptorToSpareAdviceServes) {
  if (test::SANITIZED_BUILD) GTEST_SKIP() << "the sanitizers' own checks need descriptors";
  if (!Evict()) GTEST_SKIP() << "this file system keeps the file's pages";
  rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit full = limit;
  const int lowest_free = dup(0);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  limit.rlim_cur = static_cast<rlim_t>(lowest_free);  // no number under the limit is free
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  {
    ReadAhead ahead(fd_);
    ahead.Follow(24 * MIB, NOT_CACHED);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &full), 0);
    EXPECT_TRUE(AwaitResident(24 * MIB - AHEAD, 24 * MIB));
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &full), 0);
}

}  // namespace
}  // namespace qs
