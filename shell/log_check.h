#pragma once
// The start-up looks for the log once. When it finds none, the answer is "not found" only
// where the log is not there for this user (missing, not reachable, not readable); a
// look that failed for want of what it needed (descriptors, memory, the system's tables)
// says nothing about the log and ends the program with that cause instead.

#include <stdexcept>

namespace qs {

class LogCheckFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// After the existence test found no log at `path`: throws LogCheckFailed, naming the cause,
// when opening it for reading fails for a reason that is not the log's own.
void ThrowUnlessLogIsAbsent(const char* path);

}  // namespace qs
