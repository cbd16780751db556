#pragma once
// The callers log: a file of fixed 64-byte records, newest at the end, opened for reading
// only and never changed. Records are numbered from 1; record n occupies bytes
// 64(n-1) .. 64n-1. Positions and counts are 64-bit, so logs of any size read the right
// records. Every read is one positioned 64-byte read; nothing is cached.

#include <unistd.h>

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

  // Closes the file if open, then opens "CALLERS" in the current directory for reading,
  // leaving its access time alone where the process may (O_NOATIME). A missing log opens
  // as an empty one (RecordCount 0) and nothing is created. A name that is not a regular
  // file (directory, pipe, device, socket, dangling link) is refused with 75 and never
  // waited on. Failures raise RuntimeError (57, 67, 70, 71, 72, 75).
  void OpenCallers();
  // Whole records in the file when it was opened (a partial record at the end is not one).
  int64_t RecordCount() const { return count_; }
  // The text of record n. n <= 0 raises 63. A record that is not whole in the file (past
  // its end, or the partial record at its end) is 64 NULs and AtEnd() becomes true; a
  // whole record makes it false.
  CallerRecord ReadRecord(int64_t n) {
    CallerRecord text;
    ReadRecord(n, text);
    return text;
  }
  // The same into `text`. A scan reads every record this way: a whole record of those
  // counted at the open costs the read alone.
  void ReadRecord(int64_t n, CallerRecord& text) {
    if (n >= 1 && n <= count_) {  // a record counted at the open: the log has a descriptor
      const ssize_t got = pread(fd_, text.data(), text.size(), Offset(n));
      if (got == RECORD_LENGTH) {
        at_end_ = false;
        return;
      }
      FinishRead(n, text, got);
      return;
    }
    FinishRead(n, text, NOT_READ);
  }
  bool AtEnd() const { return at_end_; }
  // Closing a file that is not open does nothing. A failing close raises 75, but the
  // file counts as closed all the same.
  void CloseCallers();
  bool is_open() const { return open_; }

 private:
  // Closes the descriptor if there is one and forgets it; the errno of a failed close,
  // else 0.
  int ReleaseDescriptor() noexcept;
  static off_t Offset(int64_t n) { return static_cast<off_t>(n - 1) * RECORD_LENGTH; }
  // ReadRecord's every other case: `first` is what a first read gave (-1 for an error,
  // with errno set), or NOT_READ when none was made.
  static constexpr ssize_t NOT_READ = -2;
  void FinishRead(int64_t n, CallerRecord& text, ssize_t first);

  bool open_ = false;
  int fd_ = -1;  // -1 while open: the log is missing, and read as empty
  int64_t count_ = 0;
  bool at_end_ = false;
};

// Maps an errno value from opening or reading the log to the run-time error number.
//   57 Device I/O error        EIO
//   70 Permission denied       lock and sharing violations: EAGAIN/EWOULDBLOCK (a
//                              mandatory lock), EDEADLK, ETXTBSY
//   71 Disk not ready          ENXIO, ENODEV, ENOMEDIUM
//   72 Disk-media error        EMEDIUMTYPE
//   67 Too many files          EMFILE, ENFILE
//   75 Path/File access error  everything else, a refusal for lack of access (EACCES,
//                              EPERM) among it
int CallersErrorNumber(int err);

}  // namespace qs
