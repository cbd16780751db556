#pragma once
// Invariant checks for the fuzz targets. A failed check prints what was seen and aborts,
// which libFuzzer reports as a crash (and saves the input) and the corpus replay as a
// failed test. Checks stay on in every build type.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace qs::fuzz {

// Bytes as a C string literal body: printable ASCII as is, the rest as \xHH.
inline std::string Escaped(std::string_view bytes) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7f) {
      out += ch;
    } else {
      out += "\\x";
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

[[noreturn]] inline void CheckFailed(const char* file, int line, const char* condition,
                                     const std::string& detail) {
  std::fprintf(stderr, "%s:%d: invariant failed: %s\n  %s\n", file, line, condition,
               detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace qs::fuzz

// `detail` (a std::string expression) is evaluated only when the check fails.
#define FUZZ_CHECK(condition, detail)                                                    \
  do {                                                                                   \
    if (!(condition)) ::qs::fuzz::CheckFailed(__FILE__, __LINE__, #condition, (detail)); \
  } while (0)
