#pragma once
// The key decoder: terminal input bytes in, PC key texts out. Pure: the caller passes the
// time, so the lone-Esc timeout is testable without sleeping.
//
// Contract:
//  - Feed() takes any bytes, split in any way; the same bytes give the same keys whatever
//    the split, as long as no gap between reads reaches ESC_TIMEOUT.
//  - Next() gives each complete key once, in order, as "" -free key texts (one character,
//    or NUL + scan code). A lone ESC becomes the Esc key once ESC_TIMEOUT has passed with
//    nothing behind it, or at once when the byte behind it cannot continue a sequence.
//  - A well-formed sequence that maps to no PC key is dropped whole; no part of any
//    sequence ever comes out as ordinary keys. Memory stays bounded whatever is fed.
//  - Ctrl-C is character 3; Backspace (0x08 or 0x7F) is character 8; UTF-8 input is
//    mapped to code page 437 where the character has a glyph there, else dropped.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/clock.h"

namespace qs {

class KeyDecoder {
 public:
  static constexpr std::chrono::milliseconds ESC_TIMEOUT{25};

  void Feed(std::string_view bytes, SteadyTime now);
  // The next complete key, if any (decides a pending lone ESC by `now`).
  std::optional<std::string> Next(SteadyTime now);
  // When a pending lone ESC will be decided; nothing when no ESC is pending.
  std::optional<SteadyTime> Deadline() const;
  // Throws away every pending byte and key.
  void Reset();

 private:
  // Implementation state (held bytes of an unfinished sequence, decoded keys).
  void Decode(SteadyTime now, bool timed_out);
  std::string held_;
  std::deque<std::string> keys_;
  SteadyTime held_since_{};
  bool discarding_ = false;  // inside an overlong sequence, dropping to its final byte
};

}  // namespace qs
