#pragma once
// What the whole-program benchmarks wait for on the program's screens, and the bytes a
// terminal sends for the keys that drive it (xterm, normal cursor mode).

#include <string_view>

namespace qs::bench {

inline constexpr std::string_view TITLE_TEXT = "Ver 1.6";
inline constexpr std::string_view PROMPT_TEXT = "Input filename to search for";
inline constexpr std::string_view BROWSE_HELP_TEXT = "Press any key to start";
inline constexpr std::string_view ERROR_SCREEN_TEXT = " in line ";  // " error 63 in line 20"

inline constexpr std::string_view QUIT_KEY = "3";
inline constexpr std::string_view SEARCH_KEY = "1";
inline constexpr std::string_view BROWSE_KEY = "2";
inline constexpr std::string_view ENTER = "\r";
inline constexpr std::string_view PGDN = "\x1b[6~";
inline constexpr std::string_view PGUP = "\x1b[5~";
inline constexpr std::string_view END = "\x1b[F";
inline constexpr std::string_view HOME = "\x1b[H";

}  // namespace qs::bench
