#include "model/line_input.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/input_item.h"
#include "model/key_codes.h"

namespace qs {

namespace {

constexpr char BLANK = ' ';
constexpr int TAB_WIDTH = 8;

// Hides the hardware cursor however the input ends.
class CursorHider {
 public:
  explicit CursorHider(Screen& screen) : screen_(screen) {}
  ~CursorHider() { screen_.SetCursorVisible(false); }
  CursorHider(const CursorHider&) = delete;
  CursorHider& operator=(const CursorHider&) = delete;

 private:
  Screen& screen_;
};

// One line being typed, drawn in place from where the prompt left the position. The line
// owns the cells of its text plus the one after it (where the cursor goes at the end);
// it takes the rows below its start as it grows, scrolling the text area up at row 24.
class LineEditor {
 public:
  explicit LineEditor(Console& console)
      : console_(console),
        screen_(console.screen()),
        rows_{console.screen().row()},
        offset_(console.screen().col() - 1) {}

  // Edits until Enter and gives the line as typed; Ctrl-C throws BreakRequested.
  std::string Run() {
    for (;;) {
      Show();
      const PcKey key = console_.WaitKey();
      if (key.extended()) {
        Extended(key.scan);
      } else {
        const uint8_t code = key.character;
        if (code == KEY_ENTER) {
          MoveToEnd();
          console_.LineEnd();
          return text_;
        }
        if (code == KEY_CTRL_C) {
          MoveToEnd();
          console_.Print("*Break*");
          screen_.SetCursorVisible(false);
          throw BreakRequested();
        }
        Character(code);
      }
    }
  }

 private:
  void Character(uint8_t code) {
    if (code >= 32) {
      Type(static_cast<char>(code));
    } else if (code == KEY_BACKSPACE) {
      if (cursor_ > 0) text_.erase(--cursor_, 1);
    } else if (code == KEY_ESC) {
      text_.clear();
      cursor_ = 0;
    } else if (code == KEY_TAB) {
      while (Type(BLANK) && cursor_ % TAB_WIDTH != 0) {
      }
    }
    // Other control characters are ignored.
  }

  void Extended(int scan) {
    switch (scan) {
      case SCAN_INS:
        insert_ = !insert_;
        break;
      case SCAN_DEL:
        if (cursor_ < text_.size()) text_.erase(cursor_, 1);
        break;
      case SCAN_LEFT:
        if (cursor_ > 0) --cursor_;
        break;
      case SCAN_RIGHT:
        if (cursor_ < text_.size()) {
          ++cursor_;
        } else {
          Type(BLANK);
        }
        break;
      case SCAN_HOME:
        cursor_ = 0;
        break;
      case SCAN_END:
        cursor_ = text_.size();
        break;
      case SCAN_CTRL_LEFT:
        while (cursor_ > 0 && !WordStart(--cursor_)) {
        }
        break;
      case SCAN_CTRL_RIGHT:
        while (cursor_ < text_.size() && !WordStart(++cursor_)) {
        }
        break;
      case SCAN_CTRL_END:
        text_.erase(cursor_);
        break;
      case SCAN_UP:
      case SCAN_DOWN:
      case SCAN_PGUP:
      case SCAN_PGDN:
      case SCAN_NO_GLYPH:  // a character the line cannot hold
        console_.Beep();
        break;
      default:  // other extended keys are ignored
        break;
    }
  }

  // Types one character at the cursor; false (with a beep) when the line is full.
  bool Type(char c) {
    bool grows = insert_ || cursor_ == text_.size();
    if (grows && text_.size() >= static_cast<size_t>(LINE_INPUT_MAX)) {
      console_.Beep();
      return false;
    }
    if (grows) {
      text_.insert(cursor_, 1, c);
    } else {
      text_[cursor_] = c;
    }
    ++cursor_;
    return true;
  }

  // A word starts at a non-blank that begins the text or follows a blank.
  bool WordStart(size_t i) const {
    return i < text_.size() && text_[i] != BLANK && (i == 0 || text_[i - 1] == BLANK);
  }

  // Brings the cells up to date with the text (blanking what it no longer covers) and
  // puts the visible cursor at the edit position.
  void Show() {
    RowAndColumnOf(text_.size());  // takes the rows the text and the cursor after it need
    size_t cells = std::max(drawn_.size(), text_.size());
    for (size_t i = 0; i < cells; ++i) {
      char want = i < text_.size() ? text_[i] : BLANK;
      if (i < drawn_.size() && drawn_[i] == want && i < text_.size()) continue;
      auto [row, col] = RowAndColumnOf(i);
      screen_.PutCell(row, col, static_cast<uint8_t>(want));
    }
    drawn_ = text_;
    auto [row, col] = RowAndColumnOf(cursor_);
    screen_.SetPosition(row, col);
    screen_.SetCursorVisible(true);
  }

  // The print position just after the text: the open end of a row filled to column 80
  // stays on that row, so the line end that follows gives no blank row.
  void MoveToEnd() {
    if (text_.empty()) {
      screen_.SetPosition(rows_.front(), offset_ + 1);
      return;
    }
    auto [row, col] = RowAndColumnOf(text_.size() - 1);
    screen_.SetPosition(row, col + 1);
  }

  // The screen row and column of the line's i-th character, taking rows below as needed.
  std::pair<int, int> RowAndColumnOf(size_t i) {
    size_t n = static_cast<size_t>(offset_) + i;
    size_t slot = n / SCREEN_COLS;
    while (rows_.size() <= slot) TakeRow();
    return {rows_[slot], static_cast<int>(n % SCREEN_COLS) + 1};
  }

  // The row below the line's last one; at the foot of the text area the area scrolls up
  // and the line's rows with it. (A line spans at most five rows, so none scrolls away.)
  void TakeRow() {
    int last = rows_.back();
    if (last < TEXT_ROWS) {
      rows_.push_back(last + 1);
      return;
    }
    screen_.ScrollTextUp();
    for (int& row : rows_) {
      if (row <= TEXT_ROWS) --row;
    }
    rows_.push_back(TEXT_ROWS);
  }

  Console& console_;
  Screen& screen_;
  std::vector<int> rows_;  // the screen rows the line covers, the prompt's first
  int offset_;             // cells before the line on its first row (80: it starts below)
  std::string text_;
  std::string drawn_;  // the text as the cells show it
  size_t cursor_ = 0;
  bool insert_ = false;
};

}  // namespace

std::string LineInput(Console& console) {
  CursorHider hider(console.screen());
  for (;;) {
    console.Print("? ");
    std::string line = LineEditor(console).Run();
    if (std::optional<std::string> item = ParseInputItem(line)) return *std::move(item);
    console.PrintLine("Redo from start");
  }
}

}  // namespace qs
