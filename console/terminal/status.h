#pragma once
// What an operation of the terminal layer that can fail gives back: success, or what
// failed with the errno it failed with (0 when no system call's error is behind it). The
// type is [[nodiscard]]: a caller that has no use for a failure says so at the call.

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

  bool ok() const { return what_.empty(); }
  explicit operator bool() const { return ok(); }
  int error_number() const { return error_number_; }
  // "what: the errno's text", "what" without an errno, "" for success.
  std::string text() const {
    if (error_number_ == 0) return what_;
    return what_ + ": " + std::strerror(error_number_);
  }

 private:
  std::string what_;  // empty: success
  int error_number_ = 0;
};

}  // namespace qs
