#pragma once
// A model of a terminal that is not ANSI, knowing nothing but the strings of its terminfo
// entry: the cursor move `ESC = row+32 col+32` (as the ADM-3A and the Wyse 60 have it),
// and the fixed strings it is given (clear, bell, attributes, cursor, the line-drawing
// set, the alternate screen). It has auto margins: a character written to the last
// column moves the cursor to the next row, and on the last row scrolls the screen.
// Anything else is a fault: an ANSI sequence or any other ESC, a control character, a
// byte above 127, a cursor move off the screen, a scroll.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/model_modes.h"

namespace qs::test {

struct EntryStrings {
  std::string clear, bell, reverse, attributes_off, cursor_hidden, cursor_shown;
  std::string line_drawing_on, line_drawing_off, enter, leave;
  std::map<char, char32_t> line_drawing;  // byte inside the set -> the glyph it shows
};

// The strings of the entries modelled (as their terminfo sources give them, padding left
// out).
EntryStrings Adm3aStrings();
EntryStrings Wy60Strings();

class EntryTerminal {
 public:
  explicit EntryTerminal(EntryStrings strings, int cols = 80, int rows = 25);

  void Feed(std::string_view bytes);

  const std::vector<std::string>& faults() const { return faults_; }
  // The row as UTF-8 (a blank for a cell never written).
  std::string Row(int row) const;
  int bells() const { return bells_; }
  bool cursor_hidden() const { return !modes_[ModelMode::CursorShown]; }
  int entered() const { return entered_; }  // enters less leaves of the alternate screen

 private:
  struct ModelCell {
    char32_t glyph = U' ';
    bool reverse = false;
  };
  bool Match(std::string_view bytes, size_t& i);
  void Put(char32_t glyph);
  void Fault(const std::string& what);

  EntryStrings strings_;
  int cols_, rows_;
  std::vector<std::vector<ModelCell>> cells_;
  int row_ = 1, col_ = 1;
  bool reverse_ = false;
  ModelModes modes_;  // the cursor shown, the alternate screen, the line-drawing set
  int bells_ = 0, entered_ = 0;
  uint64_t offset_ = 0;
  std::vector<std::string> faults_;
};

}  // namespace qs::test
