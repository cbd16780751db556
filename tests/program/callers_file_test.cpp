/*
 * Runs CallersFile against real files in temporary folders and checks what it reports: record
 * counts, 64-byte records, the end-of-file state and run-time error numbers. Most tests build a
 * log under CALLERS_NAME, open it, read records by their 1-based number and look at AtEnd after a
 * read, since each read sets that state anew. The log is opened by its bare name, so the TempDir
 * has to exist before OpenCallers is called. Other tests watch the surroundings instead: the
 * folder's entries, the log's times and the process's open descriptors must show no trace of the
 * reading.
 */
#include "callers/callers_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "callers/file_errors.h"
#include "support/harness.h"
#include "support/unprivileged.h"

namespace qs {
namespace {

using test::Record;
using test::Records;
using test::TempDir;

// Builds the string from pointer and length, so NUL bytes are kept: a record of 64 NULs compares
// equal to std::string(64, '\0') and not to an empty string.
std::string Text(const CallerRecord& r) {
  return std::string(r.data(), r.size());
}

// The run-time error number that `action` raises, or 0 when it raises none.
template <typename Action>
int ErrorOf(Action action) {
  // Only RuntimeError is turned into a number. Any other exception passes through and fails the
  // calling test.
  try {
    action();
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

// Lists names in the order readdir gives, which is not sorted, so comparing with a literal list
// works only for lists of at most one name. A folder that cannot be opened looks the same as an
// empty one.
std::vector<std::string> DirectoryEntries(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

// The descriptor that opendir itself holds on /proc/self/fd is counted too. It is there at each
// call, so the difference between two counts is exact while a single count is one too high.
int OpenDescriptorCount() {
  return static_cast<int>(DirectoryEntries("/proc/self/fd").size());
}

TEST(CallersFile, RecordCountIsWholeRecordsOnly) {
  struct Case {
    size_t bytes;
    int64_t count;
  };
  // The count rounds down: 6463 bytes are 100 * 64 + 63, so the 63 bytes left over add nothing,
  // and 63 bytes alone make no record.
  for (Case c : {Case{0, 0}, Case{63, 0}, Case{64, 1}, Case{6400, 100}, Case{6463, 100}}) {
    TempDir dir;
    dir.Write(CALLERS_NAME, std::string(c.bytes, 'x'));
    CallersFile file;
    file.OpenCallers();
    EXPECT_EQ(file.RecordCount(), c.count) << c.bytes << " bytes";
  }
}

TEST(CallersFile, ReadsRecordsByNumberAndNulsPastTheEnd) {
  TempDir dir;
  dir.Write(CALLERS_NAME, Records(100, {{1, "OLDEST"}, {100, "NEWEST"}}));
  CallersFile file;
  file.OpenCallers();
  EXPECT_FALSE(file.AtEnd());

  EXPECT_EQ(Text(file.ReadRecord(1)), Record("OLDEST"));
  EXPECT_FALSE(file.AtEnd());
  EXPECT_EQ(Text(file.ReadRecord(57)), Record("RECORD 57"));
  EXPECT_EQ(Text(file.ReadRecord(100)), Record("NEWEST"));
  EXPECT_FALSE(file.AtEnd());

  // One past the last record is no error: the read gives NULs and turns AtEnd true. The good read
  // of record 100 that follows must turn it false again.
  EXPECT_EQ(Text(file.ReadRecord(101)), std::string(64, '\0'));
  EXPECT_TRUE(file.AtEnd());

  EXPECT_EQ(Text(file.ReadRecord(100)), Record("NEWEST"));
  EXPECT_FALSE(file.AtEnd());

  // A position no file can reach is past the end too, not an overflowing offset.
  EXPECT_EQ(Text(file.ReadRecord(std::numeric_limits<int64_t>::max())), std::string(64, '\0'));
  EXPECT_TRUE(file.AtEnd());

  // Opening again starts with the end-of-file state false.
  file.OpenCallers();
  EXPECT_FALSE(file.AtEnd());
}

// With 3 whole records the tail begins at byte 192, where record 4 would start. Record 4 must read
// as NULs rather than as the tail's bytes padded out, and the end-of-file state must be set as if
// the tail were not there.
TEST(CallersFile, PartialLastRecordIsNeverShown) {
  // Whatever the tail holds, printable text, controls or a record's worth less one byte.
  const std::string tails[] = {"PART", std::string(63, 'X'), "\a\f\x0b\r\n\x1b[2J", "\xff"};
  for (const std::string& tail : tails) {
    TempDir dir;
    dir.Write(CALLERS_NAME, Records(3) + tail);
    CallersFile file;
    file.OpenCallers();
    EXPECT_EQ(file.RecordCount(), 3);
    EXPECT_EQ(Text(file.ReadRecord(4)), std::string(64, '\0')) << tail.size() << " bytes";
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ(Text(file.ReadRecord(3)), Record("RECORD 3"));
    EXPECT_FALSE(file.AtEnd());
  }
}

TEST(CallersFile, RecordNumbersBelowOneAreBadRecordNumbers) {
  TempDir dir;
  dir.Write(CALLERS_NAME, Records(5));
  CallersFile file;
  file.OpenCallers();
  // The smallest int64_t is included because computing (n - 1) * 64 from it would overflow; the
  // range check has to come before the offset is worked out.
  for (int64_t n : {int64_t{0}, int64_t{-1}, std::numeric_limits<int64_t>::min()}) {
    EXPECT_EQ(ErrorOf([&] { file.ReadRecord(n); }), ERR_BAD_RECORD_NUMBER) << n;
  }
  // An empty log has no record 1 either: the read gives NULs, no error.
  dir.Write(CALLERS_NAME, "");
  file.OpenCallers();
  EXPECT_EQ(Text(file.ReadRecord(1)), std::string(64, '\0'));
  EXPECT_TRUE(file.AtEnd());
}

// A missing log counts as open with no records, which differs from a closed file: reading record 1
// gives NULs in the first case and raises an access error in the second.
TEST(CallersFile, MissingLogOpensEmptyAndNothingIsCreated) {
  TempDir dir;
  CallersFile file;
  file.OpenCallers();
  EXPECT_TRUE(file.is_open());
  EXPECT_EQ(file.RecordCount(), 0);
  EXPECT_FALSE(file.AtEnd());
  EXPECT_EQ(Text(file.ReadRecord(1)), std::string(64, '\0'));
  EXPECT_TRUE(file.AtEnd());
  EXPECT_EQ(ErrorOf([&] { file.ReadRecord(0); }), ERR_BAD_RECORD_NUMBER);
  file.CloseCallers();
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(ErrorOf([&] { file.ReadRecord(1); }), ERR_PATH_FILE_ACCESS);  // closed
  EXPECT_EQ(DirectoryEntries(dir.path().string()), std::vector<std::string>{});

  // The log, once there, is read at the next open.
  dir.Write(CALLERS_NAME, Records(2));
  file.OpenCallers();
  EXPECT_EQ(file.RecordCount(), 2);
  EXPECT_EQ(Text(file.ReadRecord(2)), Record("RECORD 2"));
}

// Opening a dangling link fails with ENOENT just as a missing file does, yet here the result must
// be an error and not an empty log. The folder must still hold the link alone, with no "elsewhere"
// beside it.
TEST(CallersFile, DanglingLinkIsRefusedWithoutCreatingItsTarget) {
  TempDir dir;
  ASSERT_EQ(symlink("elsewhere", CALLERS_NAME), 0);
  CallersFile file;
  EXPECT_EQ(ErrorOf([&] { file.OpenCallers(); }), ERR_PATH_FILE_ACCESS);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(DirectoryEntries(dir.path().string()), std::vector<std::string>{CALLERS_NAME});
}

TEST(CallersFile, ReadOnlyLogOpensAndReads) {
  TempDir dir;
  dir.Write(CALLERS_NAME, Records(2));
  ASSERT_EQ(chmod(CALLERS_NAME, 0444), 0);
  CallersFile file;
  file.OpenCallers();
  EXPECT_EQ(file.RecordCount(), 2);
  EXPECT_EQ(Text(file.ReadRecord(2)), Record("RECORD 2"));
}

// The open's error where file permissions refuse it (run by test::Unprivileged): empty
// when it is the access error.
std::string OpenIsRefusedWithAnAccessError() {
  // The result is a text and not an EXPECT inside, so that the caller can compare it with "" and
  // show the wrong error number when the comparison fails.
  CallersFile file;
  const int error = ErrorOf([&] { file.OpenCallers(); });
  if (error == ERR_PATH_FILE_ACCESS) return "";
  return "error " + std::to_string(error) + ", not " + std::to_string(ERR_PATH_FILE_ACCESS);
}

TEST(CallersFile, UnreadableLogOrUnwritableDirectoryIsAnAccessError) {
  {
    TempDir dir;
    dir.Write(CALLERS_NAME, Records(2));
    ASSERT_EQ(chmod(CALLERS_NAME, 0), 0);
    // The folder is opened to everyone so that the log's own mode 0 is the one thing left to
    // refuse the open.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    EXPECT_EQ(test::Unprivileged(OpenIsRefusedWithAnAccessError), "");
  }
  {
    // A log in a folder the user may not search cannot be reached.
    TempDir dir;
    dir.Write(CALLERS_NAME, Records(2));
    // Mode 0666 lacks the search (x) bit, so looking up a name inside the folder fails although
    // the log's own mode was not changed.
    ASSERT_EQ(chmod(dir.path().c_str(), 0666), 0);
    EXPECT_EQ(test::Unprivileged(OpenIsRefusedWithAnAccessError), "");
    // Search permission is given back before the TempDir goes out of scope, so that the log inside
    // can be reached again.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  }
}

// A failed stat is not reported: the zeroed structure then gives time 0, which differs from the
// time set by the test and so makes the final check fail.
timespec AccessTime(const char* name) {
  struct stat st {};
  stat(name, &st);
  return st.st_atim;
}

bool SameTime(timespec a, timespec b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// PROBE is the control: it gets the same old access time and a plain read. If that read does not
// move its time, the file system would hide a fault in CallersFile too, and the test is skipped.
// The time set is older than the modification time, so mounts that update access times only now
// and then still do so here.
TEST(CallersFile, ReadingTheLogLeavesItsAccessTimeAlone) {
  TempDir dir;
  dir.Write("PROBE", Records(4));
  dir.Write(CALLERS_NAME, Records(4));
  const timespec long_ago[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "PROBE", long_ago, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, CALLERS_NAME, long_ago, 0), 0);
  {
    char bytes[64];
    int fd = open("PROBE", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(read(fd, bytes, sizeof bytes), 64);
    close(fd);
  }
  if (SameTime(AccessTime("PROBE"), long_ago[0])) {
    GTEST_SKIP() << "this file system does not keep access times";
  }
  CallersFile file;
  file.OpenCallers();
  for (int64_t n = file.RecordCount(); n >= 1; --n) file.ReadRecord(n);
  file.CloseCallers();
  EXPECT_TRUE(SameTime(AccessTime(CALLERS_NAME), long_ago[0]));
}

// A process that may not leave the access time alone (it neither owns the log nor holds
// the capability) opens the log all the same.
TEST(CallersFile, LogOfAnotherOwnerOpensAndReads) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a log of another owner";
  TempDir dir;
  dir.Write(CALLERS_NAME, Records(3));
  ASSERT_EQ(chmod(CALLERS_NAME, 0644), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  // The change of user cannot be undone, so it happens in a child. The child leaves by _exit on
  // each path, which keeps it from running the destructors and test reporting that belong to the
  // parent.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    constexpr uid_t NOBODY = 65534;
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups, so setgroups and setgid come first.
    if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(3);
    try {
      CallersFile file;
      file.OpenCallers();
      _exit(file.RecordCount() == 3 && Text(file.ReadRecord(2)) == Record("RECORD 2") ? 0 : 1);
    } catch (const RuntimeError& e) {
      // An exit status holds 8 bits. The remainder keeps the value between 10 and 109, clear of
      // statuses 0, 1 and 3; error 57, say, would come back as 67.
      _exit(10 + e.number() % 100);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong records, 3: no user change, 10 + n: error n";
}

// Opening a FIFO for reading normally blocks until a writer appears, so an open that waited would
// hang this test instead of failing it. The link shows that the type of the target counts, not
// that of the link.
TEST(CallersFile, NameThatIsNotARegularFileIsRefusedWithoutWaiting) {
  struct Case {
    const char* what;
    int (*make)();
  };
  const Case cases[] = {
      {"directory", [] { return mkdir(CALLERS_NAME, 0777); }},
      {"FIFO without a writer", [] { return mkfifo(CALLERS_NAME, 0666); }},
      {"link to a character device", [] { return symlink("/dev/null", CALLERS_NAME); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_EQ(c.make(), 0) << c.what;
    CallersFile file;
    EXPECT_EQ(ErrorOf([&] { file.OpenCallers(); }), ERR_PATH_FILE_ACCESS) << c.what;
    EXPECT_FALSE(file.is_open()) << c.what;
  }
}

TEST(CallersFile, OpenReadCloseLeavesTheLogUntouched) {
  TempDir dir;
  const std::string bytes = Records(50) + "TAIL";
  dir.Write(CALLERS_NAME, bytes);
  const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, CALLERS_NAME, old_times, 0), 0);
  // Taken after utimensat, because setting the times itself changes the ctime.
  struct stat before;
  ASSERT_EQ(stat(CALLERS_NAME, &before), 0);

  CallersFile file;
  file.OpenCallers();
  // Starts one past the count, at record 51, so that the partial "TAIL" is met as well as the 50
  // whole records.
  for (int64_t n = file.RecordCount() + 1; n >= 1; --n) file.ReadRecord(n);
  file.CloseCallers();
  file.OpenCallers();  // through the destructor's close as well

  struct stat after;
  ASSERT_EQ(stat(CALLERS_NAME, &after), 0);
  EXPECT_EQ(dir.Read(CALLERS_NAME), bytes);
  // The ctime checks below catch more than the mtime: a chmod, or a write whose mtime was set back
  // afterwards, would still move the ctime.
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

// Makes CALLERS a sparse file of `count` records with the given texts written in place.
// False when the file system will not hold a file that large.
bool MakeSparseLog(int64_t count, const std::vector<std::pair<int64_t, std::string>>& texts) {
  int fd = open(CALLERS_NAME, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // ftruncate extends the file without writing data, so the gaps take up no space and read as
  // NULs. The cast comes before the multiplication to keep the product in 64 bits.
  bool ok = ftruncate(fd, static_cast<off_t>(count) * RECORD_LENGTH) == 0;
  for (const auto& [n, text] : texts) {
    std::string r = Record(text);
    // After one failure the && skips the remaining writes, and the descriptor is still closed
    // below.
    ok = ok && pwrite(fd, r.data(), r.size(), static_cast<off_t>(n - 1) * RECORD_LENGTH) == 64;
  }
  close(fd);
  return ok;
}

TEST(CallersFile, RecordsBeyondFourGibibytesReadTheRightRecord) {
  TempDir dir;
  // The + 1 turns a 0-based index into a record number: 2^31 / 64 + 1 = 33554433, whose offset (n
  // - 1) * 64 is exactly 2^31. An offset kept in a signed 32-bit integer would first go wrong at
  // this record, an unsigned one at AT_4_GIB.
  constexpr int64_t AT_2_GIB = (int64_t{1} << 31) / RECORD_LENGTH + 1;
  constexpr int64_t AT_4_GIB = (int64_t{1} << 32) / RECORD_LENGTH + 1;
  constexpr int64_t LAST = 70'000'000;
  if (!MakeSparseLog(LAST, {{AT_2_GIB - 1, "BEFORE 2 GIB"},
                            {AT_2_GIB, "AT 2 GIB"},
                            {AT_4_GIB, "AT 4 GIB"},
                            {LAST, "RECORD 70000000"}})) {
    GTEST_SKIP() << "the file system refuses a 4.5 GB sparse file";
  }
  CallersFile file;
  file.OpenCallers();
  EXPECT_EQ(file.RecordCount(), LAST);
  EXPECT_EQ(Text(file.ReadRecord(LAST)), Record("RECORD 70000000"));
  EXPECT_EQ(Text(file.ReadRecord(AT_4_GIB)), Record("AT 4 GIB"));
  EXPECT_EQ(Text(file.ReadRecord(AT_2_GIB)), Record("AT 2 GIB"));
  EXPECT_EQ(Text(file.ReadRecord(AT_2_GIB - 1)), Record("BEFORE 2 GIB"));
  EXPECT_EQ(Text(file.ReadRecord(AT_4_GIB - 1)), std::string(64, '\0'));  // the hole
  // NULs from a hole look just like a read past the end; AtEnd alone tells them apart.
  EXPECT_FALSE(file.AtEnd());
  file.ReadRecord(LAST + 1);
  EXPECT_TRUE(file.AtEnd());
}

// The count itself passes 2^31 here, not just the byte offset: held in 32 signed bits, 2^31 + 5
// would turn negative.
TEST(CallersFile, CountBeyondThirtyTwoBitsIsExact) {
  TempDir dir;
  constexpr int64_t LAST = (int64_t{1} << 31) + 5;  // a 128 GiB log
  if (!MakeSparseLog(LAST, {{LAST, "NEWEST"}})) {
    GTEST_SKIP() << "the file system refuses a 128 GiB sparse file";
  }
  CallersFile file;
  file.OpenCallers();
  EXPECT_EQ(file.RecordCount(), LAST);
  EXPECT_EQ(Text(file.ReadRecord(LAST)), Record("NEWEST"));
}

TEST(CallersFile, LogTruncatedAfterOpenReadsNulsNeverStaleBytes) {
  TempDir dir;
  dir.Write(CALLERS_NAME, Records(100));
  CallersFile file;
  file.OpenCallers();
  EXPECT_EQ(Text(file.ReadRecord(80)), Record("RECORD 80"));

  // Leaves 3203 bytes: 50 whole records and 3 bytes of record 51. Record 80, read just before, now
  // lies beyond the end, so returning its text again would mean stale bytes.
  ASSERT_EQ(truncate(CALLERS_NAME, 50 * 64 + 3), 0);
  file.DropBlock();  // as at a wait for a key
  EXPECT_EQ(Text(file.ReadRecord(80)), std::string(64, '\0'));
  EXPECT_TRUE(file.AtEnd());
  EXPECT_EQ(Text(file.ReadRecord(51)), std::string(64, '\0'));  // cut short: not whole
  EXPECT_TRUE(file.AtEnd());
  EXPECT_EQ(Text(file.ReadRecord(50)), Record("RECORD 50"));
  EXPECT_FALSE(file.AtEnd());
  EXPECT_EQ(file.RecordCount(), 100);  // the count is the one taken at the open
}

TEST(CallersFile, ReopeningAndClosingLeaveNoDescriptorBehind) {
  // Counted before the CallersFile exists, so the last check also covers what its destructor
  // leaves open.
  TempDir dir;
  dir.Write(CALLERS_NAME, Records(3));
  const int before = OpenDescriptorCount();
  {
    CallersFile file;
    file.CloseCallers();  // not open: nothing happens
    file.OpenCallers();
    file.OpenCallers();
    file.OpenCallers();
    // Three opens in a row may hold one descriptor between them: each open has to release the one
    // before it.
    EXPECT_EQ(OpenDescriptorCount(), before + 1);
    file.CloseCallers();
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(OpenDescriptorCount(), before);
    file.CloseCallers();
    file.OpenCallers();
  }  // the destructor closes
  EXPECT_EQ(OpenDescriptorCount(), before);
}

// Calls the mapping directly, since errors such as EIO or ENOMEDIUM are hard to bring about with a
// real file. Note that EACCES and EPERM give the access error, while EAGAIN, ETXTBSY and EDEADLK
// give permission denied.
TEST(CallersFile, ErrnoMapsToTheRunTimeErrorNumbers) {
  struct Case {
    int err;
    int number;
  };
  const Case cases[] = {
      {EIO, ERR_DEVICE_IO},
      {EACCES, ERR_PATH_FILE_ACCESS},
      {EPERM, ERR_PATH_FILE_ACCESS},
      {EAGAIN, ERR_PERMISSION_DENIED},
      {ETXTBSY, ERR_PERMISSION_DENIED},
      {EDEADLK, ERR_PERMISSION_DENIED},
      {ENXIO, ERR_DISK_NOT_READY},
      {ENODEV, ERR_DISK_NOT_READY},
      {ENOMEDIUM, ERR_DISK_NOT_READY},
      {EMEDIUMTYPE, ERR_DISK_MEDIA},
      {EMFILE, ERR_TOO_MANY_FILES},
      {ENFILE, ERR_TOO_MANY_FILES},
      // Only creating a log could meet these; the log is never created.
      {ENOSPC, ERR_PATH_FILE_ACCESS},
      {EDQUOT, ERR_PATH_FILE_ACCESS},
      {EROFS, ERR_PATH_FILE_ACCESS},
      {ENOENT, ERR_PATH_FILE_ACCESS},
      {EISDIR, ERR_PATH_FILE_ACCESS},
      {ELOOP, ERR_PATH_FILE_ACCESS},
      {EINVAL, ERR_PATH_FILE_ACCESS},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallersErrorNumber(c.err), c.number) << "errno " << c.err;
  }
}

}  // namespace
}  // namespace qs
