#pragma once
// The command-line options of the whole-program benchmarks: flags, and options that take
// the next argument as their value.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qs::bench {

struct FlagOption {
  std::string_view name;
  bool* flag;
  bool value;  // what the flag sets it to
};
struct ValueOption {
  std::string_view name;
  std::function<bool(const char*)> set;  // false: the value is refused
};

// Sets an int to a count (a number above 0).
std::function<bool(const char*)> CountInto(int& out);
// Sets a string to the value as given.
std::function<bool(const char*)> TextInto(std::string& out);

// False for an unknown option, a missing value or a refused one.
bool ParseOptions(int argc, char** argv, const std::vector<FlagOption>& flags,
                  const std::vector<ValueOption>& values);

}  // namespace qs::bench
