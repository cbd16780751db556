#pragma once
// The input decoder: the bytes the terminal sends in, PC keys and the terminal's answers
// out, all read by the one grammar of control sequences (control_sequence.h). A complete
// `ESC [` sequence is an answer when the answer table has it (answer_sequences.h: the
// status and mode reports, which no key resembles), else a key when the key table has it
// (key_sequences.h), else it is dropped whole. Pure: the caller passes the time, so every
// wait is testable without sleeping. Errors: none; any bytes decode to something.
//
// Contract:
//  - Feed() takes any bytes, split in any way; the same bytes give the same keys and
//    answers whatever the split, as long as no gap between reads reaches the wait of what
//    is pending (and but for a cut answer, below).
//  - Waits: a lone ESC (or ESC ESC) waits the Esc wait, ESC_TIMEOUT unless
//    SetEscTimeout() made it longer (a slow line needs a few character times,
//    EscTimeoutAt); an unfinished sequence waits SEQUENCE_TIMEOUT (or the Esc wait when
//    longer), counted from the last byte. Then it is decided as it stands: a lone ESC is
//    the Esc key, `ESC [` is Alt-[ (no PC key: nothing), `ESC O` is Alt-O, a longer one is
//    dropped. A sequence waits longer than a lone ESC because one cut by a slow link or a
//    busy machine must not have its tail typed as keys.
//  - A question open: ExpectAnswersUntil(T) tells that the terminal's answer may come
//    until T. Pending bytes that may still begin an answer (an ESC, `ESC [` and the start
//    of a report) then wait until T at least, so an answer split after its ESC by a relay
//    is still an answer. Bytes that come after the pending bytes' own wait go on with them
//    only as an answer: anything else decides them as they stand first, so an Esc typed
//    meanwhile and a letter after it stay the Esc key and the letter.
//  - A cut answer: a sequence that so far is the start of an answer no key begins as (a
//    '?' marker or a first number from 0: `ESC [ ?`, `ESC [ 0`), followed after the Esc
//    wait by a byte no answer goes on with, is dropped, and that byte is read afresh: a
//    key typed behind a cut answer is the key. (Within the Esc wait the grammar decides:
//    the byte may end a well-formed sequence, dropped whole.)
//  - NextKey() gives each complete key once, in order; NextAnswer() each answer. No byte
//    of an answer ever comes out as a key. ESC ESC before an answer is an Esc key.
//  - ESC + a printable byte is Alt + that key; ESC ESC + a sequence is Alt + the
//    sequence's key; any other ESC ESC is an Esc key, and the second ESC is decided on its
//    own.
//  - A well-formed sequence that is no key and no answer is dropped whole; no part of any
//    sequence ever comes out as ordinary keys. A control byte inside a sequence ends it:
//    the sequence is dropped and the byte is a key of its own (but for the three raw bytes
//    of an X10 mouse report, taken whatever they are).
//  - Memory stays bounded whatever is fed: a sequence longer than MAX_SEQUENCE_BYTES is
//    skipped to its final byte; keys decoded while MAX_QUEUED_KEYS wait are dropped (the
//    newest go, as on a PC whose keyboard buffer is full), and so are answers while
//    MAX_QUEUED_ANSWERS wait.
//  - Ctrl-C is character 3; Backspace (0x08 or 0x7F) is character 8; NUL is Ctrl-2
//    (NUL 3). Characters typed are mapped to code page 437 where the character has a
//    glyph there; a character without one is the extended key SCAN_NO_GLYPH. In a UTF-8
//    locale malformed UTF-8 is dropped; in a locale with a single-byte set
//    (SetCharacterSet) each byte above 127 is one character of that set, and one that is
//    no character of it is a character without a glyph.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "model/answer_sequences.h"
#include "model/clock.h"
#include "model/control_sequence.h"
#include "model/glyph_encoding.h"
#include "model/key_codes.h"
#include "model/key_map.h"
#include "model/utf8.h"

namespace qs {

class InputDecoder {
 public:
  static constexpr std::chrono::milliseconds ESC_TIMEOUT{25};  // the shortest Esc wait
  // The Esc wait on a line lasts at least this many character times.
  static constexpr int ESC_WAIT_CHARACTERS = 3;
  static constexpr std::chrono::milliseconds SEQUENCE_TIMEOUT{500};
  static constexpr int MAX_SEQUENCE_BYTES = 64;
  static constexpr std::size_t MAX_QUEUED_KEYS = 4096;
  static constexpr std::size_t MAX_QUEUED_ANSWERS = 64;

  // The Esc wait for a line of `baud` bits a second (0 or less: not known):
  // ESC_WAIT_CHARACTERS character times, never less than ESC_TIMEOUT.
  static std::chrono::milliseconds EscTimeoutAt(int baud);
  // Sets the Esc wait (never below ESC_TIMEOUT); a sequence waits at least as long.
  void SetEscTimeout(std::chrono::milliseconds timeout);
  std::chrono::milliseconds esc_timeout() const { return esc_timeout_; }
  // The character set the terminal's bytes are in (UTF-8 until told otherwise).
  void SetCharacterSet(const LocaleCharacterSet& set) { set_ = set; }
  // A question is open and its answer may come until `until` (nothing: none is open).
  void ExpectAnswersUntil(std::optional<SteadyTime> until) { answers_until_ = until; }

  // `bytes` came at `now` (one read).
  void Feed(std::string_view bytes, SteadyTime now);
  // The next complete key, if any (decides what is pending by `now`).
  std::optional<PcKey> NextKey(SteadyTime now);
  // The next answer of the terminal, if any.
  std::optional<TerminalAnswer> NextAnswer();
  // A key is ready by `now` (what is pending decided by then).
  bool KeyReady(SteadyTime now);
  // When what is pending will be decided (see the waits above); nothing when nothing
  // waits on the clock (a UTF-8 character cut short waits for its next byte).
  std::optional<SteadyTime> Deadline() const;
  // No key is queued and nothing waits on the clock.
  bool Idle() const { return keys_.empty() && !WaitsOnTheClock(); }
  // Throws away every pending byte, key and answer.
  void Reset();

 private:
  enum class State : uint8_t {
    Ground,        // between keys
    Escape,        // after ESC
    EscapeEscape,  // after ESC ESC
    Csi,           // inside ESC [ ...
    Ss3,           // inside ESC O ...
    LinuxFKey,     // after ESC [ [, before its letter
    Mouse,         // skipping the three raw bytes of an X10 mouse report
    Skip,          // inside an overlong sequence, up to its final byte
    Utf8,          // inside a multi-byte UTF-8 character
  };

  void Step(uint8_t byte);
  void StepGround(uint8_t byte);
  void StepEscape(uint8_t byte);
  void StepEscapeEscape(uint8_t byte);
  void StepSequence(uint8_t byte);
  void StepLinuxFKey(uint8_t byte);
  void StepMouse(uint8_t);
  void StepSkip(uint8_t byte);
  void StepUtf8(uint8_t byte);
  void BeginSequence(State state, bool alt_prefix);
  void FinishSequence();  // the body has its final byte
  void BeginUtf8(uint8_t byte, bool alt);
  // A byte above 127: a UTF-8 character begins, or one character of a single-byte set.
  void HighByte(uint8_t byte, bool alt);
  // The pending bytes can no longer complete: give what they stand for on their own.
  void Abandon();
  // Decides what is pending once Deadline() is reached (without making its optional: this
  // runs at every read and every key taken).
  void ExpireIfDue(SteadyTime now) {
    if (WaitsOnTheClock()) ExpireIfPastOwnWait(now);
  }
  void ExpireIfPastOwnWait(SteadyTime now);
  bool WaitsOnTheClock() const { return state_ != State::Ground && state_ != State::Utf8; }
  // The pending bytes' own wait, from their last byte.
  std::chrono::milliseconds OwnWait() const;
  // The pending bytes may still begin an answer.
  bool MayBeginAnswer() const;
  // `byte` goes on with the pending bytes as an answer (or completes one).
  bool ContinuesAnswer(uint8_t byte) const;
  // The pending sequence begins as no key does (a '?' marker, a first number from 0).
  bool BegunAsNoKey() const;
  void Emit(const TerminalKey& key);
  void Emit(NamedKey key, unsigned modifiers = 0) { Emit(TerminalKey{key, modifiers}); }
  void Push(PcKey key);

  State state_ = State::Ground;
  bool alt_prefix_ = false;  // the sequence came after ESC ESC: Alt + its key
  ControlSequence sequence_;
  int mouse_bytes_left_ = 0;
  Utf8Reader utf8_;        // the UTF-8 character so far
  bool utf8_alt_ = false;  // the character came after ESC
  LocaleCharacterSet set_;
  SteadyTime last_byte_{};
  std::chrono::milliseconds esc_timeout_ = ESC_TIMEOUT;
  std::optional<SteadyTime> answers_until_;
  std::deque<PcKey> keys_;
  std::deque<TerminalAnswer> answers_;
};

}  // namespace qs
