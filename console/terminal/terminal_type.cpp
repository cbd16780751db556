#include "terminal/terminal_type.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// curses.h and term.h define macros named after every capability (lines, columns, ...)
// and the curses calls (clear, move, ...); they are included here only, last, and nothing
// after them uses such a name.
#include <curses.h>
#include <term.h>

namespace qs {

namespace {

std::string Capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

std::string Expanded(const std::string& cap, int p1, int p2 = 0) {
  if (cap.empty()) return {};
  char* s = tiparm(cap.c_str(), p1, p2);
  return s != nullptr ? WithoutPadding(s) : std::string();
}

TerminfoStrings ReadStrings() {
  TerminfoStrings t;
  std::string cup = Capability("cup");
  // The ANSI template needs no expanding: the ANSI vocabulary serves (most terminals).
  t.ansi_cup = WithoutPadding(cup) == "\x1b[%i%p1%d;%p2%dH";
  if (!cup.empty() && !t.ansi_cup) {
    for (int row = 0; row < SCREEN_ROWS; ++row) {
      for (int col = 0; col < SCREEN_COLS; ++col) t.cup.push_back(Expanded(cup, row, col));
    }
  }
  t.clear = WithoutPadding(Capability("clear"));
  t.sgr0 = WithoutPadding(Capability("sgr0"));
  t.bold = WithoutPadding(Capability("bold"));
  t.rev = WithoutPadding(Capability("rev"));
  t.civis = WithoutPadding(Capability("civis"));
  t.cnorm = WithoutPadding(Capability("cnorm"));
  t.smcup = WithoutPadding(Capability("smcup"));
  t.rmcup = WithoutPadding(Capability("rmcup"));
  t.bel = WithoutPadding(Capability("bel"));
  t.smacs = WithoutPadding(Capability("smacs"));
  t.rmacs = WithoutPadding(Capability("rmacs"));
  t.enacs = WithoutPadding(Capability("enacs"));
  std::string setaf = Capability("setaf"), setab = Capability("setab");
  std::string setf = Capability("setf"), setb = Capability("setb");
  int colours = tigetnum(const_cast<char*>("colors"));
  // setf and setb count in PC order: the PC colour of ANSI colour n.
  for (int n = 0; n < 16 && n < colours; ++n) {
    if (!setaf.empty()) {
      t.setaf[n] = Expanded(setaf, n);
    } else if (!setf.empty()) {
      t.setaf[n] = Expanded(setf, AnsiNumber(n));
    }
    if (!setab.empty()) {
      t.setab[n] = Expanded(setab, n);
    } else if (!setb.empty()) {
      t.setab[n] = Expanded(setb, AnsiNumber(n));
    }
  }
  t.auto_margins = tigetflag(const_cast<char*>("am")) > 0;
  t.delayed_wrap = tigetflag(const_cast<char*>("xenl")) > 0;
  return t;
}

// The line-drawing set and its switches for an entry.
struct LineDrawing {
  LineDrawingSet set;
  std::string on, off, enable;
};

LineDrawing LineDrawingOf(const std::optional<TerminfoEntry>& entry) {
  const std::string dec_on(DEC_LINE_DRAWING_ON), dec_off(DEC_LINE_DRAWING_OFF);
  if (!entry) return {DecSpecialGraphics(), dec_on, dec_off, ""};
  const TerminfoStrings& t = entry->strings;
  if (entry->acsc.empty() || t.smacs.empty() || t.rmacs.empty()) return {};
  LineDrawing d{LineDrawingFromAcsc(entry->acsc), t.smacs, t.rmacs, t.enacs};
  // A VT100-family entry shifts to the set in G1 (SO/SI), which needs G1 loaded first;
  // loading the set into G0 does the same and leaves nothing to undo.
  if (t.smacs == "\x0e" && t.enacs.find("\x1b)0") != std::string::npos) {
    d.on = dec_on;
    d.off = dec_off;
    d.enable.clear();
  }
  return d;
}

// An unknown type, and one without cursor moves (refused before it is drawn on), are
// taken as ANSI.
bool IsAnsi(const std::optional<TerminfoEntry>& entry) {
  return !entry || !entry->addresses_cursor || SpeaksAnsi(entry->strings);
}

bool HasColourStrings(const TerminfoStrings& t) {
  return !t.setaf[7].empty() && !t.setab[7].empty();
}

bool IsSet(const char* variable) {
  return variable != nullptr && variable[0] != '\0';
}

// COLORTERM says the terminal shows 24-bit colours (a terminal sets it for the programs it
// runs, and those pass it on).
bool SaysDirectColour(const ColourEnvironment& env) {
  std::string_view colorterm = env.colorterm != nullptr ? env.colorterm : "";
  return colorterm == "truecolor" || colorterm == "24bit";
}

// The program runs inside GNU screen, which drops 24-bit colour codes but passes the outer
// terminal's COLORTERM on: its types are screen and screen.* or screen-*, which tmux uses
// too (then TMUX is set, and STY is not, unless screen runs inside tmux).
bool IsGnuScreen(const ColourEnvironment& env) {
  std::string_view term = env.term != nullptr ? env.term : "";
  const bool screen_type =
      term == "screen" || term.starts_with("screen.") || term.starts_with("screen-");
  return screen_type && (IsSet(env.sty) || !IsSet(env.tmux));
}

}  // namespace

std::string WithoutPadding(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      size_t end = s.find('>', i + 2);
      if (end != std::string_view::npos &&
          s.substr(i + 2, end - i - 2).find_first_not_of("0123456789.*/") ==
              std::string_view::npos) {
        i = end + 1;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

std::optional<TerminfoEntry> LookUpTerminfo(const std::string& term) {
  // setupterm replaces the current terminal; keep the caller's (normally none).
  TERMINAL* previous = set_curterm(nullptr);
  int status = 0;
  // The entry's own size, not the window's nor a guessed 80x24 where the entry has none.
  use_env(false);
  // With a status pointer setupterm reports instead of printing; fd 2 only serves its
  // speed queries, which write nothing.
  int rc = setupterm(term.c_str(), 2, &status);
  std::optional<TerminfoEntry> entry;
  if (rc == 0) {  // OK
    TerminfoEntry e;
    e.addresses_cursor = !Capability("cup").empty();
    int colours = tigetnum(const_cast<char*>("colors"));
    e.colours = colours >= 0 ? colours : -1;
    e.screen_cols = std::max(tigetnum(const_cast<char*>("cols")), 0);
    e.screen_rows = std::max(tigetnum(const_cast<char*>("lines")), 0);
    e.acsc = Capability("acsc");
    e.direct_colour =
        tigetflag(const_cast<char*>("RGB")) > 0 || tigetflag(const_cast<char*>("Tc")) > 0;
    e.strings = ReadStrings();
    entry = std::move(e);
    del_curterm(cur_term);
  }
  set_curterm(previous);
  return entry;
}

ColourChoice ChooseColours(const std::optional<TerminfoEntry>& entry,
                           const ColourEnvironment& env) {
  if (IsSet(env.no_color)) return {2, ColourStyle::Mono};
  int count = 8;  // an unknown type: an ANSI terminal
  if (entry) count = entry->colours >= 0 ? entry->colours : 2;
  if (count < 8) return {count, ColourStyle::Mono};
  bool ansi = IsAnsi(entry);
  if (!ansi && !HasColourStrings(entry->strings)) return {2, ColourStyle::Mono};
  std::string_view term = env.term != nullptr ? env.term : "";
  if (ansi && ((entry && entry->direct_colour) || (SaysDirectColour(env) && !IsGnuScreen(env)))) {
    return {count, ColourStyle::TrueColour};
  }
  if (term.starts_with("linux") || count < 16) return {count, ColourStyle::Ansi8};
  return {count, ColourStyle::Ansi16};
}

ColourEnvironment ProcessColourEnvironment() {
  return {std::getenv("TERM"), std::getenv("NO_COLOR"), std::getenv("COLORTERM"),
          std::getenv("TMUX"), std::getenv("STY")};
}

bool IsUtf8Codeset(std::string_view codeset) {
  std::string name;
  for (char c : codeset) {
    if (c != '-' && c != '_')
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name == "utf8";
}

LocaleCharacterSet ProcessLocaleCharacterSet() {
  LocaleCharacterSet set;
  const char* current = setlocale(LC_CTYPE, nullptr);
  std::string previous = current != nullptr ? current : "C";
  if (setlocale(LC_CTYPE, "") == nullptr) setlocale(LC_CTYPE, "C");  // an unknown locale
  const char* codeset = nl_langinfo(CODESET);
  set.utf8 = codeset != nullptr && IsUtf8Codeset(codeset);
  if (!set.utf8 && MB_CUR_MAX == 1) {
    for (int b = 0x80; b <= 0xFF; ++b) {
      char byte = static_cast<char>(b);
      wchar_t wc = 0;
      std::mbstate_t state{};
      size_t n = std::mbrtowc(&wc, &byte, 1, &state);
      auto cp = static_cast<char32_t>(wc);
      // Characters only: not the C1 controls, nor what a C library makes of a byte that
      // is no character (a surrogate or private code).
      if (n == 1 && cp >= 0xA0 && (cp < 0xD800 || cp > 0xDFFF) && cp < 0x110000) {
        set.high[b - 0x80] = cp;
      }
    }
  }
  setlocale(LC_CTYPE, previous.c_str());
  return set;
}

TerminalLanguage ChooseLanguage(const std::optional<TerminfoEntry>& entry,
                                const ColourEnvironment& env, const LocaleCharacterSet& set) {
  ColourChoice colours = ChooseColours(entry, env);
  LineDrawing drawing = LineDrawingOf(entry);
  bool ansi = IsAnsi(entry);
  EscapeVocabulary vocabulary = ansi ? AnsiVocabulary() : VocabularyFrom(entry->strings);
  if (!set.utf8 && !drawing.on.empty()) {
    vocabulary.line_drawing_on = drawing.on;
    vocabulary.line_drawing_off = drawing.off;
    vocabulary.reset_ends_line_drawing =
        !ansi && vocabulary.reset.find(drawing.off) != std::string::npos;
    if (!drawing.enable.empty()) {
      vocabulary.modes.insert(vocabulary.modes.begin(), EscapeMode{drawing.enable, ""});
    }
  } else {
    vocabulary.line_drawing_on.clear();
    vocabulary.line_drawing_off.clear();
    drawing.set = LineDrawingSet{};
  }
  // Without a screen of its own to leave (no rmcup, a VT52), the terminal keeps the
  // program's screen: the way out ends with the cursor at the start of its last row, as
  // full-screen programs leave it, so that the shell's next line begins there and not
  // squeezed into the last column.
  if (!ansi && entry->strings.rmcup.empty()) {
    std::string last_row;
    vocabulary.AppendMove(last_row, SCREEN_ROWS, 1);
    vocabulary.modes.insert(vocabulary.modes.begin(), EscapeMode{"", last_row});
  }
  return {colours, std::move(vocabulary), GlyphsFor(set, drawing.set)};
}

}  // namespace qs
