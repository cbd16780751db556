/*
 * Parses a sequence body byte by byte into fixed arrays. Take() sorts each byte and passes it to
 * the parameter or intermediate path, and a field is opened before digits go into it. Once the
 * body is unusable, further body bytes still add to the length, but no field or digit is stored.
 */
#include "model/control_sequence.h"

namespace qs {

ControlSequence::ByteKind ControlSequence::KindOf(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x40 && byte <= 0x7E) return ByteKind::Final;
  if (byte >= 0x20 && byte <= 0x3F) return ByteKind::Body;  // intermediate or parameter bytes
  return ByteKind::NotOfABody;
}

ControlSequence::ByteKind ControlSequence::Take(char byte) {
  const ByteKind kind = KindOf(byte);
  if (kind == ByteKind::Final) {
    End(byte);
  } else if (kind == ByteKind::Body) {
    if (byte >= 0x30) {
      AddParameterByte(byte);
    } else {
      AddIntermediateByte(byte);
    }
  }
  return kind;
}

void ControlSequence::AddParameterByte(char byte) {
  const bool first = length_ == 0;
  ++length_;
  if (intermediate_count_ > 0) {  // parameters after an intermediate: out of order
    unusable_ = true;
    return;
  }
  if (byte >= '<') {  // '<' '=' '>' '?'
    digits_only_ = false;
    if (first) {
      marker_ = byte;
    } else {
      unusable_ = true;
    }
    return;
  }
  // A separator at the start leaves an empty field before it: ";5" gives EMPTY, then 5.
  if (fields_ == 0) StartField();
  if (byte == ';') {
    digits_only_ = false;
    StartField();
  } else if (byte == ':') {
    digits_only_ = false;
    StartSub();
  } else if (!unusable_) {
    const int field = fields_ - 1;
    const int sub = sub_counts_[field] - 1;
    int& value = values_[field][sub];
    const int digit = byte - '0';
    // Tested before EMPTY becomes 0, so a lone "0" is not padded, while the second digit of "01"
    // or "00" marks it.
    if (value == 0) padded_[field][sub] = true;
    if (value == EMPTY) value = 0;
    // Compared before multiplying, so the int cannot overflow: at 999'999 a 9 still fits, at
    // 1'000'000 any digit gives MAX_VALUE.
    value = value > (MAX_VALUE - digit) / 10 ? MAX_VALUE : value * 10 + digit;
  }
}

void ControlSequence::AddIntermediateByte(char byte) {
  ++length_;
  digits_only_ = false;
  if (intermediate_count_ == MAX_INTERMEDIATES) {
    unusable_ = true;
    return;
  }
  intermediates_[intermediate_count_++] = byte;
}

int ControlSequence::SubCount(int field) const {
  return field >= 0 && field < fields_ ? sub_counts_[field] : 0;
}

int ControlSequence::Value(int field, int sub) const {
  if (sub < 0 || sub >= SubCount(field)) return EMPTY;
  return values_[field][sub];
}

bool ControlSequence::Padded(int field, int sub) const {
  return sub >= 0 && sub < SubCount(field) && padded_[field][sub];
}

void ControlSequence::StartField() {
  if (unusable_ || fields_ == MAX_FIELDS) {
    unusable_ = true;
    return;
  }
  values_[fields_][0] = EMPTY;
  sub_counts_[fields_] = 1;
  ++fields_;
}

void ControlSequence::StartSub() {
  // The flag comes first: after a refused StartField() there may be no field, and the index would
  // be -1.
  if (unusable_ || sub_counts_[fields_ - 1] == MAX_SUBS) {
    unusable_ = true;
    return;
  }
  values_[fields_ - 1][sub_counts_[fields_ - 1]++] = EMPTY;
}

}  // namespace qs
