#pragma once
// Read-ahead below a scan that goes from the end of a file toward its start. The system
// reads ahead only for a reader going forward; a reader going backward gets its pages one
// small request at a time. So the stretch of READ_AHEAD_BYTES below where the scan reads
// is brought into the page cache by a thread of its own, in aligned steps of STEP_BYTES,
// the highest first, while the scan tests what came before: the device is kept busy and
// the scan's own reads find their pages cached.
//
// A step is brought in by mapping its first page and asking the system to populate it:
// the fault reads the step ahead in large pieces (where the file system caches files in
// huge pages, a whole step in one or two device requests, as a forward reader's
// read-ahead does). Where that cannot be done (no thread, no mapping, an older system), the stretch
// is handed to posix_fadvise(POSIX_FADV_WILLNEED) instead, from the caller's thread. A step
// that is all hole (a sparse log) is passed over: there is nothing on the disk to read.
//
// Only advice: nothing read ahead is ever given to the caller, who reads every byte it
// uses itself. A file cut short meanwhile, a read error, a refusal: each makes a step
// come later or not at all, never a different byte, a signal or a wait.

#include <sys/types.h>

#include <cstdint>
#include <memory>

namespace qs {

class ReadAhead {
 public:
  static constexpr off_t STEP_BYTES = off_t{4} << 20;
  static constexpr off_t READ_AHEAD_BYTES = off_t{8} << 20;

  // Reads ahead in `fd`, which stays the caller's (the thread reads through a duplicate
  // of its own).
  explicit ReadAhead(int fd) : fd_(fd) {}
  // Tells the thread to end; does not wait for a step in flight (a file system whose
  // calls hang must not keep the program waiting).
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The scan reads at `offset` now, going down: the stretch below it should come.
  void Follow(off_t offset);
  // The scan may go on from anywhere: the next Follow() starts the stretch afresh.
  void Restart() { restart_ = true; }

 private:
  struct Shared;
  // The thread's body: brings in the steps due until told to end.
  static void* Run(void* shared);
  // The thread, started at the first Follow(); false when it cannot be.
  bool StartThread();
  // The stretch below `offset` handed to the system, in steps of half the distance.
  void AdviseBelow(off_t offset);

  int fd_;
  bool restart_ = true;
  bool thread_failed_ = false;
  std::shared_ptr<Shared> shared_;  // the thread's state, kept alive by it too
  off_t advised_from_ = -1;         // AdviseBelow: the lowest offset advised since a restart
};

}  // namespace qs
