#pragma once
// The callers log: a file of fixed 64-byte records, newest at the end, opened for reading
// only and never changed. Records are numbered from 1; record n occupies bytes
// 64(n-1) .. 64n-1. Positions and counts are 64-bit, so logs of any size read the right
// records.
//
// Records are read in blocks: a record outside the block in hand brings in the aligned
// block of BLOCK_BYTES that holds it, and once a block is not all in the page cache the
// stretch below it (older records, the way a scan goes) is read ahead (read_ahead.h), so
// the disk works while the records in hand are tested. A page of records is read with one read of
// its own (ReadSpan). The block is a snapshot of the moment it was read: whoever waits (for a key)
// drops it first, so what is shown after a wait was read after it.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "callers/read_ahead.h"
#include "model/console.h"

namespace qs {

inline constexpr int RECORD_LENGTH = 64;
inline constexpr const char* CALLERS_NAME = "CALLERS";

using CallerRecord = std::array<char, RECORD_LENGTH>;
// A record's 64 bytes where they lie (in the block, or in a CallerRecord).
using RecordBytes = std::span<const char, RECORD_LENGTH>;

inline CallerRecord CopyOf(RecordBytes bytes) {
  CallerRecord text;
  std::copy(bytes.begin(), bytes.end(), text.begin());
  return text;
}

class CallersFile {
 public:
  // A call interrupted by a signal is made again.
  CallersFile() = default;
  // A call interrupted by a signal asks `console` whether to go on: a termination ends
  // the program (a log on a file system whose calls hang must not keep it waiting).
  explicit CallersFile(Console& console) : console_(&console) {}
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
  // Records past it are read as the file holds them when they are read (appended since).
  int64_t RecordCount() const { return count_; }
  // The size of the blocks records are read in.
  static constexpr int64_t BLOCK_BYTES = int64_t{256} << 10;
  static constexpr int64_t BLOCK_RECORDS = BLOCK_BYTES / RECORD_LENGTH;

  // The text of record n, valid until the next read or DropBlock(). n <= 0 raises 63. A
  // record that is not whole in the file as read (past the end, or the partial record at
  // the end) is 64 NULs and AtEnd() becomes true; a whole record makes it false. A block whose read
  // fails is read again one record at a time, so an error raises at the record it lies in (57, 70,
  // 71, 72, 75).
  RecordBytes Record(int64_t n) {
    if (InBlock(n)) {  // the common case
      at_end_ = false;
      return RecordBytes(block_.get() + (n - block_first_) * RECORD_LENGTH, RECORD_LENGTH);
    }
    return RecordOutsideBlock(n);
  }
  // True when record n is whole in the block in hand: Record(n) then reads nothing and
  // changes no bytes it gave before.
  bool InBlock(int64_t n) const { return n >= block_first_ && n <= whole_last_; }
  // The same, copied.
  CallerRecord ReadRecord(int64_t n) { return CopyOf(Record(n)); }
  // Reads records `lowest` to `highest` (at most BLOCK_RECORDS of them) with one read, in
  // place of the block, asking for no read-ahead: what a page shows. Those of them the
  // file does not hold whole then read as NULs.
  void ReadSpan(int64_t lowest, int64_t highest);
  // Forgets the block: the next record is read from the file again.
  void DropBlock();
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
  // Record()'s every other case.
  RecordBytes RecordOutsideBlock(int64_t n);
  // Reads records first..last into the block with one read, as far as the file reaches. A failing
  // read leaves the block to be read a record at a time. True when the page cache held all
  // of it (no read waited on the device).
  bool FillBlock(int64_t first, int64_t last);
  // Record n read alone into one_, as every record was before blocks: a short read is
  // NULs and the end; an error raises.
  RecordBytes ReadAlone(int64_t n);
  // 64 NULs, and the end.
  RecordBytes Missing();

  Console* console_ = nullptr;
  bool open_ = false;
  int fd_ = -1;  // -1 while open: the log is missing, and read as empty
  int64_t count_ = 0;
  bool at_end_ = false;

  // The block's bytes start on a page: the system's copy into them runs at its full speed
  // to an aligned destination (into a buffer 16 bytes past a page, as a large allocation
  // comes, the copy of a whole scan took some 4x as long).
  static constexpr std::align_val_t BLOCK_ALIGNMENT{4096};
  struct PageAligned {
    void operator()(char* p) const { ::operator delete[](p, BLOCK_ALIGNMENT); }
  };
  std::unique_ptr<char[], PageAligned> block_;  // BLOCK_BYTES, from the first block read on
  // The records the block covers, and the highest of them read whole (below block_first_
  // when none was); an empty block covers none.
  int64_t block_first_ = 1, block_last_ = 0, whole_last_ = 0;
  bool block_failed_ = false;       // its read failed: its records are read one at a time
  std::optional<ReadAhead> ahead_;  // below the block, the way a scan goes, where it suits
  CallerRecord one_{};              // a record read alone, or NULs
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
