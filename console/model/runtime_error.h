#pragma once
// Run-time errors: numbered failures that abandon the statement that raised them and
// end at the one error screen. The number is what the operator sees; the step is the
// search step in which the error arose (0 outside the search).

#include <exception>
#include <string>

namespace qs {

inline constexpr int ERR_ILLEGAL_FUNCTION_CALL = 5;  // bad screen position
inline constexpr int ERR_DEVICE_IO = 57;
inline constexpr int ERR_BAD_RECORD_NUMBER = 63;
inline constexpr int ERR_TOO_MANY_FILES = 67;
inline constexpr int ERR_PERMISSION_DENIED = 70;
inline constexpr int ERR_DISK_NOT_READY = 71;
inline constexpr int ERR_DISK_MEDIA = 72;
inline constexpr int ERR_PATH_FILE_ACCESS = 75;

class RuntimeError : public std::exception {
 public:
  explicit RuntimeError(int number, int step = 0) : number_(number), step_(step) {
    text_ = "run-time error " + std::to_string(number);
  }
  int number() const { return number_; }
  int step() const { return step_; }
  void set_step(int step) { step_ = step; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  int number_;
  int step_;
  std::string text_;
};

// The ways the program ends that do not come from the program's own flow. They unwind to
// main(), which gives the terminal back first.
class TerminationSignal : public std::exception {  // SIGTERM, SIGHUP, SIGINT from outside
 public:
  explicit TerminationSignal(int sig) : sig_(sig) {}
  int signal_number() const { return sig_; }
  const char* what() const noexcept override { return "termination signal"; }

 private:
  int sig_;
};

// A key the too-small notice names to quit: the program ends the usual way (status 0).
class QuitRequested : public std::exception {
 public:
  const char* what() const noexcept override { return "quit asked for"; }
};

class TerminalLost : public std::exception {  // the terminal hung up: write nothing more
 public:
  const char* what() const noexcept override { return "terminal hung up"; }
};

}  // namespace qs
