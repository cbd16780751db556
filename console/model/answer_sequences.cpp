/*
 * Recognises terminal answers by testing a sequence body against a table of shapes. A complete
 * body must agree in marker, intermediate, final byte and field ranges, and is then read into a
 * TerminalAnswer; an unfinished one is asked whether further bytes could still complete a shape.
 * Both paths pass over the key-shaped row unless the caller wants all answers.
 */
#include "model/answer_sequences.h"

#include <cstdint>

namespace qs {
namespace {

using Kind = TerminalAnswer::Kind;

struct Range {
  int min, max;
};

constexpr int MAX_FIELDS = 2;

struct AnswerShape {
  Kind kind;
  char marker;        // 0: none
  char intermediate;  // 0: none
  char final_byte;
  int fields;
  Range ranges[MAX_FIELDS];
  bool key_shaped = false;  // a key has this shape too
};

constexpr int MAX_MODE = 999'999;
constexpr Range MODE_STATES = {0, 4};

constexpr AnswerShape ANSWERS[] = {
    {Kind::Status, 0, 0, 'n', 1, {{0, 0}}},
    {Kind::Mode, '?', '$', 'y', 2, {{0, MAX_MODE}, MODE_STATES}},
    {Kind::Mode, 0, '$', 'y', 2, {{1, MAX_MODE}, MODE_STATES}},
    {Kind::CursorPosition,
     0,
     0,
     'R',
     2,
     {{1, ControlSequence::MAX_VALUE}, {1, ControlSequence::MAX_VALUE}},
     true},
};

bool Wanted(const AnswerShape& shape, AnswerSet set) {
  return set == AnswerSet::All || !shape.key_shaped;
}

bool InRange(int value, Range range) {
  return value >= range.min && value <= range.max;
}

// A parameter as an answer writes it: one number with no leading zero.
bool WrittenPlainly(const ControlSequence& body, int field) {
  return body.SubCount(field) == 1 && !body.Padded(field);
}

bool FieldFits(const ControlSequence& body, int field, Range range) {
  return WrittenPlainly(body, field) && InRange(body.Value(field), range);
}

// Whether a parameter still being written may end in `range` with more digits.
bool FieldMayFit(const ControlSequence& body, int field, Range range) {
  if (!WrittenPlainly(body, field)) return false;
  const int64_t value = body.Value(field);
  if (value == ControlSequence::EMPTY) return true;
  if (value == 0) return InRange(0, range);  // more digits would pad it
  // Each further digit widens what the number can become: 12 stands for 12, then 120 to 129, then
  // 1200 to 1299. It fits as soon as one such span reaches range.min while its low end is within
  // range.max. For the range 0 to 4, a 5 fails at once. The 64-bit type keeps the last
  // multiplication by ten from overflowing.
  for (int64_t low = value, span = 1; low <= range.max; low *= 10, span *= 10) {
    if (low + span - 1 >= range.min) return true;
  }
  return false;
}

bool Matches(const ControlSequence& body, const AnswerShape& shape) {
  if (!body.Usable() || body.Marker() != shape.marker || body.Final() != shape.final_byte) {
    return false;
  }
  if (body.IntermediateCount() != (shape.intermediate ? 1 : 0) ||
      body.Intermediate(0) != shape.intermediate) {
    return false;
  }
  if (body.FieldCount() != shape.fields) return false;
  for (int i = 0; i < shape.fields; ++i) {
    if (!FieldFits(body, i, shape.ranges[i])) return false;
  }
  return true;
}

bool MayBecome(const ControlSequence& body, const AnswerShape& shape) {
  if (!body.Usable()) return false;
  // Must come before the marker test: with no byte taken yet, a shape that needs '?' is still
  // possible.
  if (body.Empty()) return true;
  // Fewer fields than the shape has are fine here, since more may follow; too many can never be
  // undone.
  if (body.Marker() != shape.marker || body.FieldCount() > shape.fields) return false;
  const int intermediates = body.IntermediateCount();
  if (intermediates > 0) {  // the parameters are complete
    if (intermediates > 1 || body.Intermediate(0) != shape.intermediate) return false;
    if (body.FieldCount() != shape.fields) return false;
  }
  const int last = body.FieldCount() - 1;
  for (int i = 0; i <= last; ++i) {
    // A field is closed by the ';' behind it or by an intermediate, and must then fit exactly.
    // Only the last may still grow: in `?25;` the 25 is final and the second field is open. A
    // marker alone has no field, so the loop is skipped.
    const bool complete = i < last || intermediates > 0;
    if (!(complete ? FieldFits(body, i, shape.ranges[i]) : FieldMayFit(body, i, shape.ranges[i]))) {
      return false;
    }
  }
  return true;
}

TerminalAnswer Read(const ControlSequence& body, const AnswerShape& shape) {
  switch (shape.kind) {
    case Kind::Status:
      return {Kind::Status};
    case Kind::Mode:
      // Matches has already held the state to 0 to 4, so the cast gives a named ModeState.
      return {Kind::Mode, body.Value(0), static_cast<ModeState>(body.Value(1)), shape.marker == 0};
    case Kind::CursorPosition:
      break;
  }
  TerminalAnswer answer{Kind::CursorPosition};
  answer.row = body.Value(0);
  answer.column = body.Value(1);
  return answer;
}

}  // namespace

std::optional<TerminalAnswer> CsiAnswer(const ControlSequence& body, AnswerSet set) {
  for (const AnswerShape& shape : ANSWERS) {
    if (Wanted(shape, set) && Matches(body, shape)) return Read(body, shape);
  }
  return std::nullopt;
}

bool MayBecomeAnswer(const ControlSequence& body, AnswerSet set) {
  for (const AnswerShape& shape : ANSWERS) {
    if (Wanted(shape, set) && MayBecome(body, shape)) return true;
  }
  return false;
}

}  // namespace qs
