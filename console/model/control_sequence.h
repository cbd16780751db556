#pragma once
// The grammar of a control sequence's body, shared by everything that reads or cuts
// escape sequences: the bytes after CSI (`ESC [`) or SS3 (`ESC O`) up to the final byte.
// A body is an optional private marker ('<' '=' '>' '?', first), parameters (numbers split
// into fields by ';' and into sub-parameters by ':'), intermediate bytes 0x20-0x2F, and a
// final byte 0x40-0x7E. Keys (key_sequences.h) and the terminal's answers
// (answer_sequences.h) are read from what it records, by one decoder (input_decoder.h). The storage
// is fixed: more fields, sub-parameters or intermediates than it holds only mark the body as
// unusable, so any number of them costs no memory.

#include <cstdint>

namespace qs {

class ControlSequence {
 public:
  static constexpr int MAX_FIELDS = 8;
  static constexpr int MAX_SUBS = 4;
  static constexpr int MAX_INTERMEDIATES = 2;
  static constexpr int EMPTY = -1;             // a parameter with no digits (or none at all)
  static constexpr int MAX_VALUE = 9'999'999;  // larger numbers stop here

  // What a byte is to the body being read.
  enum class ByteKind : uint8_t {
    Body,       // a parameter or intermediate byte: the body goes on
    Final,      // the final byte: the sequence is complete
    NotOfABody  // a control byte, or one above 0x7E: the body ends unfinished
  };

  // What `byte` would be to a body, without reading it.
  static ByteKind KindOf(char byte);

  void Clear() { *this = ControlSequence{}; }
  // Reads the next byte of the body.
  ByteKind Take(char byte);
  // Ends the body with `final_byte`, whatever byte it is (rxvt's '$' after digits).
  void End(char final_byte) { final_ = final_byte; }

  // Parameter and intermediate bytes so far.
  int Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  // One or more digits and nothing else so far.
  bool DigitsOnly() const { return length_ > 0 && digits_only_; }
  // Numbers, ';' and ':' only, within the fixed storage: the shape of every key sequence.
  bool Plain() const { return marker_ == 0 && intermediate_count_ == 0 && !unusable_; }
  // Within the fixed storage and in the grammar's order (marker, parameters,
  // intermediates).
  bool Usable() const { return !unusable_; }

  // The private marker, 0 when there is none.
  char Marker() const { return marker_; }
  int FieldCount() const { return fields_; }
  int SubCount(int field) const;
  // The value of a parameter, EMPTY when it has no digits or is not there.
  int Value(int field, int sub = 0) const;
  // The parameter was written with a leading zero ("01", "00").
  bool Padded(int field, int sub = 0) const;
  int IntermediateCount() const { return intermediate_count_; }
  char Intermediate(int i) const {
    return i >= 0 && i < intermediate_count_ ? intermediates_[i] : 0;
  }
  // The final byte, 0 until the body is complete.
  char Final() const { return final_; }

 private:
  void AddParameterByte(char byte);
  void AddIntermediateByte(char byte);
  void StartField();
  void StartSub();

  int values_[MAX_FIELDS][MAX_SUBS] = {};
  bool padded_[MAX_FIELDS][MAX_SUBS] = {};
  int sub_counts_[MAX_FIELDS] = {};
  int fields_ = 0;
  int length_ = 0;
  char marker_ = 0;
  char intermediates_[MAX_INTERMEDIATES] = {};
  int intermediate_count_ = 0;
  char final_ = 0;
  bool digits_only_ = true;
  // More fields, sub-parameters or intermediates than are held, a marker after the first
  // byte, or a parameter byte after an intermediate.
  bool unusable_ = false;
};

}  // namespace qs
