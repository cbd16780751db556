#pragma once
// Run-time errors: numbered failures that abandon the statement that raised them and
// end at the one error screen. The number is what the operator sees; the step is the
// search step in which the error arose (0 outside the search). The screen's own number
// is here; the callers file's are in callers/file_errors.h.

#include <exception>
#include <string>

namespace qs {

inline constexpr int ERR_ILLEGAL_FUNCTION_CALL = 5;  // bad screen position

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

}  // namespace qs
