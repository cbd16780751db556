#include "shell/title_screen.h"

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "model/cp437.h"
#include "shell/version.h"

namespace qs {

namespace {

// A text of exactly `Width` characters, made when the program is compiled: `indent`
// blanks, the parts one after another, then blanks. A text that does not fit does not
// compile.
template <size_t Width>
class FixedText {
 public:
  consteval FixedText(size_t indent, std::initializer_list<std::string_view> parts) {
    chars_.fill(' ');
    size_t at = indent;
    for (std::string_view part : parts) {
      for (char c : part) {
        if (at >= Width) throw "the text is wider than its field";
        chars_[at++] = c;
      }
    }
  }
  constexpr std::string_view view() const { return {chars_.data(), Width}; }

 private:
  std::array<char, Width> chars_{};
};

constexpr std::string_view VERSION_WORD = "Ver ";

// The identification texts on row 1.
constexpr const char* COLOUR_ID = "Quillermantascope  -  callers log search and browse for RBBS";
constexpr FixedText<25> MONO_ID_LEFT(0, {PROGRAM_NAME, " ", VERSION_WORD, PROGRAM_VERSION});
constexpr const char* MONO_ID_RIGHT = "RBBS callers log tool";

// The version line of the menu panel (colour) and of the box (monochrome).
constexpr FixedText<24> COLOUR_VERSION(12, {VERSION_WORD, PROGRAM_VERSION});
constexpr FixedText<30> MONO_VERSION(12, {VERSION_WORD, PROGRAM_VERSION});

// The colour title: a blue screen with the menu panel's black shadow, red bars and panel,
// and yellow text on the red.
constexpr ColourPair TITLE_BACKDROP{BLACK, BLUE};
constexpr ColourPair TITLE_BARS{RED, BLACK};
constexpr ColourPair TITLE_TEXT{YELLOW, RED};

std::string Blocks(int n) {
  return std::string(static_cast<size_t>(n), static_cast<char>(FULL_BLOCK));
}

void ColourTitle(Console& c) {
  c.SelectColourMode();
  c.SetColours(TITLE_BACKDROP);
  c.Clear();
  for (int row = 6; row <= 15; ++row) {
    c.Locate(row, 23);
    c.Print(Blocks(34));
  }
  c.SetColours(TITLE_BARS);
  c.Locate(1, 1);
  c.Print(Blocks(80));
  for (int row = 7; row <= 16; ++row) {
    c.Locate(row, 25);
    c.Print(Blocks(34));
  }
  c.Locate(25, 1);
  c.Print(Blocks(80));
  c.SetColours(TITLE_TEXT);
  c.Locate(1, 7);
  c.Print(COLOUR_ID);
  c.Locate(8, 26);
  c.Print("       Quillermantascope");
  c.Locate(10, 26);
  c.Print(COLOUR_VERSION.view());
  c.Locate(12, 26);
  c.Print(" 1. search callers file ");
  c.Locate(13, 26);
  c.Print(" 2. browse callers file ");
  c.Locate(15, 26);
  c.Print(" Esc =  quit            ");
}

std::string BoxLine(char left, char fill, char right) {
  return left + std::string(30, fill) + right;
}

void MonoTitle(Console& c) {
  constexpr char TL = static_cast<char>(218), HZ = static_cast<char>(196),
                 TR = static_cast<char>(191), VT = static_cast<char>(179),
                 BL = static_cast<char>(192), BR = static_cast<char>(217);
  auto framed = [&](std::string_view inner) { return VT + std::string(inner) + VT; };
  const std::string lines[10] = {
      BoxLine(TL, HZ, TR),
      framed("       Quillermantascope      "),
      BoxLine(VT, ' ', VT),
      framed(MONO_VERSION.view()),
      BoxLine(VT, ' ', VT),
      framed(" 1. search callers file       "),
      framed(" 2. browse callers file       "),
      BoxLine(VT, ' ', VT),
      framed(" Esc =  quit                  "),
      BoxLine(BL, HZ, BR),
  };
  c.SetColours(PLAIN_COLOURS);
  c.Clear();
  c.Locate(1, 1);
  c.Print(MONO_ID_LEFT.view());
  c.Tab(55);
  c.Print(MONO_ID_RIGHT);
  c.Locate(7, 26);
  for (int i = 0; i < 10; ++i) {
    c.Tab(26);
    c.Print(lines[i], i < 9 ? ItemEnd::LineEnd : ItemEnd::None);
  }
}

}  // namespace

void TitleScreen(Console& console, bool mono) {
  if (mono) {
    MonoTitle(console);
  } else {
    ColourTitle(console);
  }
}

}  // namespace qs
