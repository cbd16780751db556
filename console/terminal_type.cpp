#include "console/terminal_type.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

// term.h defines macros named after every capability (lines, columns, ...); it is included
// here only, last, and nothing after it uses such a name.
#include <term.h>

namespace qs {

std::optional<TerminfoEntry> LookUpTerminfo(const std::string& term) {
  // setupterm replaces the current terminal; keep the caller's (normally none).
  TERMINAL* previous = set_curterm(nullptr);
  int status = 0;
  // With a status pointer setupterm reports instead of printing; fd 2 only serves its
  // speed and size queries, which write nothing.
  int rc = setupterm(term.c_str(), 2, &status);
  std::optional<TerminfoEntry> entry;
  if (rc == 0) {  // OK
    TerminfoEntry e;
    char* cup = tigetstr(const_cast<char*>("cup"));
    e.addresses_cursor = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    int colours = tigetnum(const_cast<char*>("colors"));
    e.colours = colours >= 0 ? colours : -1;
    entry = e;
    del_curterm(cur_term);
  }
  set_curterm(previous);
  return entry;
}

ColourChoice ChooseColours(const std::optional<TerminfoEntry>& entry,
                           const ColourEnvironment& env) {
  if (env.no_color != nullptr && env.no_color[0] != '\0') return {2, ColourStyle::Mono};
  int count = 8;  // an unknown type: an ANSI terminal
  if (entry) count = entry->colours >= 0 ? entry->colours : 2;
  if (count < 8) return {count, ColourStyle::Mono};
  std::string_view colorterm = env.colorterm != nullptr ? env.colorterm : "";
  if (colorterm == "truecolor" || colorterm == "24bit") return {count, ColourStyle::TrueColour};
  std::string_view term = env.term != nullptr ? env.term : "";
  if (term.starts_with("linux") || count < 16) return {count, ColourStyle::Ansi8};
  return {count, ColourStyle::Ansi16};
}

ColourEnvironment ProcessColourEnvironment() {
  return {std::getenv("TERM"), std::getenv("NO_COLOR"), std::getenv("COLORTERM")};
}

}  // namespace qs
