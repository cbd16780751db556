#include "shell/title_screen.h"

#include <string>

namespace qs {

namespace {

constexpr char FULL_BLOCK = static_cast<char>(219);

// The identification texts on row 1.
constexpr const char* COLOUR_ID = "Quillermantascope  -  callers log search and browse for RBBS";
constexpr const char* MONO_ID_LEFT = "Quillermantascope Ver 1.6";
constexpr const char* MONO_ID_RIGHT = "RBBS callers log tool";

std::string Blocks(int n) {
  return std::string(static_cast<size_t>(n), FULL_BLOCK);
}

void ColourTitle(Console& c) {
  c.SelectColourMode();
  c.SetColours(0, 1);
  c.Clear();
  for (int row = 6; row <= 15; ++row) {
    c.Locate(row, 23);
    c.Print(Blocks(34));
  }
  c.SetColours(4, 0);
  c.Locate(1, 1);
  c.Print(Blocks(80));
  for (int row = 7; row <= 16; ++row) {
    c.Locate(row, 25);
    c.Print(Blocks(34));
  }
  c.Locate(25, 1);
  c.Print(Blocks(80));
  c.SetColours(14, 4);
  c.Locate(1, 7);
  c.Print(COLOUR_ID);
  c.Locate(8, 26);
  c.Print("       Quillermantascope");
  c.Locate(10, 26);
  c.Print("            Ver 1.6     ");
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
  auto framed = [&](const std::string& inner) { return VT + inner + VT; };
  const std::string lines[10] = {
      BoxLine(TL, HZ, TR),
      framed("       Quillermantascope      "),
      BoxLine(VT, ' ', VT),
      framed("            Ver 1.6           "),
      BoxLine(VT, ' ', VT),
      framed(" 1. search callers file       "),
      framed(" 2. browse callers file       "),
      BoxLine(VT, ' ', VT),
      framed(" Esc =  quit                  "),
      BoxLine(BL, HZ, BR),
  };
  c.SetColours(7, 0);
  c.Clear();
  c.Locate(1, 1);
  c.Print(MONO_ID_LEFT);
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
