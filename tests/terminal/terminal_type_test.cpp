#include "terminal/terminal_type.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/harness.h"

namespace qs {
namespace {

// Terminal types of a test database: an ANSI terminal's entry with 24-bit colour told by
// terminfo's RGB flag, by tmux's Tc flag, and by neither, and a type named as GNU screen's.
constexpr const char* TEST_ENTRIES =
    "qs-rgb|an ANSI terminal that shows 24-bit colours,\n"
    "\tRGB, use=xterm-256color,\n"
    "qs-tc|the same told by the flag tmux reads,\n"
    "\tTc, use=xterm-256color,\n"
    "qs-palette|the same with its palette alone,\n"
    "\tuse=xterm-256color,\n"
    "screen.qs-test|a type of GNU screen's,\n"
    "\tuse=screen-256color,\n";

// TERMINFO pointed at a database of TEST_ENTRIES for the test's life (the system's own
// entries still found: the test entries use them).
class TestTerminfo {
 public:
  TestTerminfo() {
    const std::filesystem::path source = dir_.path() / "entries.src";
    std::ofstream(source) << TEST_ENTRIES;
    const std::string db = (dir_.path() / "terminfo").string();
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execlp("tic", "tic", "-x", "-o", db.c_str(), source.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    compiled_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (const char* old = std::getenv("TERMINFO")) saved_ = old;
    setenv("TERMINFO", db.c_str(), 1);
  }
  ~TestTerminfo() {
    if (saved_) {
      setenv("TERMINFO", saved_->c_str(), 1);
    } else {
      unsetenv("TERMINFO");
    }
  }
  bool compiled() const { return compiled_; }

 private:
  test::TempDir dir_;
  bool compiled_ = false;
  std::optional<std::string> saved_;
};

// 24-bit colour only where the terminal shows it: its entry says so, or COLORTERM does
// outside GNU screen (which drops those codes and passes the outer terminal's COLORTERM
// on); tmux, also under a screen type's name, and xterm keep the exact colours.
TEST(TerminalType, TwentyFourBitColourOnlyWhereTheTerminalShowsIt) {
  TestTerminfo terminfo;
  ASSERT_TRUE(terminfo.compiled()) << "tic could not compile the test entries";
  struct Case {
    const char* term;
    const char* colorterm;
    const char* tmux;
    const char* sty;
    ColourStyle style;
  };
  const char* TMUX = "/tmp/tmux-1000/default,1234,0";
  const char* STY = "1234.pts-0.host";
  const Case cases[] = {
      {"qs-rgb", nullptr, nullptr, nullptr, ColourStyle::TrueColour},
      {"qs-tc", nullptr, nullptr, nullptr, ColourStyle::TrueColour},
      {"qs-palette", nullptr, nullptr, nullptr, ColourStyle::Ansi16},
      {"qs-palette", "truecolor", nullptr, nullptr, ColourStyle::TrueColour},
      {"qs-palette", "24bit", nullptr, nullptr, ColourStyle::TrueColour},
      {"xterm-256color", "truecolor", nullptr, nullptr, ColourStyle::TrueColour},
      {"tmux-256color", "truecolor", TMUX, nullptr, ColourStyle::TrueColour},
      // GNU screen: its types, COLORTERM passed on from outside.
      {"screen.qs-test", "truecolor", nullptr, nullptr, ColourStyle::Ansi16},
      {"screen-256color", "truecolor", nullptr, STY, ColourStyle::Ansi16},
      {"screen", "truecolor", nullptr, nullptr, ColourStyle::Ansi8},
      // tmux under a screen type's name; GNU screen inside tmux.
      {"screen-256color", "truecolor", TMUX, nullptr, ColourStyle::TrueColour},
      {"screen-256color", "truecolor", TMUX, STY, ColourStyle::Ansi16},
      // An entry's own word holds inside screen too (it names a terminal that shows them).
      {"qs-rgb", nullptr, nullptr, STY, ColourStyle::TrueColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " COLORTERM=" + (c.colorterm ? c.colorterm : "") +
                 (c.tmux ? " TMUX" : "") + (c.sty ? " STY" : ""));
    const std::optional<TerminfoEntry> entry = LookUpTerminfo(c.term);
    ASSERT_TRUE(entry);
    const ColourChoice got = ChooseColours(entry, {c.term, nullptr, c.colorterm, c.tmux, c.sty});
    EXPECT_EQ(got.style, c.style);
    EXPECT_GE(got.count, 8);
  }
  // NO_COLOR still wins over an entry's 24-bit colours.
  EXPECT_EQ(ChooseColours(LookUpTerminfo("qs-rgb"), {"qs-rgb", "1", nullptr}).style,
            ColourStyle::Mono);
}

}  // namespace
}  // namespace qs
