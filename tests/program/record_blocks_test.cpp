// The callers log read in blocks, held against what reading each record alone gives: on
// logs appended to, truncated and rewritten while they are read, with the block kept or
// dropped (as at a wait for a key), with reads that fail at chosen records, and in the
// search, whose error screen and step stay those of the failing record.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "callers/callers_file.h"
#include "callers/file_errors.h"
#include "callers/positioned_read.h"
#include "shell/program.h"
#include "support/harness.h"
#include "support/stepping_clock.h"

namespace qs {
namespace {

using test::Record;
using test::RowTrimmed;
using test::TempDir;

constexpr int64_t B = CallersFile::BLOCK_RECORDS;
// Two whole blocks and a newest one of 37 records.
constexpr int64_t COUNT = 2 * B + 37;

std::string Labelled(const std::string& label, int64_t from, int64_t to) {
  std::string log;
  for (int64_t n = from; n <= to; ++n) log += Record(label + " " + std::to_string(n));
  return log;
}

// The first record of the aligned block that holds record n.
int64_t BlockFirst(int64_t n) {
  return (n - 1) / B * B + 1;
}

// Record n as one 64-byte read of `fd` gives it: its bytes, or NULs and the end when the
// read comes short.
struct AloneRead {
  std::string text;
  bool at_end;
  bool operator==(const AloneRead&) const = default;
};
AloneRead ReadAlone(int fd, int64_t n) {
  std::string text(RECORD_LENGTH, '\0');
  const ssize_t got = pread(fd, text.data(), text.size(), (n - 1) * RECORD_LENGTH);
  if (got != RECORD_LENGTH) return {std::string(RECORD_LENGTH, '\0'), true};
  return {text, false};
}
AloneRead FromReader(CallersFile& file, int64_t n) {
  const RecordBytes bytes = file.Record(n);
  return {std::string(bytes.data(), bytes.size()), file.AtEnd()};
}

void WriteAt(int64_t n, const std::string& bytes) {
  int fd = open(CALLERS_NAME, O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), (n - 1) * RECORD_LENGTH),
            static_cast<ssize_t>(bytes.size()));
  close(fd);
}

struct LogChange {
  const char* name;
  std::function<void()> apply;
};
const LogChange CHANGES[] = {
    {"appended to", [] { WriteAt(COUNT + 1, Labelled("APPENDED", COUNT + 1, COUNT + 50)); }},
    {"truncated to nothing", [] { ASSERT_EQ(truncate(CALLERS_NAME, 0), 0); }},
    {"truncated to a partial record",
     [] { ASSERT_EQ(truncate(CALLERS_NAME, (B + 5) * RECORD_LENGTH + 17), 0); }},
    {"truncated in the middle of a block",
     [] { ASSERT_EQ(truncate(CALLERS_NAME, (B / 2) * RECORD_LENGTH), 0); }},
    {"rewritten in place", [] { WriteAt(1, Labelled("REWRITTEN", 1, COUNT)); }},
    {"replaced by a rename",
     [] {
       const std::string log = Labelled("NEW", 1, 10);
       FILE* f = std::fopen("CALLERS.new", "wb");
       ASSERT_NE(f, nullptr);
       std::fwrite(log.data(), 1, log.size(), f);
       std::fclose(f);
       ASSERT_EQ(std::rename("CALLERS.new", CALLERS_NAME), 0);
     }},
};

// Read newest first, as the search reads, the log changing once record `at` has been
// read: every record is what reading it alone gives at the moment its block was read.
// Kept, the block in hand still shows the log as it was; dropped, nothing read before the
// change is shown after it.
TEST(RecordBlocks, ReadNewestFirstAsEachRecordReadAloneWhenItsBlockWasRead) {
  for (const LogChange& change : CHANGES) {
    for (int64_t at : {COUNT - 10, B + B / 2, int64_t{B + 1}}) {
      for (bool dropped : {false, true}) {
        SCOPED_TRACE(std::string(change.name) + " after record " + std::to_string(at) +
                     (dropped ? ", the block dropped" : ", the block kept"));
        TempDir dir;
        dir.Write(CALLERS_NAME, Labelled("RECORD", 1, COUNT));
        CallersFile file;
        file.OpenCallers();
        const int alone = open(CALLERS_NAME, O_RDONLY | O_CLOEXEC);  // the same open file
        ASSERT_GE(alone, 0);
        std::vector<AloneRead> before(COUNT + 1);
        for (int64_t n = 1; n <= COUNT; ++n) before[n] = ReadAlone(alone, n);

        for (int64_t n = COUNT; n >= at; --n) ASSERT_EQ(FromReader(file, n), before[n]) << n;
        change.apply();
        if (dropped) file.DropBlock();
        for (int64_t n = at - 1; n >= 1; --n) {
          const AloneRead expected =
              !dropped && n >= BlockFirst(at) ? before[n] : ReadAlone(alone, n);
          ASSERT_EQ(FromReader(file, n), expected) << "record " << n;
        }
        EXPECT_EQ(file.RecordCount(), COUNT);  // the count is the one taken at the open
        close(alone);
      }
    }
  }
}

// ---- Reads counted, reads failed -------------------------------------------------------

// The read the log is read with while a test runs: counts the reads, and fails those that
// reach the bad record's bytes with `bad_errno`.
struct FaultyDisk {
  static inline int64_t reads = 0;
  static inline int64_t bad_record = 0;  // 0: none
  static inline int bad_errno = EIO;

  static ssize_t Read(int fd, void* buffer, size_t length, off_t offset) {
    ++reads;
    const off_t bad = (bad_record - 1) * RECORD_LENGTH;
    if (bad_record > 0 && offset <= bad && bad < offset + static_cast<off_t>(length)) {
      errno = bad_errno;
      return -1;
    }
    return pread(fd, buffer, length, offset);
  }

  FaultyDisk(int64_t record, int err) {
    reads = 0;
    bad_record = record;
    bad_errno = err;
    SetCallersRead(&Read);
  }
  ~FaultyDisk() { SetCallersRead(nullptr); }
};

// The read that never waits on the device gives the cached bytes as they are, stops short
// of pages the cache does not hold (EAGAIN where the first is one), and gives way to a read
// set in place of pread().
TEST(RecordBlocks, TheCachedReadTakesOnlyWhatTheCacheHolds) {
  TempDir dir;
  const std::string log = Labelled("RECORD", 1, 2 * B);
  dir.Write(CALLERS_NAME, log);
  const int fd = open(CALLERS_NAME, O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string got(log.size(), '\0');
  ssize_t r = ReadCached(fd, got.data(), got.size(), 0);
  if (r < 0 && errno == EOPNOTSUPP) {
    close(fd);
    GTEST_SKIP() << "this system or file system cannot read without waiting";
  }
  ASSERT_EQ(r, static_cast<ssize_t>(log.size()));
  EXPECT_EQ(got, log);
  EXPECT_EQ(ReadCached(fd, got.data(), got.size(), 2 * B * RECORD_LENGTH), 0) << "at the end";
  {
    FaultyDisk disk(0, 0);
    EXPECT_EQ(ReadCached(fd, got.data(), got.size(), 0), -1);
    EXPECT_EQ(FaultyDisk::reads, 0);
  }
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  r = ReadCached(fd, got.data(), got.size(), 0);
  if (r == static_cast<ssize_t>(log.size())) {
    close(fd);
    GTEST_SKIP() << "this file system keeps the file's pages";
  }
  EXPECT_TRUE(r >= 0 || errno == EAGAIN) << "errno " << errno;
  close(fd);
}

TEST(RecordBlocks, AScanReadsABlockAtATimeAndAPageWithOneRead) {
  TempDir dir;
  dir.Write(CALLERS_NAME, Labelled("RECORD", 1, COUNT));
  FaultyDisk disk(0, 0);
  CallersFile file;
  file.OpenCallers();
  for (int64_t n = COUNT; n >= 1; --n) file.Record(n);
  EXPECT_EQ(FaultyDisk::reads, 3);

  for (int64_t top : {COUNT, B + 11, int64_t{23}}) {  // the newest page, one across blocks
    FaultyDisk::reads = 0;
    file.ReadSpan(top - 22, top);
    for (int64_t n = top; n > top - 23; --n) {
      EXPECT_EQ(FromReader(file, n).text, Record("RECORD " + std::to_string(n)));
    }
    EXPECT_EQ(FaultyDisk::reads, 1) << "page from " << top;
  }
}

// A block whose read fails is read again a record at a time: the records before the bad
// one read right, and the bad one raises the error number reading it alone raises.
TEST(RecordBlocks, AFailingReadRaisesAtItsRecordWithItsOwnErrorNumber) {
  struct Fault {
    int64_t record;
    int err;
    int number;
  };
  const Fault faults[] = {
      {COUNT, EIO, ERR_DEVICE_IO},     {COUNT - 20, ENXIO, ERR_DISK_NOT_READY},
      {2 * B + 1, EIO, ERR_DEVICE_IO}, {2 * B, EAGAIN, ERR_PERMISSION_DENIED},
      {B + B / 2, EIO, ERR_DEVICE_IO}, {1, EACCES, ERR_PATH_FILE_ACCESS},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE("record " + std::to_string(f.record));
    TempDir dir;
    dir.Write(CALLERS_NAME, Labelled("RECORD", 1, COUNT));
    FaultyDisk disk(f.record, f.err);
    CallersFile file;
    file.OpenCallers();
    int64_t n = COUNT;
    int raised = 0;
    try {
      for (; n >= 1; --n) {
        ASSERT_EQ(FromReader(file, n).text, Record("RECORD " + std::to_string(n)));
      }
    } catch (const RuntimeError& e) {
      raised = e.number();
    }
    EXPECT_EQ(n, f.record) << "where the error was raised";
    EXPECT_EQ(raised, f.number);
  }
}

// The search meets the failing record as it did reading each record alone: the records
// above it are printed, each seen in a frame (one comes at every poll), and the error
// screen names the scan's step (20).
TEST(RecordBlocks, TheSearchShowsTheErrorAtTheFailingRecord) {
  for (int64_t bad : {COUNT - 3, B + 7}) {
    SCOPED_TRACE("record " + std::to_string(bad));
    TempDir dir;
    dir.Write(CALLERS_NAME, Labelled("RECORD", 1, COUNT));
    FaultyDisk disk(bad, EIO);
    test::FakeClock clock;
    test::ScriptedKeys keys(clock);
    test::SteppingClock frame_clock(clock, {Console::FRAME_INTERVAL});
    test::MemoryDisplay display;
    Console console(keys, display, frame_clock);
    std::vector<Screen> at_keys;
    keys.on_key_capture = [&] { at_keys.push_back(console.screen()); };
    int64_t oldest_printed = COUNT + 1;
    bool scanning = false;
    keys.on_key = [&](const std::string& key) { scanning = key == "\r"; };
    display.on_present = [&](const Screen& s) {
      if (!scanning || RowTrimmed(s, 13).starts_with("  error")) return;
      for (int row = 1; row <= 23; ++row) {
        if (int64_t n = test::NumberOn(s, row); n > 0) oldest_printed = std::min(oldest_printed, n);
      }
    };
    keys.Key("1").Keys("NOSUCH").Key("\r").Key("z");
    EXPECT_EQ(RunProgram(console), 0);
    ASSERT_EQ(at_keys.size(), 9u);
    EXPECT_EQ(RowTrimmed(at_keys[8], 13), "  error  57  in line  20");  // left with z
    EXPECT_EQ(oldest_printed, bad + 1);
  }
}

// The scan holds record lines back between frames, their texts where the block has them:
// a line still held when the next block is read shows its own text, not what the block's
// next read put where it lay. A frame comes every nine polls or so, so some come just
// after each block is read.
TEST(RecordBlocks, LinesHeldAcrossABlockReadShowTheirOwnTexts) {
  TempDir dir;
  dir.Write(CALLERS_NAME, Labelled("RECORD", 1, COUNT));
  test::FakeClock clock;
  test::ScriptedKeys keys(clock);
  test::SteppingClock frame_clock(clock, {Console::FRAME_INTERVAL / 9});
  test::MemoryDisplay display;
  Console console(keys, display, frame_clock);
  bool scanning = false;
  keys.on_key = [&](const std::string& key) { scanning = key == "\r"; };
  int64_t rows_checked = 0;
  display.on_present = [&](const Screen& s) {
    if (!scanning) return;
    for (int row = 1; row <= 23; ++row) {
      if (int64_t n = test::NumberOn(s, row); n > 0) {
        ASSERT_EQ(test::RowText(s, row).substr(8, RECORD_LENGTH),
                  Record("RECORD " + std::to_string(n)))
            << "row " << row;
        ++rows_checked;
      }
    }
  };
  keys.Key("1").Keys("NOSUCH").Key("\r").Key(" ").Key("q");
  EXPECT_EQ(RunProgram(console), 0);
  EXPECT_GT(rows_checked, COUNT);  // frames came all through the scan
}

}  // namespace
}  // namespace qs
