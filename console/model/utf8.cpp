/*
 * Decodes UTF-8 a byte at a time: the lead byte sets how many bytes must follow and which range
 * the second may take, and the string decoder runs a fresh reader until one character ends or
 * fails.
 */
#include "model/utf8.h"

namespace qs {

namespace {

constexpr uint8_t CONTINUATION_LOW = 0x80;
constexpr uint8_t CONTINUATION_HIGH = 0xBF;

}  // namespace

int Utf8Length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

Utf8Reader::Step Utf8Reader::Take(uint8_t byte) {
  if (left_ == 0) {
    const int length = Utf8Length(byte);
    if (length == 0) return Step::Dropped;
    if (length == 1) {
      code_point_ = byte;
      return Step::Character;
    }
    left_ = length - 1;
    // For E2 82 AC the length is 3, so the mask 0x0F leaves 2; six bits from each later byte then
    // make 0x20AC.
    code_point_ = byte & (0x7F >> length);  // the lead's bits after its length marker
    low_ = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : CONTINUATION_LOW;
    high_ = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : CONTINUATION_HIGH;
    return Step::More;
  }
  if (byte < low_ || byte > high_) {
    // Ends the broken character, so that the same byte, taken again, is judged as a lead.
    left_ = 0;
    return Step::Broken;
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3F);
  // Only the second byte has a narrowed range.
  low_ = CONTINUATION_LOW;
  high_ = CONTINUATION_HIGH;
  return --left_ > 0 ? Step::More : Step::Character;
}

std::optional<DecodedUtf8> DecodeUtf8(std::string_view text) {
  Utf8Reader reader;
  for (size_t i = 0; i < text.size(); ++i) {
    switch (reader.Take(static_cast<uint8_t>(text[i]))) {
      case Utf8Reader::Step::Character:
        return DecodedUtf8{reader.code_point(), i + 1};
      case Utf8Reader::Step::More:
        break;
      case Utf8Reader::Step::Dropped:
      case Utf8Reader::Step::Broken:
        return std::nullopt;
    }
  }
  return std::nullopt;  // cut short
}

}  // namespace qs
