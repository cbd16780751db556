#pragma once
// Reads a fuzz input as a stream of small decisions. Past the end every read gives zero
// (and an empty text), so any input, however short, decodes to something.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qs::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : bytes_(reinterpret_cast<const char*>(data), size) {}

  bool empty() const { return pos_ >= bytes_.size(); }
  size_t remaining() const { return empty() ? 0 : bytes_.size() - pos_; }

  uint8_t Byte() { return empty() ? 0 : static_cast<uint8_t>(bytes_[pos_++]); }

  // A signed value of 1, 2, 4 or 8 bytes, little-endian, sign-extended.
  int64_t Signed(int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value |= static_cast<uint64_t>(Byte()) << (8 * i);
    int shift = 64 - 8 * width;
    return shift == 0 ? static_cast<int64_t>(value) : static_cast<int64_t>(value << shift) >> shift;
  }

  // Up to `n` bytes (fewer at the end of the input).
  std::string_view Bytes(size_t n) {
    if (empty()) return {};
    std::string_view taken = bytes_.substr(pos_, n);
    pos_ += taken.size();
    return taken;
  }

  std::string_view Rest() { return Bytes(remaining()); }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

}  // namespace qs::fuzz
