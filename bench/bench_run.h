#pragma once
// What every benchmark run shares: its clock, the failure that ends it, and Ctrl-C, which
// ends any wait so that the program under test is killed and the temporary files removed
// on the way out.

#include <chrono>
#include <exception>
#include <stdexcept>

namespace qs::bench {

using BenchClock = std::chrono::steady_clock;

// The benchmark cannot go on: the program ended early, hung, or the machine refused.
class BenchFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ctrl-C or SIGTERM arrived while the benchmark waited.
class BenchInterrupted : public std::exception {
 public:
  const char* what() const noexcept override { return "interrupted"; }
};

// Makes SIGINT, SIGTERM and SIGHUP end the benchmark's waits (see ThrowIfInterrupted).
void InstallInterruptHandler();
// Throws BenchInterrupted once one of those signals has arrived. The waits call it at
// least every few milliseconds.
void ThrowIfInterrupted();

}  // namespace qs::bench
