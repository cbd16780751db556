/*
 * Matches each argument against the flags, then against the value options, whose setters write
 * straight into the caller's variables.
 */
#include "bench/bench_options.h"

#include <algorithm>
#include <cstdlib>

namespace qs::bench {

std::function<bool(const char*)> CountInto(int& out) {
  return [&out](const char* value) {
    // atoi stops at the first non-digit: "12x" gives 12, "x" gives 0 and is refused.
    out = std::atoi(value);
    return out > 0;
  };
}

std::function<bool(const char*)> TextInto(std::string& out) {
  return [&out](const char* value) {
    out = value;
    return true;
  };
}

bool ParseOptions(int argc, char** argv, const std::vector<FlagOption>& flags,
                  const std::vector<ValueOption>& values) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto flag = std::find_if(flags.begin(), flags.end(),
                             [&](const FlagOption& f) { return f.name == arg; });
    if (flag != flags.end()) {
      *flag->flag = flag->value;
      continue;
    }
    auto option = std::find_if(values.begin(), values.end(),
                               [&](const ValueOption& v) { return v.name == arg; });
    // The bound is tested before ++i takes the next argument, even one that looks like an option;
    // values set before a refusal stay set.
    if (option == values.end() || i + 1 >= argc || !option->set(argv[++i])) return false;
  }
  return true;
}

}  // namespace qs::bench
