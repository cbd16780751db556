// Fuzz target for the line input: arbitrary key texts typed into LineInput over a fake
// console, from an arbitrary place on the screen.
//
// Input: byte 0 the prompt's row (0: where a fresh screen leaves it, else 1-25 cycling),
// byte 1 its column (1-80 cycling), byte 2 flags (bit 0: every key is typed at the program's
// wait rather than typed ahead), then the keys: byte 0 and the next byte make an extended
// key (NUL + scan code), any other byte is a one-character key.
// Each input line is followed through a small model of the editing rules (line_input.h).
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

// The editing rules, followed key by key: the text typed, the cursor, overwrite or insert.
class LineModel {
 public:
  enum class Outcome { Typing, Entered, Break };

  Outcome Key(const std::string& key) {
    if (qs::test::IsExtendedKey(key)) {
      Extended(qs::test::ScanCode(key));
      return Outcome::Typing;
    }
    auto code = static_cast<uint8_t>(key[0]);
    if (code == qs::KEY_ENTER) return Outcome::Entered;
    if (code == qs::KEY_CTRL_C) return Outcome::Break;
    if (code >= 32) {
      Type(static_cast<char>(code));
    } else if (code == qs::KEY_BACKSPACE) {
      if (cursor_ > 0) text_.erase(--cursor_, 1);
    } else if (code == qs::KEY_ESC) {
      text_.clear();
      cursor_ = 0;
    } else if (code == qs::KEY_TAB) {
      do {
        if (!Type(' ')) break;
      } while (cursor_ % 8 != 0);
    }
    return Outcome::Typing;
  }

  // Ready for the next line ("? " again, empty, overwriting).
  void NewLine() {
    text_.clear();
    cursor_ = 0;
    insert_ = false;
  }

  const std::string& text() const { return text_; }
  int bells() const { return bells_; }

 private:
  void Extended(int scan) {
    switch (scan) {
      case qs::SCAN_INS:
        insert_ = !insert_;
        break;
      case qs::SCAN_DEL:
        if (cursor_ < text_.size()) text_.erase(cursor_, 1);
        break;
      case qs::SCAN_LEFT:
        if (cursor_ > 0) --cursor_;
        break;
      case qs::SCAN_RIGHT:
        if (cursor_ < text_.size()) {
          ++cursor_;
        } else {
          Type(' ');
        }
        break;
      case qs::SCAN_HOME:
        cursor_ = 0;
        break;
      case qs::SCAN_END:
        cursor_ = text_.size();
        break;
      case qs::SCAN_CTRL_LEFT:  // to the start of this word or the one before
        while (cursor_ > 0) {
          --cursor_;
          if (WordStart(cursor_)) break;
        }
        break;
      case qs::SCAN_CTRL_RIGHT:  // to the start of the next word, else the end
        while (cursor_ < text_.size()) {
          ++cursor_;
          if (WordStart(cursor_)) break;
        }
        break;
      case qs::SCAN_CTRL_END:
        text_.resize(cursor_);
        break;
      case qs::SCAN_UP:
      case qs::SCAN_DOWN:
      case qs::SCAN_PGUP:
      case qs::SCAN_PGDN:
        ++bells_;
        break;
      default:
        break;
    }
  }

  bool Type(char c) {
    if (insert_ || cursor_ == text_.size()) {
      if (text_.size() >= static_cast<size_t>(LINE_INPUT_MAX)) {
        ++bells_;
        return false;
      }
      text_.insert(cursor_, 1, c);
    } else {
      text_[cursor_] = c;
    }
    ++cursor_;
    return true;
  }

  bool WordStart(size_t i) const {
    return i < text_.size() && text_[i] != ' ' && (i == 0 || text_[i - 1] == ' ');
  }

  std::string text_;
  size_t cursor_ = 0;
  bool insert_ = false;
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
