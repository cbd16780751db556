#pragma once
// The search's match test: does the search text occur anywhere in a record's 64 bytes, as
// an exact run of bytes? The same answer as std::string_view::find, found faster: eight
// positions at a time are tested for the text's first and last byte, and only those
// positions where both stand are compared in full.

#include <string>
#include <string_view>

#include "callers/callers_file.h"

namespace qs {

class RecordMatcher {
 public:
  explicit RecordMatcher(std::string_view text);
  // True when the text occurs in the record (an empty text occurs in every record).
  bool Matches(const CallerRecord& record) const;

 private:
  std::string text_;
  uint64_t first_ = 0, last_ = 0;  // the first and the last byte, in every byte of a word
};

}  // namespace qs
