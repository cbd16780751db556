#pragma once
// The key decoder: terminal input bytes in, PC keys out. Pure: the caller passes the
// time, so the lone-Esc timeout is testable without sleeping.
//
// Contract:
//  - Feed() takes any bytes, split in any way; the same bytes give the same keys whatever
//    the split, as long as no gap between reads reaches the Esc wait (and none inside a
//    sequence reaches SEQUENCE_TIMEOUT).
//  - The Esc wait is ESC_TIMEOUT unless SetEscTimeout() made it longer: a slow line needs
//    a few character times (EscTimeoutAt) for the byte behind an ESC to arrive.
//  - Next() gives each complete key once, in order. A lone ESC becomes the Esc key once ESC_TIMEOUT
//  has passed
//    with nothing behind it, or at once when the byte behind it cannot continue it.
//  - ESC + a printable byte is Alt + that key; ESC ESC + a sequence is Alt + the sequence's
//    key; any other ESC ESC is an Esc key, and the second ESC is decided on its own.
//  - An unfinished sequence (anything from `ESC [` or `ESC O` on) with nothing behind it
//    for SEQUENCE_TIMEOUT is decided as it stands: `ESC [` is Alt-[ (no PC key: nothing),
//    `ESC O` is Alt-O, a longer one is dropped. The wait is longer than a lone ESC's
//    because a sequence cut by a slow link or a busy machine must not have its tail typed
//    as keys, and no key that a person types is held up by it.
//  - A well-formed sequence that maps to no PC key is dropped whole; no part of any
//    sequence ever comes out as ordinary keys. A control byte inside a sequence ends it:
//    the sequence is dropped and the byte is a key of its own.
//  - Memory stays bounded whatever is fed: a sequence longer than MAX_SEQUENCE_BYTES is
//    skipped to its final byte, and keys decoded while MAX_QUEUED_KEYS wait are dropped
//    (the newest go, as on a PC whose keyboard buffer is full).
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

#include "model/clock.h"
#include "model/control_sequence.h"
#include "model/glyph_encoding.h"
#include "model/key_codes.h"
#include "model/key_map.h"
#include "model/utf8.h"

namespace qs {

class KeyDecoder {
 public:
  static constexpr std::chrono::milliseconds ESC_TIMEOUT{25};  // the shortest Esc wait
  // The Esc wait on a line lasts at least this many character times.
  static constexpr int ESC_WAIT_CHARACTERS = 3;
  static constexpr std::chrono::milliseconds SEQUENCE_TIMEOUT{500};
  static constexpr int MAX_SEQUENCE_BYTES = 64;
  static constexpr std::size_t MAX_QUEUED_KEYS = 4096;

  // The Esc wait for a line of `baud` bits a second (0 or less: not known): ESC_WAIT_CHARACTERS
  // character times, never less than ESC_TIMEOUT.
  static std::chrono::milliseconds EscTimeoutAt(int baud);
  // Sets the Esc wait (never below ESC_TIMEOUT); a sequence waits at least as long.
  void SetEscTimeout(std::chrono::milliseconds timeout);
  std::chrono::milliseconds esc_timeout() const { return esc_timeout_; }

  void Feed(std::string_view bytes, SteadyTime now);
  // The next complete key, if any (decides a pending lone ESC by `now`).
  std::optional<PcKey> Next(SteadyTime now);
  // When a pending ESC (alone or starting an unfinished sequence) will be decided: one
  // Esc wait after the last byte for ESC and ESC ESC, one SEQUENCE_TIMEOUT (or the Esc
  // wait when longer) for a sequence; nothing when none is pending.
  std::optional<SteadyTime> Deadline() const;
  // Throws away every pending byte and key.
  void Reset();
  // The character set the terminal's bytes are in (UTF-8 until told otherwise).
  void SetCharacterSet(const LocaleCharacterSet& set) { set_ = set; }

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
  void StepSkip(uint8_t byte);
  void StepUtf8(uint8_t byte);
  void BeginSequence(State state, bool alt_prefix);
  void FinishSequence();  // the body has its final byte
  void BeginUtf8(uint8_t byte, bool alt);
  // A byte above 127: a UTF-8 character begins, or one character of a single-byte set.
  void HighByte(uint8_t byte, bool alt);
  // The pending bytes can no longer complete: give what they stand for on their own.
  void Abandon();
  void ExpireIfDue(SteadyTime now);
  bool Pending() const { return state_ != State::Ground && state_ != State::Utf8; }
  // How long the pending bytes wait for more before they are decided.
  std::chrono::milliseconds Timeout() const;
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
  std::deque<PcKey> keys_;
};

}  // namespace qs
