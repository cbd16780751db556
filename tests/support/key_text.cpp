/*
 * Converts keys to and from short strings, in which a leading NUL marks the two-byte form, so size
 * and first byte are enough to tell the kinds apart.
 */
#include "support/key_text.h"

#include <cassert>

namespace qs::test {

std::string ExtendedKey(int scan) {
  return KeyText(PcKey::Extended(scan));
}

bool IsExtendedKey(const std::string& key) {
  return key.size() == 2 && key[0] == '\0';
}

int ScanCode(const std::string& key) {
  assert(IsExtendedKey(key));
  // Where char is signed, a scan code of 133 would come out as -123 without the cast.
  return static_cast<unsigned char>(key[1]);
}

std::optional<PcKey> KeyOf(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.size() == 2 && text[0] == '\0') return PcKey::Extended(static_cast<uint8_t>(text[1]));
  assert(text.size() == 1 && text[0] != '\0');
  return PcKey::Char(text[0]);
}

std::string KeyText(std::optional<PcKey> key) {
  if (!key) return {};
  if (key->extended()) return {'\0', static_cast<char>(key->scan)};
  return std::string(1, static_cast<char>(key->character));
}

}  // namespace qs::test
