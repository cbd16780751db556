#pragma once
// The body of a CSI or SS3 control sequence as it arrives, before its final byte:
// parameter bytes 0x30-0x3F (numbers split into fields by ';' and into sub-parameters by
// ':', or a private marker '<' '=' '>' '?') and intermediate bytes 0x20-0x2F. The storage is
// fixed: more fields or sub-parameters than it holds only mark the body as unusable, so any
// number of them costs no memory.

namespace qs {

class ControlSequence {
 public:
  static constexpr int MAX_FIELDS = 8;
  static constexpr int MAX_SUBS = 4;
  static constexpr int EMPTY = -1;             // a parameter with no digits (or none at all)
  static constexpr int MAX_VALUE = 9'999'999;  // larger numbers stop here

  void Clear() { *this = ControlSequence{}; }
  void AddParameterByte(char byte);
  void AddIntermediateByte(char byte);

  // Parameter and intermediate bytes so far.
  int Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  // One or more digits and nothing else so far.
  bool DigitsOnly() const { return length_ > 0 && digits_only_; }
  // Numbers, ';' and ':' only, within the fixed storage: the shape of every key sequence.
  bool Plain() const { return !private_ && !intermediate_ && !overflow_; }

  int FieldCount() const { return fields_; }
  int SubCount(int field) const;
  // The value of a parameter, EMPTY when it has no digits or is not there.
  int Value(int field, int sub = 0) const;

 private:
  void StartField();
  void StartSub();

  int values_[MAX_FIELDS][MAX_SUBS] = {};
  int sub_counts_[MAX_FIELDS] = {};
  int fields_ = 0;
  int length_ = 0;
  bool digits_only_ = true;
  bool private_ = false;       // a private marker: replies and mouse reports, not keys
  bool intermediate_ = false;  // an intermediate byte (or a parameter byte after one)
  bool overflow_ = false;      // more fields or sub-parameters than are held
};

}  // namespace qs
