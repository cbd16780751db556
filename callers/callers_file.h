#pragma once
// The callers log: a file of fixed 64-byte records, newest at the end, opened for reading
// only and never changed. Records are numbered from 1; record n occupies bytes
// 64(n-1) .. 64n-1. Positions and counts are 64-bit, so logs of any size read the right
// records. Every read is one positioned 64-byte read; nothing is cached.

#include <array>
#include <cstdint>
#include <string_view>

namespace qs {

inline constexpr int RECORD_LENGTH = 64;
inline constexpr const char* CALLERS_NAME = "CALLERS";

using CallerRecord = std::array<char, RECORD_LENGTH>;

class CallersFile {
 public:
  CallersFile() = default;
  // Closes the file; a failing close is ignored here (a destructor must not raise).
  ~CallersFile() { ReleaseDescriptor(); }
  CallersFile(const CallersFile&) = delete;
  CallersFile& operator=(const CallersFile&) = delete;

  // Closes the file if open, then opens "CALLERS" in the current directory for reading.
  // A missing file is created empty (RecordCount 0). A name that is not a regular file
  // (directory, pipe, device, socket) is refused with 75 and never waited on. Failures
  // raise RuntimeError (57, 67, 70, 71, 72, 75).
  void OpenCallers();
  // Whole records in the file when it was opened (a partial record at the end is not one).
  int64_t RecordCount() const { return count_; }
  // Reads record n into the record text. n <= 0 raises 63. Past the end the missing
  // bytes are NULs and AtEnd() becomes true; a full read makes it false.
  const CallerRecord& ReadRecord(int64_t n);
  const CallerRecord& record() const { return record_; }
  bool AtEnd() const { return at_end_; }
  // Closing a file that is not open does nothing. A failing close raises 75, but the
  // file counts as closed all the same.
  void CloseCallers();
  bool is_open() const { return fd_ >= 0; }

 private:
  // Closes the descriptor if there is one and forgets it; the errno of a failed close,
  // else 0.
  int ReleaseDescriptor() noexcept;

  int fd_ = -1;
  int64_t count_ = 0;
  bool at_end_ = false;
  CallerRecord record_{};
};

// Maps an errno value from opening or reading the log to the run-time error
// number; `creating` is true while a missing log is being created.
//   57 Device I/O error        EIO
//   70 Permission denied       lock and sharing violations: EAGAIN/EWOULDBLOCK (a
//                              mandatory lock), EDEADLK, ETXTBSY; EROFS (write-protected)
//   71 Disk not ready          ENXIO, ENODEV, ENOMEDIUM
//   72 Disk-media error        EMEDIUMTYPE
//   67 Too many files          EMFILE, ENFILE; while creating also ENOSPC, EDQUOT
//   75 Path/File access error  everything else, a refusal for lack of access (EACCES,
//                              EPERM) among it
int CallersErrorNumber(int err, bool creating);

}  // namespace qs
