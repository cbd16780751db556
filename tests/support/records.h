#pragma once
// Callers-log fixtures shared by the in-process and the end-to-end tests.

#include <string>
#include <utility>
#include <vector>

namespace qs::test {

// A record of 64 bytes: `text` padded with blanks (or cut).
std::string Record(const std::string& text);
// `count` records, record n holding "RECORD n" unless `texts` gives its text.
std::string Records(int count, const std::vector<std::pair<int, std::string>>& texts = {});

}  // namespace qs::test
