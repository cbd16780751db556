// What the locale and the terminfo entry make of the terminal: the escape vocabulary, the
// line-drawing set and the glyphs, from the real terminfo database.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "support/harness.h"
#include "terminal/output.h"
#include "terminal/terminal_type.h"

namespace qs {
namespace {

LocaleCharacterSet Ascii() {
  LocaleCharacterSet set;
  set.utf8 = false;
  return set;
}

TerminalLanguage LanguageOf(const char* term, const LocaleCharacterSet& set) {
  std::optional<TerminfoEntry> entry = LookUpTerminfo(term);
  EXPECT_TRUE(entry) << term << " is not in the terminfo database";
  return ChooseLanguage(entry, {term, nullptr, nullptr}, set);
}

bool SameModes(const std::vector<EscapeMode>& a, const std::vector<EscapeMode>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].set != b[i].set || a[i].undo != b[i].undo) return false;
  }
  return true;
}

TEST(TerminalLanguage, AnsiTerminalsKeepTheAnsiVocabulary) {
  for (const char* term :
       {"xterm-256color", "xterm", "vt100", "linux", "screen", "tmux-256color"}) {
    SCOPED_TRACE(term);
    TerminalLanguage utf8 = LanguageOf(term, LocaleCharacterSet{});
    EXPECT_TRUE(utf8.vocabulary.ansi);
    EXPECT_TRUE(SameModes(utf8.vocabulary.modes, AnsiVocabulary().modes));
    EXPECT_TRUE(utf8.glyphs.utf8);
    EXPECT_EQ(utf8.glyphs.text[218], "\u250C");

    // Outside UTF-8 the box goes through DEC Special Graphics, loaded into G0 (so the
    // VT100 family needs no G1 set-up left behind).
    TerminalLanguage ascii = LanguageOf(term, Ascii());
    EXPECT_TRUE(ascii.vocabulary.ansi);
    EXPECT_EQ(ascii.vocabulary.line_drawing_on, "\x1b(0");
    EXPECT_EQ(ascii.vocabulary.line_drawing_off, "\x1b(B");
    EXPECT_TRUE(SameModes(ascii.vocabulary.modes, AnsiVocabulary().modes));
    EXPECT_TRUE(ascii.glyphs.line_drawing[218]);
    EXPECT_EQ(ascii.glyphs.text[218], "l");
  }
}

TEST(TerminalLanguage, UnknownTypeIsAnsiWithTheDecSet) {
  TerminalLanguage l = ChooseLanguage(std::nullopt, {"qs-unknown", nullptr, nullptr}, Ascii());
  EXPECT_TRUE(l.vocabulary.ansi);
  EXPECT_EQ(l.vocabulary.line_drawing_on, "\x1b(0");
  EXPECT_EQ(l.glyphs.text[4], "`");
}

TEST(TerminalLanguage, Wy60SpeaksItsOwnEntry) {
  TerminalLanguage l = LanguageOf("wy60", Ascii());
  const EscapeVocabulary& v = l.vocabulary;
  EXPECT_FALSE(v.ansi);
  std::string move;
  v.AppendMove(move, 1, 1);
  EXPECT_EQ(move, "\x1b=  ");
  move.clear();
  v.AppendMove(move, 25, 80);
  EXPECT_EQ(move, "\x1b=8o");
  EXPECT_EQ(v.clear, "\x1b+");  // padding gone
  EXPECT_EQ(v.cursor_hidden, "\x1b`0");
  EXPECT_EQ(v.cursor_shown, "\x1b`1");
  EXPECT_EQ(v.reverse, "\x1bG4");
  EXPECT_EQ(v.line_drawing_on,
            "\x1b"
            "cE");
  EXPECT_TRUE(v.reset_ends_line_drawing);  // its sgr0 ends with rmacs
  EXPECT_TRUE(v.last_cell_scrolls);
  ASSERT_FALSE(v.modes.empty());
  EXPECT_EQ(v.modes[0].set, "\x1bw0");
  EXPECT_EQ(v.modes[0].undo, "\x1bw1");
  EXPECT_EQ(l.colours.style, ColourStyle::Mono);
  EXPECT_EQ(l.glyphs.text[218], "Z");  // its acsc
  EXPECT_EQ(l.glyphs.text[4], "*");    // no diamond there
  for (const EscapeMode& m : v.modes) {
    EXPECT_EQ(m.set.find("\x1b["), std::string::npos);
    EXPECT_EQ(m.undo.find("\x1b["), std::string::npos);
  }
}

// The output asks a terminal that is not ANSI nothing, and sets and gives back only its
// entry's modes.
TEST(TerminalLanguage, Wy60OutputModesAreTheEntrys) {
  test::FakeClock clock;
  TerminalOutput output(-1, LanguageOf("wy60", Ascii()), clock);
  EXPECT_EQ(output.modes().Questions(), "");
  EXPECT_EQ(output.modes().SetUpText(), "\x1bw0\x1b`0");
  EXPECT_EQ(output.modes().RestoreText(),
            "\x1b(\x1bH\x03\x1bG0\x1b"
            "cD\x1b`1\x1bw1");
  EXPECT_EQ(output.pacing().unanswered(), 0);
}

// Whatever ends the program, the restore switches the line-drawing set off (a frame cut
// inside a box leaves it on), unless the entry's reset does that already.
TEST(TerminalLanguage, TheRestoreLeavesTheLineDrawingSet) {
  struct Case {
    const char* term;
    bool utf8;
    std::string restore_begins;
  };
  const Case cases[] = {
      {"xterm-256color", false, "\x1b[0m\x1b(B\x1b["},
      {"vt100", false, "\x1b[0m\x1b(B\x1b["},
      {"xterm-256color", true, "\x1b[0m\x1b["},  // no line-drawing set used
      {"wy60", false,
       "\x1b(\x1bH\x03\x1bG0\x1b"
       "cD\x1b`1"},  // its reset ends it
  };
  for (const Case& c : cases) {
    test::FakeClock clock;
    TerminalOutput output(-1, LanguageOf(c.term, c.utf8 ? LocaleCharacterSet{} : Ascii()), clock);
    const std::string restore = output.modes().RestoreText();
    EXPECT_TRUE(restore.starts_with(c.restore_begins))
        << c.term << (c.utf8 ? " UTF-8: " : " ASCII: ") << testing::PrintToString(restore);
  }
}

TEST(TerminalLanguage, Adm3aHasNoAttributesAndNoLineDrawing) {
  TerminalLanguage l = LanguageOf("adm3a", Ascii());
  EXPECT_FALSE(l.vocabulary.ansi);
  EXPECT_FALSE(l.vocabulary.CanReverse());
  EXPECT_EQ(l.vocabulary.clear, "\x1a");
  EXPECT_TRUE(l.vocabulary.line_drawing_on.empty());
  EXPECT_EQ(l.glyphs.text[218], "+");
  EXPECT_EQ(l.glyphs.text[219], "#");
  EXPECT_EQ(l.colours.count, 2);
}

TEST(TerminalLanguage, PaddingIsTakenOut) {
  const std::pair<const char*, const char*> cases[] = {
      {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},
      {"a$<5*/>b$<2.5>", "ab"},
      {"$<x>$", "$<x>$"},  // not padding
      {"$<", "$<"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(WithoutPadding(in), out) << in;
}

TEST(TerminalLanguage, Utf8CodesetNames) {
  for (const char* name : {"UTF-8", "utf8", "UTF8", "utf-8"}) EXPECT_TRUE(IsUtf8Codeset(name));
  for (const char* name : {"ANSI_X3.4-1968", "ISO-8859-1", "", "UTF-16"}) {
    EXPECT_FALSE(IsUtf8Codeset(name)) << name;
  }
}

TEST(TerminalLanguage, TheLocaleFromTheEnvironment) {
  const char* old = getenv("LC_ALL");
  std::string saved = old != nullptr ? old : "";
  setenv("LC_ALL", "POSIX", 1);
  LocaleCharacterSet posix = ProcessLocaleCharacterSet();
  setenv("LC_ALL", "C.UTF-8", 1);
  LocaleCharacterSet utf8 = ProcessLocaleCharacterSet();
  if (old != nullptr) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  EXPECT_FALSE(posix.utf8);
  for (char32_t cp : posix.high) EXPECT_EQ(cp, 0u) << "an ASCII set has no byte above 127";
  EXPECT_TRUE(utf8.utf8);
}

}  // namespace
}  // namespace qs
