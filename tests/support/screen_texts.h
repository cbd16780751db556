#pragma once
// Texts of the program's screens that the whole-program tests wait for, written as the
// operator reads them (not taken from the program's own constants, so that a change to
// them fails the tests).

namespace qs::test {

inline constexpr const char* MENU_STATUS = "For use with RBBS callers file";
inline constexpr const char* SEARCH_PROMPT = "Input filename to search for:";

}  // namespace qs::test
