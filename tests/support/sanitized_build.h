#pragma once
// Whether this build runs under AddressSanitizer: its runtime makes system calls of its own
// (it probes memory through a pipe while an exception unwinds) and makes a process's exit
// slow, so counts of the program's writes and tight time bounds hold in plain builds only.

namespace qs::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool SANITIZED_BUILD = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool SANITIZED_BUILD = true;
#else
inline constexpr bool SANITIZED_BUILD = false;
#endif
#else
inline constexpr bool SANITIZED_BUILD = false;
#endif

}  // namespace qs::test
