#include "model/control_sequence.h"

namespace qs {

void ControlSequence::AddParameterByte(char byte) {
  ++length_;
  if (intermediate_) return;  // parameters after an intermediate: not a key's shape
  if (byte >= '<') {          // '<' '=' '>' '?'
    private_ = true;
    digits_only_ = false;
    return;
  }
  if (fields_ == 0) StartField();
  if (byte == ';') {
    digits_only_ = false;
    StartField();
  } else if (byte == ':') {
    digits_only_ = false;
    StartSub();
  } else if (!overflow_) {
    int& value = values_[fields_ - 1][sub_counts_[fields_ - 1] - 1];
    int digit = byte - '0';
    if (value == EMPTY) value = 0;
    value = value > (MAX_VALUE - digit) / 10 ? MAX_VALUE : value * 10 + digit;
  }
}

void ControlSequence::AddIntermediateByte(char) {
  ++length_;
  digits_only_ = false;
  intermediate_ = true;
}

int ControlSequence::SubCount(int field) const {
  return field >= 0 && field < fields_ ? sub_counts_[field] : 0;
}

int ControlSequence::Value(int field, int sub) const {
  if (sub < 0 || sub >= SubCount(field)) return EMPTY;
  return values_[field][sub];
}

void ControlSequence::StartField() {
  if (overflow_ || fields_ == MAX_FIELDS) {
    overflow_ = true;
    return;
  }
  values_[fields_][0] = EMPTY;
  sub_counts_[fields_] = 1;
  ++fields_;
}

void ControlSequence::StartSub() {
  if (overflow_ || sub_counts_[fields_ - 1] == MAX_SUBS) {
    overflow_ = true;
    return;
  }
  values_[fields_ - 1][sub_counts_[fields_ - 1]++] = EMPTY;
}

}  // namespace qs
