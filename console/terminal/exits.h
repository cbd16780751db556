#pragma once
// The ways the program ends that do not come from the program's own flow but from the
// terminal. They unwind to main(), which gives the terminal back first.

#include <exception>

namespace qs {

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
