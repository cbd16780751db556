#include "model/sequence_cut.h"

#include <algorithm>
#include <cstdint>

#include "model/control_sequence.h"
#include "model/key_codes.h"
#include "model/utf8.h"

namespace qs {
namespace {

// `sent` and then `rest`, read as one.
struct Joined {
  std::string_view sent, rest;
  size_t size() const { return sent.size() + rest.size(); }
  char operator[](size_t i) const { return i < sent.size() ? sent[i] : rest[i - sent.size()]; }
};

bool IsIntermediate(char c) {
  return c >= 0x20 && c <= 0x2F;
}

// Where the escape sequence whose ESC is at `esc` ends (one past its last byte), or
// bytes.size() when it has not ended by then.
size_t EscapeSequenceEnd(const Joined& bytes, size_t esc) {
  size_t i = esc + 1;
  if (i == bytes.size()) return i;
  if (bytes[i] == '[') {
    ControlSequence body;
    for (++i; i < bytes.size(); ++i) {
      switch (body.Take(bytes[i])) {
        case ControlSequence::ByteKind::Body:
          break;
        case ControlSequence::ByteKind::Final:
          return i + 1;
        case ControlSequence::ByteKind::NotOfABody:
          return i;  // a byte no body has: the sequence was broken off before it
      }
    }
    return i;
  }
  while (i < bytes.size() && IsIntermediate(bytes[i])) ++i;
  if (i == bytes.size()) return i;
  const char final_byte = bytes[i];
  // Any other byte (a control byte, another ESC) breaks the sequence off before it.
  return final_byte >= 0x30 && final_byte <= 0x7E ? i + 1 : i;
}

}  // namespace

size_t BytesToFinishCut(std::string_view sent, std::string_view rest) {
  if (sent.empty()) return 0;
  const size_t esc = sent.rfind(KEY_ESC);
  if (esc != std::string_view::npos) {
    const size_t end = EscapeSequenceEnd(Joined{sent, rest}, esc);
    if (end > sent.size()) return end - sent.size();
    // Ended inside `sent`: the cut is in text, checked below.
  }
  // Text: the cut may fall inside a UTF-8 character.
  auto byte = [](std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); };
  size_t lead = sent.size();
  for (int back = 0; back < MAX_UTF8_LENGTH && lead > 0; ++back) {
    if (!IsUtf8Continuation(byte(sent, --lead))) break;
  }
  const size_t length = static_cast<size_t>(std::max(Utf8Length(byte(sent, lead)), 1));
  const size_t have = sent.size() - lead;
  const size_t need = length > have ? length - have : 0;
  size_t more = 0;
  while (more < need && more < rest.size() && IsUtf8Continuation(byte(rest, more))) ++more;
  return more;
}

}  // namespace qs
