#pragma once
// What the program says on standard error, and the status it ends with, for a failure that
// nothing inside it handled: it could not look for the log (status 1), memory ran out
// (status 70, in the program's words rather than the library's), anything else (status 70,
// the failure's own text).

#include <exception>

namespace qs {

inline constexpr int STATUS_UNUSABLE = 1;
inline constexpr int STATUS_INTERNAL = 70;

struct FailureReport {
  const char* text;  // allocates nothing: memory may have run out
  int status;
};

// `failure` is not null; the text lives as long as the failure does.
FailureReport ReportOf(const std::exception_ptr& failure);

}  // namespace qs
