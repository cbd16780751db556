#pragma once
// Read-ahead below a scan that goes from the end of a file toward its start. The system
// reads ahead only for a reader going forward; a reader going backward gets its pages one
// small request at a time. So the stretch of READ_AHEAD_BYTES below where the scan reads
// is brought into the page cache, in aligned steps of STEP_BYTES, the highest first, while
// the scan tests what came before: the device is kept busy and the scan's own reads find
// their pages cached.
//
// The steps are brought in by a helper process of the program's own, never by a thread of
// it: a read that hangs (a network or user-space file system gone quiet, a failing disk)
// leaves its caller asleep in the kernel, where no stop and no handled signal reaches it.
// In a thread of the program that sleep would hold the whole process (Ctrl-Z would never
// complete, an exit would wait for it); in a process apart it holds nothing but the
// helper, which is killed at the close (by its pid) and when the program ends. The helper
// holds no descriptor but the log's and its order pipe's, blocks every signal, and reads
// nothing the program is given: the scan reads every byte it tests itself.
//
// A step is brought in by mapping its first page and asking the system to populate it:
// the fault reads the step ahead in large pieces (where the file system caches files in
// huge pages, a whole step in one or two device requests, as a forward reader's
// read-ahead does). Where that cannot be done (an older system, a file system that cannot
// map) the helper hands the step to posix_fadvise(POSIX_FADV_WILLNEED); where there is no
// helper (no process or pipe to be had) the caller hands the stretch to it itself. A step
// that is all hole (a sparse log) is passed over: there is nothing on the disk to read.
//
// On a user-space (FUSE) file system nothing is read ahead at all: pages whose read is in
// flight stay locked until the file system answers, and such a file system drops a file's
// cached pages at every open unless it says otherwise, waiting on each page (the open
// sleeps, unkillable, until the answer). A stretch read ahead there that never comes would
// make every later open of the log hang; the scan's own reads never go below the scan.
//
// A scan whose blocks the page cache already holds needs none of it: nothing is started
// or told while every block the scan reads was cached whole. From the first block that was
// not, the helper follows the scan (the blocks it brought in are cached in turn) until the
// scan starts afresh.
//
// Only advice: a file cut short meanwhile, a read error, a refusal: each makes a step
// come later or not at all, never a different byte, a signal or a wait.

#include <sys/types.h>

#include <cstdint>

namespace qs {

class ReadAhead {
 public:
  static constexpr off_t STEP_BYTES = off_t{4} << 20;
  static constexpr off_t READ_AHEAD_BYTES = off_t{8} << 20;

  // Whether reading ahead in `fd` can hold nothing (not on a FUSE file system).
  static bool Suits(int fd);

  // Reads ahead in `fd`, which stays the caller's (the helper reads through its own copy).
  explicit ReadAhead(int fd) : fd_(fd) {}
  // Ends the helper (SIGKILL, by its pid); never waits for a step in flight.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The scan reads at `offset` now, going down; `cached`: the page cache held the whole
  // block there. The stretch below it should come, once a block was not cached.
  void Follow(off_t offset, bool cached);
  // The scan may go on from anywhere: the next Follow() starts the stretch afresh, and
  // nothing is read ahead until a block is not cached.
  void Restart() {
    restart_ = true;
    following_ = false;
  }

  // The helper's process id (0 while there is none): for tests.
  pid_t helper() const { return helper_; }

 private:
  // The helper, started at the first Follow(); false when it cannot be.
  bool StartHelper();
  // The stretch below `offset` handed to the system, in steps of half the distance.
  void AdviseBelow(off_t offset);

  int fd_;
  bool restart_ = true;
  bool following_ = false;  // a block since the restart was not cached
  bool helper_failed_ = false;
  pid_t helper_ = 0;
  int orders_ = -1;          // the program's end of the helper's order socket
  off_t told_ = -1;          // the offset of the last order the helper took
  off_t advised_from_ = -1;  // AdviseBelow: the lowest offset advised since a restart
};

}  // namespace qs
