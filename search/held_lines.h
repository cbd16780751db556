#pragma once
// The record lines a streaming scan holds back from the screen model until something
// shows them: a frame, a pause, the end of the scan, an error screen. Formatting a record
// that scrolls away before the next frame is work nobody sees.
//
// Why only the last 24 lines need printing: printed from row 24, column 1, a record line
// holding none of the ROW_LEAVING_CODES (7, 11, 12, 29, 30) writes cells of row 24 only,
// every line end it makes scrolls, and it ends at row 24, column 1 again. Each such line
// scrolls at least once (its own line end), so after 24 of them every row of the text area
// has come in blank from below during them: the screen no longer depends on anything
// printed before them. A line holding one of those codes (a bell, a move to row 1, a
// clear, a move left or up), or one that would not start at row 24, column 1, is printed
// at once, after the lines held before it. Printing them all in order, then, always gives
// the screen, position and bells that printing each line as it came would have given.

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "callers/callers_file.h"
#include "model/console.h"

namespace qs {

class HeldRecordLines {
 public:
  // The record line of record n in the current colours: held back, or printed now. While
  // lines are held, nothing else may print; PrintHeld() first.
  void Print(Console& c, int64_t n, RecordBytes text) { Print(c, n, text, false); }
  // The same, a held line's text left where it lies, uncopied: those bytes must stay as
  // they are until Keep() or PrintHeld().
  void PrintBorrowed(Console& c, int64_t n, RecordBytes text) { Print(c, n, text, true); }
  // Copies the texts of the held lines that were borrowed: their bytes may change now.
  void Keep();
  // Prints the lines held back, oldest first, and holds none.
  void PrintHeld(Console& c);
  bool empty() const { return count_ == 0; }

  // True when the record line, printed from row 24, column 1, stays on row 24.
  static bool StaysOnBottomRow(RecordBytes text) {
    // Most records hold no byte below 32 at all: that is tested for the whole record first.
    return !HasControlByte(text) || !HasLeavingCode(text);
  }

 private:
  static bool AtBottomRowStart(const Screen& s) { return s.row() == TEXT_ROWS && s.col() == 1; }
  void Print(Console& c, int64_t n, RecordBytes text, bool borrowed) {
    assert(empty() || AtBottomRowStart(c.screen()));  // nothing printed since the first held
    if ((!empty() || AtBottomRowStart(c.screen())) && StaysOnBottomRow(text)) {
      Hold(n, text, borrowed);
    } else {
      PrintNow(c, n, text);
    }
  }
  // True when some byte of the record is below 32.
  static bool HasControlByte(RecordBytes text);
  // True when the record holds a code that leaves row 24 or rings.
  static bool HasLeavingCode(RecordBytes text);
  void Hold(int64_t n, RecordBytes text, bool borrowed) {
    Line& line = lines_[next_];  // over the oldest when full: it scrolls away unseen
    line.n = n;
    if (borrowed) {
      line.where = text.data();
    } else {
      std::memcpy(line.own.data(), text.data(), text.size());
      line.where = line.own.data();
    }
    next_ = next_ + 1 == CAPACITY ? 0 : next_ + 1;
    if (count_ < CAPACITY) ++count_;
  }
  // The lines held, then this one.
  void PrintNow(Console& c, int64_t n, RecordBytes text);

  struct Line {
    int64_t n = 0;
    const char* where = nullptr;  // its text: `own`, or bytes borrowed
    CallerRecord own{};
  };
  // Where the oldest held line is.
  size_t Oldest() const { return (next_ + CAPACITY - count_) % CAPACITY; }
  // One line end per line at least: this many scroll the whole text area away.
  static constexpr size_t CAPACITY = TEXT_ROWS;

  std::array<Line, CAPACITY> lines_;
  size_t next_ = 0;  // where the next line goes
  size_t count_ = 0;
};

inline bool HeldRecordLines::HasControlByte(RecordBytes text) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: a byte is below 32 where the smaller of it and 31 is itself.
  static_assert(RECORD_LENGTH % 16 == 0);
  const __m128i highest_control = _mm_set1_epi8(31);
  __m128i controls = _mm_setzero_si128();
  for (size_t i = 0; i < text.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    controls = _mm_or_si128(controls, _mm_cmpeq_epi8(_mm_min_epu8(bytes, highest_control), bytes));
  }
  return _mm_movemask_epi8(controls) != 0;
#else
  // Eight bytes at a time.
  static_assert(RECORD_LENGTH % sizeof(uint64_t) == 0);
  constexpr uint64_t ONES = 0x0101010101010101;
  constexpr uint64_t HIGHS = 0x8080808080808080;
  uint64_t any = 0;
  for (size_t i = 0; i < text.size(); i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    any |= (word - 32 * ONES) & ~word & HIGHS;
  }
  return any != 0;
#endif
}

}  // namespace qs
