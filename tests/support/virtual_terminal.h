#pragma once
// A model terminal that reads the program's output the way a terminal would, and knows
// nothing but the program's own vocabulary:
//  - text: well-formed UTF-8 of printable characters (no C0 control, no DEL, no C1);
//  - BEL, as the bell;
//  - CSI sequences: cursor position `CSI row;col H`, colours `CSI ... m` (reset, bold,
//    reverse, the 8 and 16 colours, 24-bit colour), `CSI 2 J`, the modes the program sets
//    and undoes (the ANSI ones of support/model_modes.h: `CSI ? n h` and `CSI ? n l` for
//    n = 1049, 1036, 7, 25, 6 (origin mode), 69 (left/right margins) and 2026
//    (synchronized output), and `CSI 4 h` / `CSI 4 l`, insert mode), and the whole screen
//    as the scroll region, `CSI r`;
//  - ASCII or the line-drawing set into G0, `ESC ( B` and `ESC ( 0`, and SI;
//  - the program's questions: the state of those modes, `CSI ? n $ p` and `CSI 4 $ p`, and
//    the status report `CSI 5 n` (answered only when asked to, see Answer()).
// Anything else is a fault: another control character, another escape sequence (OSC
// `ESC ]`, DCS `ESC P`, `ESC c`, a query, a scroll region of some rows...), malformed
// UTF-8, a cursor move outside the window, or a character written past the window's right
// edge. What another program left the terminal in is read with FeedOther(), which also
// knows the sequences that set those states: a scroll region `CSI top;bottom r`, left and
// right margins `CSI left;right s` (with mode 69 set), G1 `ESC ) B` / `ESC ) 0` and SO.
//
// The states act as a terminal's do: insert mode shifts the rest of the line right as a
// character is written; origin mode makes cursor moves count from the scroll region's top
// and the left margin, and keeps the cursor inside them; a character written at the right
// margin leaves the next one to wrap to the left margin of the next row (autowrap on) or
// to overwrite the margin's cell; the line-drawing set shows `_` to `~` as line glyphs;
// turning mode 69 off, and a scroll region `CSI r`, give the whole screen back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/utf8.h"
#include "support/model_modes.h"

namespace qs::test {

class VirtualTerminal {
 public:
  explicit VirtualTerminal(int cols = 80, int rows = 25);

  // Reads more output; it may end inside a sequence or a character, which the next Feed()
  // completes.
  void Feed(std::string_view bytes);
  // Reads what another program wrote before (see above).
  void FeedOther(std::string_view bytes);
  // From now on answers the questions it reads, as a terminal that knows every mode above
  // (2026 only with `synchronized_output`, else it reports it unknown); `modes` false: only
  // the status report is answered. The answers wait in TakeReplies().
  void Answer(bool modes, bool synchronized_output);
  std::string TakeReplies();
  // The window changes size: cells that still fit stay, the cursor is kept inside.
  void Resize(int cols, int rows);

  // Each fault, with the offset of its byte in all the output fed (the first 20 only).
  const std::vector<std::string>& faults() const { return faults_; }
  size_t fault_count() const { return fault_count_; }

  int cols() const { return cols_; }
  int rows() const { return rows_; }
  // `count` cells of a row from column `first` as UTF-8 (a blank for a cell never written);
  // rows and columns from 1. count < 0: to the end of the row.
  std::string Cells(int row, int first = 1, int count = -1) const;
  // The whole row without its trailing blanks.
  std::string RowTrimmed(int row) const;
  int bells() const { return bells_; }
  // Whether `mode` (support/model_modes.h) is set now.
  bool mode(ModelMode mode) const { return modes_[mode]; }
  bool alternate_screen() const { return modes_[ModelMode::AlternateScreen]; }
  bool cursor_visible() const { return modes_[ModelMode::CursorShown]; }
  bool autowrap() const { return modes_[ModelMode::Autowrap]; }
  bool insert_mode() const { return modes_[ModelMode::InsertMode]; }
  bool origin_mode() const { return modes_[ModelMode::OriginMode]; }
  bool margins_mode() const { return modes_[ModelMode::Margins]; }
  bool synchronizing() const { return modes_[ModelMode::SynchronizedOutput]; }
  // The scroll region and the margins are the whole screen.
  bool whole_screen() const;
  // Characters written now show as line glyphs (the set in use is the line-drawing set).
  bool line_drawing() const;
  int questions() const { return questions_; }
  // Synchronized updates ended (`CSI ? 2026 h` ... `CSI ? 2026 l`), and the characters and
  // erasures written outside one.
  int synchronized_updates() const { return synchronized_updates_; }
  int drawn_outside_updates() const { return drawn_outside_updates_; }

 private:
  enum class State { Ground, Escape, Designate, Csi, Utf8 };

  void Step(uint8_t byte);
  void Fault(const std::string& what);
  void Put(char32_t cp);
  void ControlSequence(char final_byte);
  void SetMode(ModelMode mode, bool on);
  void ReplyMode(const ModelModeRow& row);
  void MoveTo(int row, int col, const std::string& shown);
  void Home();
  void ClearCells();

  int cols_, rows_;
  std::vector<std::vector<char32_t>> cells_;
  int row_ = 1, col_ = 1;  // col_ is cols_ + 1 after a write to the last column
  int bells_ = 0;
  int questions_ = 0;
  ModelModes modes_;
  int top_ = 1, bottom_, left_ = 1, right_;  // the scroll region and the margins
  bool at_margin_ = false;                   // the last character went into the right margin's cell
  char g0_ = 'B', g1_ = 'B';                 // 'B' ASCII, '0' line drawing
  bool shifted_out_ = false;                 // G1 in use
  bool designating_g1_ = false;
  bool other_ = false;  // reading another program's output
  bool answer_status_ = false, answer_modes_ = false, knows_synchronized_output_ = false;
  std::string replies_;
  int synchronized_updates_ = 0, drawn_outside_updates_ = 0;

  State state_ = State::Ground;
  std::string params_;
  std::string intermediates_;
  Utf8Reader utf8_;
  uint64_t offset_ = 0;  // of the byte being read
  uint64_t sequence_start_ = 0;

  std::vector<std::string> faults_;
  size_t fault_count_ = 0;
};

}  // namespace qs::test
