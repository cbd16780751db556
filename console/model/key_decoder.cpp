#include "model/key_decoder.h"

#include <algorithm>
#include <utility>

#include "model/cp437.h"
#include "model/key_codes.h"
#include "model/key_sequences.h"

namespace qs {
namespace {

constexpr uint8_t ESC = KEY_ESC;
using Took = ControlSequence::Took;

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, SteadyTime now) {
  if (bytes.empty()) return;
  ExpireIfDue(now);
  for (char c : bytes) Step(static_cast<uint8_t>(c));
  last_byte_ = now;
}

std::optional<PcKey> KeyDecoder::Next(SteadyTime now) {
  ExpireIfDue(now);
  if (keys_.empty()) return std::nullopt;
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<SteadyTime> KeyDecoder::Deadline() const {
  if (!Pending()) return std::nullopt;
  return last_byte_ + Timeout();
}

std::chrono::milliseconds KeyDecoder::Timeout() const {
  if (state_ == State::Escape || state_ == State::EscapeEscape) return esc_timeout_;
  return std::max(SEQUENCE_TIMEOUT, esc_timeout_);
}

std::chrono::milliseconds KeyDecoder::EscTimeoutAt(int baud) {
  if (baud <= 0) return ESC_TIMEOUT;  // the line's speed is not known
  // A character on an asynchronous line: a start bit, 8 data bits and a stop bit.
  constexpr int64_t BITS_PER_CHARACTER = 10;
  const int64_t ms = (ESC_WAIT_CHARACTERS * BITS_PER_CHARACTER * 1000 + baud - 1) / baud;
  return std::max(ESC_TIMEOUT, std::chrono::milliseconds(ms));
}

void KeyDecoder::SetEscTimeout(std::chrono::milliseconds timeout) {
  esc_timeout_ = std::max(ESC_TIMEOUT, timeout);
}

void KeyDecoder::Reset() {
  state_ = State::Ground;
  alt_prefix_ = false;
  keys_.clear();
}

void KeyDecoder::ExpireIfDue(SteadyTime now) {
  if (Pending() && now - last_byte_ >= Timeout()) Abandon();
}

void KeyDecoder::Step(uint8_t byte) {
  switch (state_) {
    case State::Ground:
      return StepGround(byte);
    case State::Escape:
      return StepEscape(byte);
    case State::EscapeEscape:
      return StepEscapeEscape(byte);
    case State::Csi:
    case State::Ss3:
      return StepSequence(byte);
    case State::LinuxFKey:
      return StepLinuxFKey(byte);
    case State::Mouse:  // raw bytes, whatever they are
      if (--mouse_bytes_left_ == 0) state_ = State::Ground;
      return;
    case State::Skip:
      return StepSkip(byte);
    case State::Utf8:
      return StepUtf8(byte);
  }
}

void KeyDecoder::StepGround(uint8_t byte) {
  if (byte == ESC) {
    state_ = State::Escape;
  } else if (byte >= 0x80) {
    HighByte(byte, false);
  } else if (byte == 0x00) {
    Push(PcKey::Extended(3));  // Ctrl-2
  } else if (byte == 0x7F || byte == 0x08) {
    Emit(NamedKey::Backspace);
  } else {
    Push(PcKey::Char(static_cast<char>(byte)));  // Enter, Tab, Ctrl-letters, printables
  }
}

void KeyDecoder::StepEscape(uint8_t byte) {
  state_ = State::Ground;
  switch (byte) {
    case '[':
      return BeginSequence(State::Csi, false);
    case 'O':
      return BeginSequence(State::Ss3, false);
    case ESC:
      state_ = State::EscapeEscape;
      return;
    case '\r':
      return Emit(NamedKey::Enter, MOD_ALT);
    case '\t':
      return Emit(NamedKey::Tab, MOD_ALT);
    case 0x7F:
    case 0x08:
      return Emit(NamedKey::Backspace, MOD_ALT);
  }
  if (IsPrintableAscii(byte)) return Emit(TerminalKey{char32_t{byte}, MOD_ALT});
  if (byte >= 0x80) return HighByte(byte, true);
  // Any other control byte: ESC was the Esc key, typed just before it.
  Emit(NamedKey::Escape);
  Step(byte);
}

void KeyDecoder::StepEscapeEscape(uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    return BeginSequence(byte == '[' ? State::Csi : State::Ss3, true);
  }
  Emit(NamedKey::Escape);
  state_ = State::Escape;
  Step(byte);
}

void KeyDecoder::BeginSequence(State state, bool alt_prefix) {
  state_ = state;
  alt_prefix_ = alt_prefix;
  sequence_.Clear();
}

void KeyDecoder::StepSequence(uint8_t byte) {
  if (ControlSequence::Kind(static_cast<char>(byte)) == Took::Foreign) {
    Abandon();
    return Step(byte);
  }
  if (sequence_.Length() >= MAX_SEQUENCE_BYTES) {
    state_ = State::Skip;
    return Step(byte);
  }
  // '$' is an intermediate byte, but right after digits it is rxvt's final byte for Shift.
  if (byte == '$' && state_ == State::Csi && sequence_.DigitsOnly()) {
    sequence_.End('$');
    return FinishSequence();
  }
  if (sequence_.Take(static_cast<char>(byte)) == Took::Final) FinishSequence();
}

void KeyDecoder::FinishSequence() {
  const char final_byte = sequence_.Final();
  bool csi = state_ == State::Csi;
  bool alt = alt_prefix_;
  state_ = State::Ground;
  alt_prefix_ = false;
  if (csi && sequence_.Empty() && (final_byte == '[' || final_byte == 'M')) {
    // The Linux console's F1-F5 (ESC [ [ letter), or an X10 mouse report (three raw bytes).
    state_ = final_byte == '[' ? State::LinuxFKey : State::Mouse;
    alt_prefix_ = alt;
    mouse_bytes_left_ = 3;
    return;
  }
  std::optional<TerminalKey> key = csi ? CsiKey(sequence_) : Ss3Key(sequence_);
  if (!key) return;  // no key: dropped whole
  if (alt) key->modifiers |= MOD_ALT;
  Emit(*key);
}

void KeyDecoder::StepLinuxFKey(uint8_t byte) {
  if (!IsPrintableAscii(byte)) {
    Abandon();
    return Step(byte);
  }
  bool alt = alt_prefix_;
  state_ = State::Ground;
  alt_prefix_ = false;
  std::optional<TerminalKey> key = LinuxConsoleKey(static_cast<char>(byte));
  if (!key) return;
  if (alt) key->modifiers |= MOD_ALT;
  Emit(*key);
}

void KeyDecoder::StepSkip(uint8_t byte) {
  switch (ControlSequence::Kind(static_cast<char>(byte))) {
    case Took::Foreign:
      Abandon();
      return Step(byte);
    case Took::Final:
      state_ = State::Ground;
      alt_prefix_ = false;
      return;
    case Took::More:
      return;
  }
}

void KeyDecoder::HighByte(uint8_t byte, bool alt) {
  if (set_.utf8) return BeginUtf8(byte, alt);
  char32_t cp = set_.high[byte - 0x80];
  if (cp == 0) {  // no character of the set: typed, but with no glyph
    if (!alt) Push(PcKey::Extended(SCAN_NO_GLYPH));
    return;
  }
  Emit(TerminalKey{cp, alt ? MOD_ALT : 0u});
}

void KeyDecoder::BeginUtf8(uint8_t byte, bool alt) {
  utf8_.Reset();
  if (utf8_.Take(byte) != Utf8Reader::Step::More) return;  // a byte no character starts with
  utf8_alt_ = alt;
  state_ = State::Utf8;
}

void KeyDecoder::StepUtf8(uint8_t byte) {
  switch (utf8_.Take(byte)) {
    case Utf8Reader::Step::More:
      return;
    case Utf8Reader::Step::Character:
      state_ = State::Ground;
      return Emit(TerminalKey{utf8_.code_point(), utf8_alt_ ? MOD_ALT : 0u});
    case Utf8Reader::Step::Dropped:
    case Utf8Reader::Step::Broken:
      // Malformed: the character so far is dropped, and this byte is read afresh.
      state_ = State::Ground;
      return Step(byte);
  }
}

void KeyDecoder::Abandon() {
  State state = state_;
  bool alt = alt_prefix_;
  state_ = State::Ground;
  alt_prefix_ = false;
  switch (state) {
    case State::Escape:
      Emit(NamedKey::Escape);
      break;
    case State::EscapeEscape:
      Emit(NamedKey::Escape);
      Emit(NamedKey::Escape);
      break;
    case State::Csi:
    case State::Ss3:
    case State::LinuxFKey:
    case State::Mouse:
    case State::Skip:
      // ESC ESC is Alt only for a complete sequence behind it; else it was an Esc key.
      if (alt) Emit(NamedKey::Escape);
      // `ESC [` and `ESC O` with nothing behind them are Alt-[ (no PC key) and Alt-O.
      if ((state == State::Csi || state == State::Ss3) && sequence_.Empty()) {
        Emit(TerminalKey{char32_t{state == State::Csi ? U'[' : U'O'}, MOD_ALT});
      }
      break;
    case State::Ground:
    case State::Utf8:
      break;
  }
}

void KeyDecoder::Emit(const TerminalKey& key) {
  if (std::optional<PcKey> pc_key = ToPcKey(key)) Push(*pc_key);
}

void KeyDecoder::Push(PcKey key) {
  if (keys_.size() < MAX_QUEUED_KEYS) keys_.push_back(key);
}

}  // namespace qs
