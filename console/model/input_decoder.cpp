#include "model/input_decoder.h"

#include <algorithm>
#include <utility>

#include "model/cp437.h"
#include "model/key_codes.h"
#include "model/key_sequences.h"

namespace qs {
namespace {

constexpr uint8_t ESC = KEY_ESC;
using ByteKind = ControlSequence::ByteKind;
// The answers read from the input: those no key resembles.
constexpr AnswerSet ANSWERS = AnswerSet::NotLikeAnyKey;

}  // namespace

void InputDecoder::Feed(std::string_view bytes, SteadyTime now) {
  if (bytes.empty()) return;
  ExpireIfDue(now);
  // Pending bytes kept past their own wait for an answer, and a start of an answer no key
  // begins as after the Esc wait, go on with these bytes only as an answer: else they are
  // decided as they stand (a cut answer is dropped) and the bytes are read afresh.
  if (WaitsOnTheClock()) {
    const SteadyTime::duration gap = now - last_byte_;
    const bool late = gap >= OwnWait();
    const bool cut =
        gap >= esc_timeout_ && state_ == State::Csi && BegunAsNoKey() && MayBeginAnswer();
    if ((late || cut) && !ContinuesAnswer(static_cast<uint8_t>(bytes.front()))) Abandon();
  }
  for (char c : bytes) Step(static_cast<uint8_t>(c));
  last_byte_ = now;
}

std::optional<PcKey> InputDecoder::NextKey(SteadyTime now) {
  ExpireIfDue(now);
  if (keys_.empty()) return std::nullopt;
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<TerminalAnswer> InputDecoder::NextAnswer() {
  if (answers_.empty()) return std::nullopt;
  const TerminalAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

bool InputDecoder::KeyReady(SteadyTime now) {
  ExpireIfDue(now);
  return !keys_.empty();
}

std::optional<SteadyTime> InputDecoder::Deadline() const {
  if (!WaitsOnTheClock()) return std::nullopt;
  const SteadyTime own = last_byte_ + OwnWait();
  if (answers_until_ && *answers_until_ > own && MayBeginAnswer()) return answers_until_;
  return own;
}

bool InputDecoder::MayBeginAnswer() const {
  switch (state_) {
    case State::Escape:
    case State::EscapeEscape:
      return true;
    case State::Csi:
      return MayBecomeAnswer(sequence_, ANSWERS);
    default:
      return false;
  }
}

bool InputDecoder::ContinuesAnswer(uint8_t byte) const {
  switch (state_) {
    case State::Escape:
    case State::EscapeEscape:
      return byte == '[';
    case State::Csi: {
      ControlSequence next = sequence_;
      switch (next.Take(static_cast<char>(byte))) {
        case ByteKind::Body:
          return MayBecomeAnswer(next, ANSWERS);
        case ByteKind::Final:
          return CsiAnswer(next, ANSWERS).has_value();
        case ByteKind::NotOfABody:
          return false;
      }
      return false;
    }
    default:
      return false;
  }
}

bool InputDecoder::BegunAsNoKey() const {
  return sequence_.Marker() == '?' || sequence_.Value(0) == 0 || sequence_.Padded(0);
}

std::chrono::milliseconds InputDecoder::OwnWait() const {
  if (state_ == State::Escape || state_ == State::EscapeEscape) return esc_timeout_;
  return std::max(SEQUENCE_TIMEOUT, esc_timeout_);
}

std::chrono::milliseconds InputDecoder::EscTimeoutAt(int baud) {
  if (baud <= 0) return ESC_TIMEOUT;  // the line's speed is not known
  // A character on an asynchronous line: a start bit, 8 data bits and a stop bit.
  constexpr int64_t BITS_PER_CHARACTER = 10;
  const int64_t ms = (ESC_WAIT_CHARACTERS * BITS_PER_CHARACTER * 1000 + baud - 1) / baud;
  return std::max(ESC_TIMEOUT, std::chrono::milliseconds(ms));
}

void InputDecoder::SetEscTimeout(std::chrono::milliseconds timeout) {
  esc_timeout_ = std::max(ESC_TIMEOUT, timeout);
}

void InputDecoder::Reset() {
  state_ = State::Ground;
  alt_prefix_ = false;
  keys_.clear();
  answers_.clear();
}

void InputDecoder::ExpireIfPastOwnWait(SteadyTime now) {
  if (now - last_byte_ < OwnWait()) return;
  if (answers_until_ && now < *answers_until_ && MayBeginAnswer()) return;  // kept for an answer
  Abandon();
}

void InputDecoder::Step(uint8_t byte) {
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
    case State::Mouse:
      return StepMouse(byte);
    case State::Skip:
      return StepSkip(byte);
    case State::Utf8:
      return StepUtf8(byte);
  }
}

void InputDecoder::StepGround(uint8_t byte) {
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

void InputDecoder::StepEscape(uint8_t byte) {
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

void InputDecoder::StepEscapeEscape(uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    return BeginSequence(byte == '[' ? State::Csi : State::Ss3, true);
  }
  Emit(NamedKey::Escape);
  state_ = State::Escape;
  Step(byte);
}

void InputDecoder::BeginSequence(State state, bool alt_prefix) {
  state_ = state;
  alt_prefix_ = alt_prefix;
  sequence_.Clear();
}

void InputDecoder::StepSequence(uint8_t byte) {
  if (ControlSequence::KindOf(static_cast<char>(byte)) == ByteKind::NotOfABody) {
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
  if (sequence_.Take(static_cast<char>(byte)) == ByteKind::Final) FinishSequence();
}

void InputDecoder::FinishSequence() {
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
  if (csi) {
    if (std::optional<TerminalAnswer> answer = CsiAnswer(sequence_, ANSWERS)) {
      if (alt) Emit(NamedKey::Escape);  // ESC ESC is Alt only for a key behind it
      if (answers_.size() < MAX_QUEUED_ANSWERS) answers_.push_back(*answer);
      return;
    }
  }
  std::optional<TerminalKey> key = csi ? CsiKey(sequence_) : Ss3Key(sequence_);
  if (!key) return;  // no key: dropped whole
  if (alt) key->modifiers |= MOD_ALT;
  Emit(*key);
}

void InputDecoder::StepLinuxFKey(uint8_t byte) {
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

// The raw bytes of a mouse report, whatever they are.
void InputDecoder::StepMouse(uint8_t) {
  if (--mouse_bytes_left_ == 0) {
    state_ = State::Ground;
    alt_prefix_ = false;
  }
}

void InputDecoder::StepSkip(uint8_t byte) {
  switch (ControlSequence::KindOf(static_cast<char>(byte))) {
    case ByteKind::NotOfABody:
      Abandon();
      return Step(byte);
    case ByteKind::Final:
      state_ = State::Ground;
      alt_prefix_ = false;
      return;
    case ByteKind::Body:
      return;
  }
}

void InputDecoder::HighByte(uint8_t byte, bool alt) {
  if (set_.utf8) return BeginUtf8(byte, alt);
  char32_t cp = set_.high[byte - 0x80];
  if (cp == 0) {  // no character of the set: typed, but with no glyph
    if (!alt) Push(PcKey::Extended(SCAN_NO_GLYPH));
    return;
  }
  Emit(TerminalKey{cp, alt ? MOD_ALT : 0u});
}

void InputDecoder::BeginUtf8(uint8_t byte, bool alt) {
  utf8_.Reset();
  if (utf8_.Take(byte) != Utf8Reader::Step::More) return;  // a byte no character starts with
  utf8_alt_ = alt;
  state_ = State::Utf8;
}

void InputDecoder::StepUtf8(uint8_t byte) {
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

void InputDecoder::Abandon() {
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

void InputDecoder::Emit(const TerminalKey& key) {
  if (std::optional<PcKey> pc_key = ToPcKey(key)) Push(*pc_key);
}

void InputDecoder::Push(PcKey key) {
  if (keys_.size() < MAX_QUEUED_KEYS) keys_.push_back(key);
}

}  // namespace qs
