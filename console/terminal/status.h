#pragma once
// What every operation of the terminal layer that can fail gives back, the layer's one
// error style: success; a failure, with what failed and the errno it failed with (0 when
// no system call's error is behind it); or an end by a termination signal that arrived
// meanwhile (the program ends by that signal). A failure may say that the terminal hung
// up (nothing more is written to it). An operation that has more to tell than whether it
// failed (what it read, how much it wrote) tells that in its own value, beside a Status.
// The type is [[nodiscard]]: a caller that has no use for a failure says so at the call.

#include <cassert>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace qs {

class [[nodiscard]] Status {
 public:
  Status() = default;  // success

  static Status Failure(std::string_view what, int error_number = 0) {
    assert(!what.empty());
    Status s;
    s.what_ = what;
    s.error_number_ = error_number;
    return s;
  }
  // A failure of the system call that just returned, by its errno.
  static Status FromErrno(std::string_view what) { return Failure(what, errno); }
  // The terminal is gone (a hangup): a failure after which nothing is written to it.
  static Status HungUp() {
    Status s = Failure("the terminal hung up");
    s.hung_up_ = true;
    return s;
  }
  // The termination signal `sig` arrived: what was under way ends, and so does the program.
  static Status TerminatedBy(int sig) {
    assert(sig > 0);
    Status s = Failure("ended by a termination signal");
    s.termination_ = sig;
    return s;
  }

  bool ok() const { return what_.empty(); }
  explicit operator bool() const { return ok(); }
  int error_number() const { return error_number_; }
  bool hung_up() const { return hung_up_; }
  // The termination signal behind this end, 0 for none.
  int termination() const { return termination_; }
  // "what: the errno's text", "what" without an errno, "" for success.
  std::string text() const {
    if (error_number_ == 0) return what_;
    return what_ + ": " + std::strerror(error_number_);
  }

 private:
  std::string what_;  // empty: success
  int error_number_ = 0;
  bool hung_up_ = false;
  int termination_ = 0;
};

}  // namespace qs
