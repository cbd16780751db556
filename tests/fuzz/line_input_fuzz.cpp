// Fuzz target for the line input: arbitrary key texts typed into LineInput over a fake
// console, from an arbitrary place on the screen.
//
// Input: byte 0 the prompt's row (0: where a fresh screen leaves it, else 1-25 cycling),
// byte 1 its column (1-80 cycling), byte 2 flags (bit 0: every key is typed at the program's
// wait rather than typed ahead), then the keys: byte 0 and the next byte make an extended
// key (NUL + scan code), any other byte is a one-character key.
// Each input line is followed through a model of the editing rules written apart from the
// product's (the line as the text on either side of the cursor).
// Checks: every returned item is at most 255 characters, holds no control character and is
// the item of the line the model typed; Redo from start happens when the model's line is
// rejected; BreakRequested comes exactly when a Ctrl-C key is read and "*Break*" is
// printed just before the position; no key is read after Ctrl-C; the bells rung are the
// model's; the hardware cursor is hidden however the input ends, and after an item the
// position is column 1 of a text-area row.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "model/input_item.h"
#include "model/key_codes.h"
#include "model/line_input.h"
#include "support/harness.h"
#include "support/key_text.h"

namespace {

using qs::LINE_INPUT_MAX;
using qs::fuzz::Escaped;
using qs::fuzz::FuzzInput;

// The editing rules as the README's key table gives them, kept apart from the product's
// code: the line is held as the text left of the cursor and the text from the cursor on,
// so every move is a character passed from one side to the other.
class LineModel {
 public:
  enum class Outcome { Typing, Entered, Break };

  Outcome Key(const std::string& key) {
    if (qs::test::IsExtendedKey(key)) {
      Extended(qs::test::ScanCode(key));
      return Outcome::Typing;
    }
    switch (const auto code = static_cast<uint8_t>(key[0])) {
      case qs::KEY_ENTER:
        return Outcome::Entered;
      case qs::KEY_CTRL_C:
        return Outcome::Break;
      case qs::KEY_BACKSPACE:  // the character before the cursor goes
        if (!left_.empty()) left_.pop_back();
        break;
      case qs::KEY_ESC:  // the whole line goes
        left_.clear();
        right_.clear();
        break;
      case qs::KEY_TAB:  // blanks up to the next multiple of 8 (at least one), while they fit
        while (Put(' ') && left_.size() % 8 != 0) {
        }
        break;
      default:
        if (code >= 32) Put(static_cast<char>(code));  // other controls do nothing
        break;
    }
    return Outcome::Typing;
  }

  // Ready for the next line ("? " again, empty, overwriting).
  void NewLine() {
    left_.clear();
    right_.clear();
    inserting_ = false;
  }

  std::string text() const { return left_ + right_; }
  int bells() const { return bells_; }

 private:
  void Extended(int scan) {
    if (scan == qs::SCAN_INS) {
      inserting_ = !inserting_;
    } else if (scan == qs::SCAN_DEL) {  // the character at the cursor goes
      if (!right_.empty()) right_.erase(0, 1);
    } else if (scan == qs::SCAN_LEFT) {
      StepLeft();
    } else if (scan == qs::SCAN_RIGHT) {  // at the end it types a blank
      if (right_.empty()) {
        Put(' ');
      } else {
        StepRight();
      }
    } else if (scan == qs::SCAN_HOME) {
      right_ = left_ + right_;
      left_.clear();
    } else if (scan == qs::SCAN_END) {
      left_ += right_;
      right_.clear();
    } else if (scan == qs::SCAN_CTRL_LEFT) {  // back to a word's first character, or the start
      do {
        StepLeft();
      } while (!left_.empty() && !AtWordStart());
    } else if (scan == qs::SCAN_CTRL_RIGHT) {  // on to a word's first character, or the end
      do {
        StepRight();
      } while (!right_.empty() && !AtWordStart());
    } else if (scan == qs::SCAN_CTRL_END) {  // erase to the end
      right_.clear();
    } else if (scan == qs::SCAN_UP || scan == qs::SCAN_DOWN || scan == qs::SCAN_PGUP ||
               scan == qs::SCAN_PGDN || scan == qs::SCAN_NO_GLYPH) {
      ++bells_;  // and for a character code page 437 has no glyph for
    }
  }

  // Types `c` at the cursor: over the character there when overwriting, else into the
  // line while it holds fewer than LINE_INPUT_MAX; false, with a bell, when it is full.
  bool Put(char c) {
    if (inserting_ || right_.empty()) {
      if (left_.size() + right_.size() >= static_cast<size_t>(LINE_INPUT_MAX)) {
        ++bells_;
        return false;
      }
    } else {
      right_.erase(0, 1);
    }
    left_ += c;
    return true;
  }

  void StepLeft() {
    if (left_.empty()) return;
    right_.insert(right_.begin(), left_.back());
    left_.pop_back();
  }
  void StepRight() {
    if (right_.empty()) return;
    left_ += right_.front();
    right_.erase(0, 1);
  }
  // A word starts where a non-blank follows a blank or the line's start.
  bool AtWordStart() const {
    return !right_.empty() && right_.front() != ' ' && (left_.empty() || left_.back() == ' ');
  }

  std::string left_, right_;
  bool inserting_ = false;
  int bells_ = 0;
};

std::string CellsBefore(const qs::Screen& s, int count) {
  std::string text;
  for (int col = s.col() - count; col < s.col(); ++col) {
    text += col >= 1 ? static_cast<char>(s.At(s.row(), col).code) : '?';
  }
  return text;
}

class LineInputRun {
 public:
  explicit LineInputRun(FuzzInput& in) {
    const uint8_t row = in.Byte();
    const uint8_t col = in.Byte();
    const bool at_waits = in.Byte() & 1;
    if (row != 0) f_.console.Locate((row - 1) % qs::SCREEN_ROWS + 1, col % qs::SCREEN_COLS + 1);
    while (!in.empty()) {
      uint8_t b = in.Byte();
      std::string key =
          b == 0 ? qs::test::ExtendedKey(in.Byte()) : std::string(1, static_cast<char>(b));
      if (at_waits) {
        f_.keys.Key(key);
      } else {
        f_.keys.TypedAhead(key);
      }
    }
    f_.keys.on_key = [this](const std::string& key) { Read(key); };
  }

  void Run() {
    for (;;) {
      std::string item;
      try {
        item = qs::LineInput(f_.console);
      } catch (const qs::test::ScriptEnded&) {
        FUZZ_CHECK(!f_.screen().cursor_visible(), Where());
        return;
      } catch (const qs::BreakRequested&) {
        FUZZ_CHECK(expect_ == LineModel::Outcome::Break, Where() + " Break without Ctrl-C");
        FUZZ_CHECK(!f_.screen().cursor_visible(), Where());
        FUZZ_CHECK(CellsBefore(f_.screen(), 7) == "*Break*",
                   Where() + " shows [" + Escaped(CellsBefore(f_.screen(), 7)) + "]");
        CheckBells();
        return;
      }
      FUZZ_CHECK(expect_ == LineModel::Outcome::Entered, Where() + " returned without Enter");
      FUZZ_CHECK(item.size() <= static_cast<size_t>(LINE_INPUT_MAX), Where());
      for (char c : item) FUZZ_CHECK(static_cast<uint8_t>(c) >= 32, Where());
      FUZZ_CHECK(expected_item_ && item == *expected_item_,
                 Where() + " returned [" + Escaped(item) + "]");
      FUZZ_CHECK(!f_.screen().cursor_visible(), Where());
      FUZZ_CHECK(f_.screen().col() == 1 && f_.screen().row() <= qs::TEXT_ROWS, Where());
      CheckBells();
      expect_ = LineModel::Outcome::Typing;
    }
  }

 private:
  // A key handed to the program: the model types it too.
  void Read(const std::string& key) {
    ++keys_read_;
    FUZZ_CHECK(expect_ == LineModel::Outcome::Typing,
               Where() + " key [" + Escaped(key) + "] read after Enter or Ctrl-C");
    LineModel::Outcome outcome = model_.Key(key);
    if (outcome == LineModel::Outcome::Entered) {
      expected_item_ = qs::ParseInputItem(model_.text());
      typed_ = model_.text();
      model_.NewLine();
      // A rejected line asks again; the program goes on reading keys.
      if (!expected_item_) return;
    }
    expect_ = outcome;
  }

  void CheckBells() {
    int bells = f_.display.bells + f_.screen().TakeBells();
    f_.display.bells = bells;
    FUZZ_CHECK(bells == model_.bells(), Where() + " bells " + std::to_string(bells) +
                                            ", the model rang " + std::to_string(model_.bells()));
  }

  std::string Where() {
    return "after " + std::to_string(keys_read_) + " keys, last line [" + Escaped(typed_) +
           "], position (" + std::to_string(f_.screen().row()) + ", " +
           std::to_string(f_.screen().col()) + ")";
  }

  qs::test::FakeConsole f_;
  LineModel model_;
  LineModel::Outcome expect_ = LineModel::Outcome::Typing;
  std::optional<std::string> expected_item_;
  std::string typed_;
  int keys_read_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  LineInputRun(in).Run();
  return 0;
}
