#pragma once
// Whether a record holds the search text: anywhere in its 64 characters, byte for byte.
// The scan asks this of every record, so it is built once per search and answers without
// a library call for almost every record: where the machine has 16-byte vector compares,
// the positions whose first, second and last characters match are found for the whole record
// at once, and only those are compared in full.

#include <string>
#include <string_view>

#include "callers/callers_file.h"

namespace qs {

class RecordMatcher {
 public:
  explicit RecordMatcher(std::string_view text) : text_(text) {}
  bool Matches(const CallerRecord& record) const;

 private:
  std::string text_;
};

}  // namespace qs
